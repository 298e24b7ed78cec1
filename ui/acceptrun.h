// The menu verb AcceptRun: an Accept dialog described by a parameter file,
// whose answer goes to a procedure named by the definition; or, for a
// screen window's parameter list, a record-style window over the screen.
#pragma once

#include <cstdint>

#include "core/strdesc.h"

namespace mq::ui {

using core::Status;
using core::StrDesc;

// The parameters of the parameter-file form by their catalogue numbers.
namespace arp {
inline constexpr std::uint16_t AcceptProc = 101;  // ACCEPT_PRC%: the hook slot of the procedure
inline constexpr std::uint16_t WinName = 102;     // WINNAME$: the title
inline constexpr std::uint16_t AcBound = 93;      // ACBOUND$: the field list
inline constexpr std::uint16_t PrcName = 99;      // PRCNAME$: the script of the script procedure
}  // namespace arp

// The window flags of the record-style form when the entry gives none: "R".
inline constexpr std::uint16_t kAcceptRunFlags = 'R';
// Item 7 of an entry with this value asks for the parameter-file form.
inline constexpr int kParameterFileForm = 8;
// The Accept procedure the runtime installs: it runs a script.
inline constexpr std::uint16_t kScriptAcceptProc = 10;

// Performs an AcceptRun entry. Fewer than four comma items, or item 7 equal
// to 8: item 1 names a parameter file (kind PPN) and item 2 a section of it
// (default 1), which is the parameter set: ACBOUND$ the field list, WINNAME$
// the title, and when the confirmed dialog gave values, the Accept procedure
// in the hook slot ACCEPT_PRC% receives the result; its status is the
// result. Otherwise the entry is a screen window's parameter list: the
// screen is opened in a window (flags item 7, else `default_flags`) that
// runs as a dialog until it is confirmed (0) or cancelled (122).
// Errors: 164 naming a parameter file or section that cannot be read; 163
// naming ACBOUND$ or ACCEPT_PRC% when missing, or a slot without an
// Accept procedure.
[[nodiscard]] Status AcceptRun(StrDesc argument, std::uint16_t default_flags = kAcceptRunFlags);

// The script procedure (hook slot 10): runs the script PRCNAME$ of the
// definition ("file" or "file,entry") with local variables; a value the
// script ends with (END value) is shown in a message box titled WINNAME$.
// The dialog's assignments are visible to the script, its conditions are
// list 9 item 1 (_$(.envvar;.maincond)). 163 naming PRCNAME$ when it is
// missing; the script's status.
[[nodiscard]] Status AcceptScriptProc(std::uint16_t key, StrDesc values, StrDesc conditions);

}  // namespace mq::ui
