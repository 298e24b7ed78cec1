// The window procedures of screen windows, dialogs and the main window, with
// their mappings of commands and closes to screen events; scrolling; the
// popup menu and the main window's menu bar; the main window itself with
// its exit confirmation.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/strdesc.h"
#include "core/strstore.h"
#include "platform/win/menu.h"
#include "platform/win/window.h"
#include "ui/keymap.h"

namespace mq::ui {

using core::Status;
using core::StrDesc;
using platform::Hmenu;
using platform::Hwnd;
using platform::LParam;
using platform::LResult;
using platform::WParam;

// Common procedure of every window CreateScreenWindow makes: pops the stack
// on WM_DESTROY (WM_QUIT when it empties), binds the window to the current
// screen on its first focus (event 95, later 91), closes on Esc, maps the
// serial-data message to event 23, scrolls, and leaves the rest to the
// default procedure.
LResult ScreenWindowProc(Hwnd h, unsigned msg, WParam w, LParam l);
// Accept dialogs (kind 5): commands become events; a close goes on only
// when event 28 answers non-zero.
LResult DialogProc(Hwnd h, unsigned msg, WParam w, LParam l);
// The main window (kind 0): commands become menu events (16); a close goes
// on only when the low byte of event 17's result is not 0.
LResult MainWindowProc(Hwnd h, unsigned msg, WParam w, LParam l);

// The event of a dialog command (notification 0), 0 for an unmapped one.
[[nodiscard]] ScreenEvent CommandEvent(unsigned id);

// Scrolls a screen window for a WM_HSCROLL / WM_VSCROLL code; the contents
// move with it. Returns the new position.
int ScrollWindowBy(Hwnd h, int bar, unsigned code);

// --- Popup menu ----------------------------------------------------------------

// A point packed as (x << 16) | y.
using PopupPositionFn = std::uint32_t (*)();
// Shows the comma list as a popup menu (item ids 1700 + position) at the
// point the position function gives (without one: the focused control's
// right bottom corner, else the top window's centre) and returns the
// 1-based number of the chosen item, 0 when cancelled. Without an owner a
// temporary invisible window owns the menu.
[[nodiscard]] int PopupMenuChoice(Hwnd owner, StrDesc items, PopupPositionFn position);
// The screens' position function: the right and bottom edges of the current
// field's control when the last key came from the keyboard, else the
// default point.
[[nodiscard]] std::uint32_t FieldPopupPosition();

// --- Menu bar ------------------------------------------------------------------

// Builds the main window's menu bar: from the menu lines queued on list 38
// (the shell's reader queues a PMT or PPN menu there), else from the menu's
// PMT file (current folder, then the default folder). Tabs give the level,
// a line of one item is a submenu title, label,action is a command; a comma
// inside quotes is part of the label, whose quotes are not shown. Leaf n
// gets command 1500 + n and its action is stored as item n of list 5. Returns 0 (no menu bar) when there is nothing to build from.
// A failure is shown and the menu keeps what was built.
[[nodiscard]] Hmenu BuildMenuBar(StrDesc menu);
// The same from menu lines (one line each, without line ends). A menu of
// more commands than the bar's id range holds stops with 168, the detail
// naming `source` (the menu file) and the limit.
[[nodiscard]] Hmenu BuildMenuBarFromLines(std::string_view text, std::string_view source = {});
inline constexpr std::uint16_t kMenuActionList = core::lists::MenuActions;
inline constexpr std::uint16_t kMenuLineQueue = core::lists::MenuQueue;

// --- Main window ---------------------------------------------------------------

// The main window's event handler: (event) -> result. The built-in one runs
// menu commands through the command runner and answers the close request
// with the exit confirmation.
// Installed as ui::Services (services.h), like the two below.
using MainActionFn = Status (*)(ScreenEvent event);
// Runs a menu command's action text (the shell's).
using MenuCommandFn = Status (*)(StrDesc action);
// Counts the running child programs (the shell's count; 65535 when their
// state cannot be read). Without one the count is 0.
using ChildCountFn = int (*)();

// Called once when the main window is open and its loop runs: what start-up
// had to keep until the display was up (the about box of the trace switch).
using MainHookFn = void (*)();
// Called about once a second, from MainWindowTickStart until it answers
// false, while the main window is open (the shell's check for second
// instances that ended with an error, started with each one).
using MainTickFn = bool (*)();
void MainWindowTickStart();

// The exit confirmation: with running children message 0032 (a warning
// box) and no exit; else with bit value 32 of _AUXSTAT exit at once; else
// message 0033 asked with Yes/No. True to exit.
[[nodiscard]] bool ConfirmExit();

// Opens the main window (kind 0 shown maximised: the whole display, which
// it follows when the display changes size; titled with the caption text (CaptionText),
// with the menu bar of `menu` when given and the logo), runs
// the message loop until no window is left and returns the status (0, or
// the status of a failed creation). With take_terminal the terminal becomes
// the display when standard input and output are one; a terminal that
// cannot show it (TERM unset, "dumb" or unknown) gives 143 with the reason
// as detail. Windows still open when no input can come any more are closed.
[[nodiscard]] Status RunMainWindow(StrDesc menu, bool take_terminal);

}  // namespace mq::ui
