// Accept dialogs: the runtime's general input dialog.
//
// A dialog is built from an inline field list ('Label':'A30':target:default,
// ...), run modally over the current window, and answers with the values
// entered: as a list of quoted values, as assignments to the fields'
// target variables and as a condition expression made of the fields whose
// target ends with an operator (CODE{}>=). The menu verb AcceptRun, the
// database connection prompt, the report limits and the transfer prompts
// all ask through it. The last confirmed values are kept (string list 9
// items 6, 7 and 1), so the same dialog shown again starts with them.
#pragma once

#include <cstdint>

#include "core/strdesc.h"
#include "ui/keymap.h"

namespace mq::ui {

using core::Status;
using core::StrDesc;

// What a dialog answers. `values` and `conditions` lie on the caller's
// string area.
struct AcceptResult {
    std::uint16_t key = 0;  // the last logical key; 0 after a confirmation or Ctrl+End
    StrDesc values{};       // 'v1','v2',... in field order
    StrDesc conditions{};   // target+value of the condition fields, joined with &&
    Status status = 0;      // 0 accepted, 122 cancelled, or the error
};

// Key classes: what a logical key means when a dialog ends.
namespace keyclass {
inline constexpr std::uint16_t Function = 0x01;  // F1-F11
inline constexpr std::uint16_t Confirm = 0x02;   // Enter, Tab, Down, Page Down
inline constexpr std::uint16_t Back = 0x04;      // Shift+Tab, Up, Page Up
inline constexpr std::uint16_t Vertical = 0x08;  // Up, Down
inline constexpr std::uint16_t Page = 0x10;      // Page Up, Page Down
inline constexpr std::uint16_t Cancel = 0x20;    // Esc
inline constexpr std::uint16_t End = 0x40;       // Ctrl+End
}  // namespace keyclass
// The class of a logical key; the key's high byte is carried over.
[[nodiscard]] std::uint16_t KeyClass(std::uint16_t key);
// True when a dialog that ended with this key counts as confirmed.
[[nodiscard]] bool ConfirmingKey(std::uint16_t key);

// The dialog layout: margins, the accept button.
inline constexpr std::uint16_t kDialogLeftMargin = 2;
inline constexpr std::uint16_t kDialogTopMargin = 1;
inline constexpr std::uint16_t kDialogBottomMargin = 2;
inline constexpr std::uint16_t kOkButtonFromRight = 14;  // cells from the right edge
inline constexpr std::uint16_t kOkButtonCells = 12;
inline constexpr const char* kOkButtonText = "Ok";
// A dialog's layout is at least this many columns wide.
inline constexpr std::uint16_t kDialogMinColumns = 25;

// Flags of AcceptWinSelect.
namespace acceptflag {
inline constexpr std::uint16_t FitLayout = 0x40;  // the layout sized to the fields
inline constexpr std::uint16_t RowLayout = 0x80;  // the fields in one row, without labels
}  // namespace acceptflag

// Shows a dialog titled `title` (may be empty) for a field list (which may
// carry a parameter set after " /") and waits until it ends. While an
// automation input file is open (_INHND) its next non-empty line is the
// answer instead: the values, key 0, status 0, nothing assigned and no
// dialog shown. Otherwise: the values, conditions and assignments of the
// fields when the dialog ended with a confirming key, status 122 and
// nothing else when not; a value that cannot be quoted (it holds both quote
// characters) or a failed assignment is the status. With status 0 the
// values and conditions are kept in list 9 (items 7 and 1) and, while the
// run records answers (_OUTHND), written as one line to the answer file.
// Building failures: 65535 when the window cannot be made, else the status
// of the field list or a default.
[[nodiscard]] AcceptResult Accept(StrDesc title, StrDesc fields);

// Accept, then, when its status is 0 or 122 and a callback is given, the
// callback with the result's key while the field list lies on list 32. The
// callback's status, else Accept's.
using AcceptCallback = Status (*)(std::uint16_t key);
[[nodiscard]] Status AcceptWithCallback(StrDesc title, StrDesc fields, AcceptCallback callback);

// The values, conditions and assignments of an open dialog's screen
// (instance `run`) read again, as Accept collects them when it ends, for a
// callback that changed values; the dialog stays open and list 9 is left
// as it is.
[[nodiscard]] AcceptResult CollectAccept(StrDesc fields, std::uint16_t run, std::uint16_t key);

// Builds a dialog's screen in the top window: the field list read and
// registered, an instance opened, the layout sized to the fields (flag
// 0x40: as wide as the widest field reaches, 25 columns at least and the
// layout's width at most, as high as the last field's row; SCREENSIZE$
// overrides either), the labels drawn (unless flag 0x80 lays the fields out
// in one row), and the remembered field list (list 9 item 6) replaced, which
// forgets the last values when the list differs. The status of the field
// list.
[[nodiscard]] Status AcceptWinSelect(StrDesc fields, std::uint16_t flags);

// The handler of an Accept dialog (its screen's action handler): F1 help,
// Esc cancels, Ok (and Enter on the last field) confirms, Page Up and Page
// Down recompute the current field's UPDFIELDS$, a close request confirms
// after a confirming key and cancels otherwise, refusals are shown, the
// rest is navigation between the fields.
[[nodiscard]] Status AcceptDialogAction(ScreenEvent event);

// The connection prompt of the database layer: the dialog for the filled
// connection field list; 0 with the values in `answers` (on the area), or
// the dialog's status.
[[nodiscard]] Status AcceptConnectionPrompt(StrDesc title, StrDesc fields, StrDesc& answers);

// Writes one line of answers (the values of a confirmed dialog) to the
// answer file of the run (the OUTPUT option). Installed as a service.
using AnswerWriterFn = Status (*)(StrDesc line);
// Shows topic `topic` of help file `file` (HELP$ and the field number of
// F1 in a dialog). Installed as a service.
using HelpTopicFn = Status (*)(StrDesc file, int topic);

// Forgets the dialogs' own state (tests, runtime reset).
void AcceptReset();

}  // namespace mq::ui
