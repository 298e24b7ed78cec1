// Status codes, module numbers and the process-wide last-error register.
//
// Operations report outcomes as 16-bit codes; errors (128 and above) are
// recorded once, at the point of detection, with the detecting module's
// number, so the text shown to the operator names the failure that started
// a chain. The error detail (a file name, an SQL message, an expression)
// lives in the string store beside the register.
#pragma once

#include <array>
#include <string_view>

#include "core/strdesc.h"

namespace mq::core {

// Status codes by their stored names.
namespace st {
inline constexpr Status OK = 0;
inline constexpr Status UNNAMED = 121;
inline constexpr Status USER_CANCELED = 122;
inline constexpr Status NULL_EXPRESSION = 123;
inline constexpr Status UNDEF_WARNING = 124;
inline constexpr Status TYPE_WARNING = 125;
inline constexpr Status BAD_USER_DATA = 126;
inline constexpr Status OUT_OF_DATA = 127;
inline constexpr Status TYPE_MISMATCH = 128;
inline constexpr Status LOOP_FAILURE = 129;
inline constexpr Status DISK_IO = 130;
inline constexpr Status FILE_IO = 131;
inline constexpr Status PROCEDURE_EXECUTION = 132;
inline constexpr Status PRCSTCKERROR = 133;
inline constexpr Status TRANSUPERROR = 134;
inline constexpr Status VARHANDLERROR = 135;
inline constexpr Status DISKREADERROR = 136;
inline constexpr Status DISKWRITERROR = 137;
inline constexpr Status DISKOPENERROR = 138;
inline constexpr Status NETACCESERROR = 139;
inline constexpr Status BADEXPRESION = 140;
inline constexpr Status INTERNALERROR = 141;
inline constexpr Status FARHEAPINIERR = 142;
inline constexpr Status SCREEN_ENVIRON = 143;
inline constexpr Status INDEXCMDERROR = 144;
inline constexpr Status OUTOFMEMORY = 145;
inline constexpr Status STRINGTOOLONG = 146;
inline constexpr Status SINTAXERROR = 147;
inline constexpr Status FEATUREREMOVED = 148;
inline constexpr Status DIMSTRUCERROR = 149;
inline constexpr Status BADSTRINGTYPE = 150;
inline constexpr Status BADFILENUMBER = 151;
inline constexpr Status FORMATFAILURE = 152;
inline constexpr Status STRCONCATERR = 153;
inline constexpr Status MEMORYALLOCERR = 154;
inline constexpr Status EXPCALCERROR = 155;
inline constexpr Status LOADSTRERROR = 156;
inline constexpr Status VARNAMEERROR = 157;
inline constexpr Status BADCOMMANDLINE = 158;
inline constexpr Status STROUTBOUND = 159;
inline constexpr Status MEMTESTERROR = 160;
inline constexpr Status FILEOUTBOUND = 161;
inline constexpr Status SQLERROR = 162;
inline constexpr Status BADINPUTDATA = 163;
inline constexpr Status FILE_NOT_FOUND = 164;
inline constexpr Status FILE_EXIST = 165;
inline constexpr Status FILE_OPENING = 166;
inline constexpr Status CHILDEXECERROR = 167;
inline constexpr Status DATAOUTBOUND = 168;
inline constexpr Status FILENOTINIT = 169;
inline constexpr Status COMMONCTLERROR = 170;
inline constexpr Status DEVICETIMEOUT = 171;
inline constexpr Status DEVICEIOERROR = 172;
inline constexpr Status SYSTEMCMDERROR = 173;
inline constexpr Status PERMISSION_DENIED = 175;
inline constexpr Status STRUCTMEMERROR = 176;
inline constexpr Status SCREENSTRUCTERR = 177;
inline constexpr Status MEMORY_LEAKS = 178;
inline constexpr Status WINDOWS_CONTROL_ERROR = 179;
inline constexpr Status MEMORY_OVERFLOW = 180;
inline constexpr Status VARIABLE_SCREENFIELD = 181;
inline constexpr Status DATA_ALREADY_EXIST = 183;
inline constexpr Status GRAPHIC_SUPPORT_LOW = 185;
inline constexpr Status GENERIC = 65535;
}  // namespace st

// Status classes. Below 122 a code is an outcome (found, not found, end of
// file) and the caller goes on; 122 (the operator cancelled) and above stop
// the work and are passed upwards; 128 and above are errors, recorded once
// in the last-error register.
inline constexpr Status kFirstFailure = st::USER_CANCELED;
inline constexpr Status kFirstError = st::TYPE_MISMATCH;
// True for a code that stops the work: a cancel or an error.
[[nodiscard]] constexpr bool IsFailure(Status s) { return s >= kFirstFailure; }
// True for an error code (128 and above).
[[nodiscard]] constexpr bool IsError(Status s) { return s >= kFirstError; }

// Module numbers (1-based positions in the module list); also BlockTable owner tags.
namespace mod {
inline constexpr std::uint16_t NONE = 0;
inline constexpr std::uint16_t STRINGINIT = 1;
inline constexpr std::uint16_t STRINGASSIGN = 2;
inline constexpr std::uint16_t STRCONCAT = 3;
inline constexpr std::uint16_t VARNMASSIGN = 4;
inline constexpr std::uint16_t SQLCONNECT = 5;
inline constexpr std::uint16_t SQLEXEC = 6;
inline constexpr std::uint16_t EXEC_COMPILER = 7;
inline constexpr std::uint16_t Malloc_MemAcums = 8;
inline constexpr std::uint16_t ExecRunTime = 9;
inline constexpr std::uint16_t VarStruct = 10;
inline constexpr std::uint16_t ExpExec = 11;
inline constexpr std::uint16_t Sort = 12;
inline constexpr std::uint16_t BufferFld = 13;
inline constexpr std::uint16_t DynStrings = 14;
inline constexpr std::uint16_t StructFuncs = 15;
inline constexpr std::uint16_t FormatStrings = 16;
inline constexpr std::uint16_t Streams = 17;
inline constexpr std::uint16_t DataFile = 18;
inline constexpr std::uint16_t LocalLists = 19;
inline constexpr std::uint16_t Screens = 20;
inline constexpr std::uint16_t Devices = 21;
inline constexpr std::uint16_t HtmlScan = 22;
}  // namespace mod

// Names of the codes 122..185, in code order.
inline constexpr std::array<std::string_view, 64> kCodeNames = {
    "User Canceled", "Null Expression", "Undef.Warning", "Type Warning", "Bad user data",
    "Out of Data", "Type Mismatch", "Loop Failure", "Disk I/O", "File I/O",
    "Procedure Execution", "PRCSTCKERROR", "TRANSUPERROR", "VARHANDLERROR", "DISKREADERROR",
    "DISKWRITERROR", "DISKOPENERROR", "NETACCESERROR", "BADEXPRESION", "INTERNALERROR",
    "FARHEAPINIERR", "Screen Environ", "INDEXCMDERROR", "OUTOFMEMORY", "STRINGTOOLONG",
    "SINTAXERROR", "FEATUREREMOVED", "DIMSTRUCERROR", "BADSTRINGTYPE", "BADFILENUMBER",
    "FORMATFAILURE", "STRCONCATERR", "MEMORYALLOCERR", "EXPCALCERROR", "LOADSTRERROR",
    "VARNAMEERROR", "BADCOMMANDLINE", "STROUTBOUND", "MEMTESTERROR", "FILEOUTBOUND",
    "SQLERROR", "BADINPUTDATA", "File Not Found", "File Exist", "File Opening",
    "CHILDEXECERROR", "DATAOUTBOUND", "FILENOTINIT", "COMMONCTLERROR", "DEVICETIMEOUT",
    "DEVICEIOERROR", "SYSTEMCMDERROR",
    "Reserved Status",  // 174: never raised
    "Permission Denied", "StructMemError", "ScreenStructErr", "Memory Leaks",
    "Windows Control Error", "Memory Overflow", "Variable ScreenField",
    "Reserved Warning",  // 182: never raised
    "Data Already exist",
    "Reserved Error",  // 184: never raised
    "Graphic Support Low"};
static_assert(kCodeNames.size() == 185 - 122 + 1);

// The module list, in module-number order (module 1 first).
inline constexpr std::array<std::string_view, 22> kModuleNames = {
    "STRINGINIT", "STRINGASSIGN", "STRCONCAT", "VARNMASSIGN", "SQLCONNECT", "SQLEXEC",
    "EXEC_COMPILER", "Malloc-MemAcums", "ExecRunTime", "VarStruct", "ExpExec", "Sort",
    "BufferFld", "DynStrings", "StructFuncs", "FormatStrings", "Streams", "DataFile",
    "LocalLists", "Screens", "Devices", "HtmlScan"};
static_assert(kModuleNames.size() == mod::HtmlScan);

// Records (code, module) in the last-error register when `condition` is
// non-zero: only when the register is empty and code >= 128, or always when
// condition is 2 (RaiseStatus(2, 0, 0, x) clears it). Returns `result` when
// condition is non-zero, else 0.
std::uint32_t RaiseStatus(int condition, std::uint16_t module, Status code, std::uint32_t result);

// Shorthand for the common "record and return the code" call.
inline Status Raise(std::uint16_t module, Status code) {
    return static_cast<Status>(RaiseStatus(1, module, code, code));
}

// The register as a StatusWord (code low, module high); 0 when empty.
[[nodiscard]] StatusWord LastStatus();

// Clears the register and the error detail, as a new user action does.
void ClearLastError();

// Sets the error detail (or appends it after CR LF, first cutting an overlong
// detail back at carriage returns to at most 1,024 bytes). Returns `code`.
Status SetErrorDetail(Status code, StrDesc text, bool append = false);

// The error detail (a view into the string store, valid until it changes).
[[nodiscard]] StrDesc ErrorDetail();

// The text of a code by its class; 65535 stands for the recorded code.
[[nodiscard]] StrDesc ErrorName(Status code);

// "Error " + name + "(module)" + ": detail" for errors; name + ": detail"
// for the failures 122-127 that carry a detail (a warning ending a script
// says where); the name otherwise. Pushed on the string area.
[[nodiscard]] StrDesc ErrorText(Status code);

// Shows ErrorText(code) in a message box, then deletes the error detail.
void ShowError(Status code);

}  // namespace mq::core
