// Procedure scripts: the compiler of script files and their interpreter.
//
// A script file is compiled once into one block (owner EXEC_COMPILER): a
// table of 16-bit operation codes with resolved jump targets, the entry
// points it declares and its statement texts, NUL-separated. Compiled
// scripts live in record table 10, newest last, so one script can call the
// entry points of another; the interpreter walks the statement table and
// evaluates the statement texts with the expression evaluator.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/strdesc.h"
#include "core/strstore.h"
#include "lang/sysflags.h"

namespace mq::lang {

using core::Status;
using core::StrDesc;

// The control and statement keywords as stored; a keyword's operation code
// is its 1-based position, code 0 is an expression statement.
inline constexpr auto kScriptKeywords = std::to_array<std::string_view>({
    "GOTO",      "GOSUB",     "CALL",      "RETURN",     "ENDIF",     "LOOP",       "LOOP_WHILE",
    "LOOP_UNTIL", "ELSE",     "IF",        "IF_TRUE",    "DO_WHILE",  "IF_FALSE",   "DO_UNTIL",
    "DO",        "DEF_FN",    "LOCALVARS", "END",        "ACCEPT",    "BOUNDS",     "COLOR",
    "CONNECT",   "DEVICE",    "DLOCATE",   "DPRINT",     "ENDDEVICE", "EXPORT",     "FILESELECT",
    "IMPORT",    "KILL",      "LOADSTRUCT", "LOCATE",    "MESSAGE",   "PRINT",      "SHELL",
    "READ",      "REMOTE",    "REPORT",    "DOCPRINT",   "WAIT",      "WINMENU",    "WINOPEN",
    "WINCLOSE",  "WINSELECT", "WINPROG",   "RC_DELETE",  "RC_INSERT", "RC_UPDATE",  "RC_WRITE",
    "FILESTRUCT", "FILESCAN", "STATSTEPS", "SYSTEM", "DIM"});

// Operation codes by name.
namespace stmt {
inline constexpr std::uint16_t Expression = 0;
inline constexpr std::uint16_t Goto = 1;
inline constexpr std::uint16_t Gosub = 2;
inline constexpr std::uint16_t Call = 3;
inline constexpr std::uint16_t Return = 4;
inline constexpr std::uint16_t Endif = 5;
inline constexpr std::uint16_t Loop = 6;
inline constexpr std::uint16_t LoopWhile = 7;
inline constexpr std::uint16_t LoopUntil = 8;
inline constexpr std::uint16_t Else = 9;
inline constexpr std::uint16_t If = 10;
inline constexpr std::uint16_t IfTrue = 11;
inline constexpr std::uint16_t DoWhile = 12;
inline constexpr std::uint16_t IfFalse = 13;
inline constexpr std::uint16_t DoUntil = 14;
inline constexpr std::uint16_t Do = 15;
inline constexpr std::uint16_t DefFn = 16;
inline constexpr std::uint16_t LocalVars = 17;
inline constexpr std::uint16_t End = 18;
inline constexpr std::uint16_t FirstStatement = 19;  // ACCEPT
inline constexpr std::uint16_t LastStatement = 53;   // SYSTEM
// DIM comes after the last statement keyword, so that every other keyword
// keeps its code; the scripts run it themselves (no executor).
inline constexpr std::uint16_t Dim = 54;
}  // namespace stmt
static_assert(kScriptKeywords.size() == stmt::Dim, "one keyword per operation code");

// Limits of one compiled file and of a run.
inline constexpr std::uint16_t kMaxLabels = 128;
inline constexpr std::uint16_t kMaxEntries = 128;
inline constexpr std::uint16_t kMaxNameList = 1024;  // bytes of a label or entry name list
inline constexpr std::uint16_t kMaxOpenBlocks = 16;
inline constexpr std::uint16_t kMaxGosub = 64;
// Runs nested through CALL and EXEC$; deeper fails with 180.
inline constexpr std::uint16_t kMaxRunDepth = 32;
// Arguments of one CALL.
inline constexpr std::uint16_t kMaxCallArgs = 64;
// The dimensions one DIM array may be given (more than 4 are refused with
// 149), and the width of a string array's elements when DIM gives no
// initial value (A$(3)='    ' makes them 4 wide).
inline constexpr std::uint16_t kMaxDimArgs = 16;
inline constexpr std::uint16_t kDimTextWidth = 80;

// Flags of ScriptRun, by value.
namespace runflag {
inline constexpr std::uint16_t Local = 1;   // variables created by the run are dropped at its end
inline constexpr std::uint16_t Result = 2;  // END pushes its value on list 30
}  // namespace runflag

// The string list that receives the value of END under runflag::Result.
inline constexpr std::uint16_t kResultList = core::lists::Exchange;

// The file that receives trace lines when bit value 8 of _TRACE is set.
inline constexpr std::string_view kTraceFile = "PrcLog.txt";
inline constexpr std::uint16_t kTraceBit = trace::Scripts;

// Compiles a script file, found in the current folder and then in the
// default folder, and appends it to the table of compiled scripts. The
// lines pass through the line queue (list 37). 0, or: 164 for a missing
// file (detail: the name), 159 when the file does not fit the store, 147
// for an undefined label, a closer without opener, an opener without
// closer or a bad entry name, 145 beyond the limits. Errors are recorded in
// EXEC_COMPILER with the file name and the statement number in the detail.
[[nodiscard]] Status ScriptCompile(StrDesc file);

// Compiles a script held in memory (lines separated by CR LF, LF or CR);
// `name` stands for the file name in error details. Same results as
// ScriptCompile after the file is read.
[[nodiscard]] Status ScriptCompileText(StrDesc text, StrDesc name);

// Runs a script (the interpreter hook, slot 1). With `file`, the file is
// compiled first and freed when the run ends. With `entry`, the run starts
// at that entry point of the newest compiled script declaring it; without,
// the newest script runs from its first statement. 0 when the run ended at
// END, RETURN without GOSUB or after the last statement; 122 when the user
// cancelled; the error code otherwise (147 with the entry name as detail
// when no script has the entry). Flags: runflag::Local, runflag::Result.
[[nodiscard]] Status ScriptRun(StrDesc entry, StrDesc file, std::uint16_t flags);

// The number of compiled scripts in the table.
[[nodiscard]] std::uint16_t ScriptCount();
// Frees compiled script `index` (0-based, oldest first) and removes it from
// the table; 176 for an index beyond the table.
Status ScriptFree(std::uint16_t index);
// Frees every compiled script (exit sequence, tests).
void ScriptsFreeAll();

// Statement executors for the statement keywords (codes 19-53), installed
// by the layers that own them (screens, files, reports, devices). An
// executor receives the keyword's code and its evaluated parameters as
// texts in list 35, items first .. first + count - 1 (numbers formatted at
// the current precision). It returns 0 or an outcome below 122 to go on,
// an error to end the run, or kDeclined for a keyword it does not handle;
// the slots are asked from 0 upwards. When every slot declines, the
// statement fails with 148 (FEATUREREMOVED). Installed as lang::Services.
inline constexpr std::uint16_t kExecutorSlots = 16;
inline constexpr Status kDeclined = 148;
using StatementExecutor = Status(std::uint16_t code, std::uint16_t first, std::uint16_t count);

// The message pump between statements, installed by the window layer: it
// lets pending window messages run and returns true when the user asked to
// cancel, which ends the run with 122.
using ScriptPumpFn = bool();

// What a run that is not an entry call leaves behind (the file selection of
// FILESEL, screens and windows it opened), restored by the layers that own
// it: `begin` is called when such a run starts and returns a token, `end`
// with that token when the run ended without an error beyond 128.
using RunScopeBegin = std::uint32_t();
using RunScopeEnd = void(std::uint32_t token);

}  // namespace mq::lang
