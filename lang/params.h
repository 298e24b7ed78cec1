// Parameter structures: the NAME=value sets that configure every definition.
//
// A definition's parameters form one parameter text (NAME:value pairs); the
// texts of nested definitions are stacked on string list 31, whose top is the
// structure being read. Other layers ask for a parameter by its number in a
// catalogue of seven keyword bands; a selectable prefix (list 9 item 8,
// chosen by _AUX) lets one file hold several namespaced sets.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/strdesc.h"
#include "core/strstore.h"

namespace mq::lang {

using core::Status;
using core::StrDesc;

// The stack of parameter texts and the prefix list.
inline constexpr std::uint16_t kParamStack = core::lists::ParamStack;
inline constexpr std::uint16_t kPrefixItem = 8;  // of list 9

// The name catalogue: a band's base and its keyword set, highest base first.
struct ParamBand {
    std::uint16_t base;
    std::string_view names;
};
inline constexpr ParamBand kParamBands[] = {
    {100, "ACCEPT_PRC%,WINNAME$,PROG_MODE$,PARM_FILE$,PARM_FILE_WRITE$,SOURCEFILE%,IMP_MODE%,"
          "RD_EXP$,WR_EXP$,EOT_EXP$,RD_COND$,TARGET$,LOAD_IMPORT$,MNU_IMPORT$,AUTO_IMPORT$,STRUCT$"},
    {90, "DEVICE$,DOCNAME$,ACBOUND$,INDEX%,LIMITS$,AUXLOAD$,RESET$,STEPS$,PRCNAME$"},
    {70, "ATEND$,BRKEND$,BREAK$,COND$,MAXLINE%,LINESTEP%,TOTALBASE%,CONTINUE%,EXTRASTEP%,TITLE$,WD"},
    {50, "FD$,ALARM$,ASSIGN$,LNASSIGN$,FILEDEF$,PERFORM$,UPDFIELDS$,WIDTHS$,TYPES$,WINDOWS$,CLEAR$,"
         "ON_CONFIRM$,ON_CANCEL$,USR_COND$,IK$(1),IK$(2),IK$(3)"},
    {30, "NUMCAB$,WRITECAB0$,WRITECABS$,WRITELINS$,FITCLC$,FTCLC$,READCABS$,READLINS$,LNINS$,LNDEL$,"
         "ALARMLINS$,BOUNDS$,DOCTYPETXT$,MODE$,FASTFIND$,FLDUPDATE$,BEGINFLD%,MAXLIN%"},
    {10, "SCREENSIZE$,SET$,OPEN$,EDIT$,NOEDIT$,WRITE$,DOC$,DOCSETS$,HELP$,SAVED$,HIDDEN$,RELOPT%,"
         "UNICNDX%,AUTONDX%,KEYMAP%,SCANDEF$,SCANWIN$,SCANSET$,VOIDMODE%"},
    {0, "MODULES$,MENU$,CALLER$,SUBMENU$,LOAD$,EXEC$,COUNTER$,MAX_IDS_ATTR%,STATMSG$"},
};
static_assert(std::size(kParamBands) == 7);

// The name of parameter `number`, with "prefix." in front when _AUX selects
// a prefix; the empty text for a band base or a number beyond its set.
[[nodiscard]] StrDesc ParamName(std::uint16_t number);

// The normalised value (trimmed, unquoted, bare words upper-cased) of a
// parameter in the structure on top of the stack, on the area; empty when
// absent or when no structure is loaded.
[[nodiscard]] StrDesc ParamGet(std::uint16_t number);
[[nodiscard]] StrDesc ParamGetByName(StrDesc name);

// A screen parameter read from a screen's parameter text: the unquoted value
// of ParamName(number) (case kept); absent under a prefix, the plain name;
// still absent, the value of the variable of that name (percent signs
// removed; WINNAME$ reads WINNAME$, INDEX% reads INDEX, zero as "0"), unless
// the name holds "(" (then empty). With item neither 0 nor 65535, that comma
// item of the value. An evaluation error is the result.
[[nodiscard]] StrDesc ScreenParam(std::uint16_t number, std::uint16_t item, StrDesc text);

// Reads a definition file (as named, else in the default folder) and pushes
// its lines joined with `separator` on the stack. 65535 when the file cannot
// be read; 146 when the joined text exceeds 65,535 bytes; the store's error
// when it is full. Nothing is pushed on failure.
[[nodiscard]] Status ParamLoad(StrDesc file, char separator = ':');
// As ParamLoad, but an unreadable file pushes an empty structure, so the
// caller's ParamPop stays balanced. Other failures are returned.
[[nodiscard]] Status ParamLoadOrEmpty(StrDesc file, char separator = ':');
// Pushes a parameter text the caller already has (an inline parameter set).
[[nodiscard]] Status ParamPushText(StrDesc text);
// Pops the top structure.
void ParamPop();
// The top structure (a view into the store, valid until it changes).
[[nodiscard]] StrDesc ParamTop();

// The prefix selection: _AUX as 2 bytes followed by the prefix list, on the
// area; PrefixRestore puts a saved selection back; PrefixSet sets _AUX
// (unless index is 65535) and, when the list is not empty, the prefix list.
[[nodiscard]] StrDesc PrefixSave();
[[nodiscard]] Status PrefixRestore(StrDesc saved);
[[nodiscard]] Status PrefixSet(std::uint16_t index, StrDesc list);

// For a comma list of definition files in the default folder, the comma
// list of their titles, each quoted: a first line starting with ";" gives
// the title (without the ";"), otherwise the list item itself.
[[nodiscard]] StrDesc FileTitles(StrDesc list);

}  // namespace mq::lang
