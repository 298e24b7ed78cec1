// The screen runtime: what connects an open screen to its window.
//
// Every key, click and focus change of a screen window reaches FieldEvent
// (the window layer's field-event entry). It checks and stores a field's
// contents when the operator leaves it - exactly once per exit: at the key
// when a navigation key caused it, at the focus loss otherwise - keeps the
// current field, and routes the event through the handlers the screen's
// owner installed (an Accept dialog, a record window), with a built-in
// default that moves between the fields in edit order.
#pragma once

#include <cstdint>

#include "core/strdesc.h"
#include "platform/win/window.h"
#include "ui/keymap.h"
#include "ui/screens.h"

namespace mq::ui {

using core::Status;
using core::StrDesc;
using platform::Hwnd;

// Results with a meaning of their own (besides the status codes).
namespace rt {
inline constexpr Status Handled = 0;
inline constexpr Status PassedOn = 2;     // the key handler may translate the event
inline constexpr Status CloseTop = 8;     // close the top window (a result below 122)
inline constexpr Status Closed = 24;      // accept or cancel done: close
inline constexpr Status PastLast = 64;    // moved forward past the last field
inline constexpr Status NotHandled = 163;
// A result below 122 with CloseTop: these bits are taken off once the
// window was asked to close.
inline constexpr Status kCloseBits = 4 | 8 | 16;
}  // namespace rt

// Events the runtime raises itself.
namespace ev {
inline constexpr std::uint8_t Refused = 30;       // show the refused value (126)
inline constexpr std::uint8_t CloseWindow = 29;   // close the top window
inline constexpr std::uint8_t FieldEntered = 38;  // a field took the focus
}  // namespace ev

// What NextField answers when there is no field to go to.
inline constexpr std::uint16_t kNoField = 0xFFFF;
// The runtime's current field past the last one (record windows).
inline constexpr std::uint16_t kPastLastField = 0xFFFF;
// Field numbers that SelectField accepts from a control number.
inline constexpr std::uint16_t kSelectableFields = 80;
// The record windows' mode of line editing (Ctrl+End inside the lines).
inline constexpr std::uint8_t kModeLines = 4;

// Installs the three handlers on the current instance; nothing when its
// handlers are locked. Asserts ("ScreenActionSet") that an instance is
// current.
void ScreenActionSet(ScreenActionFn action, ScreenKeyFn key, ScreenCloseFn close);

// The handler flags of the current instance; locked (0x80) when there is
// none.
[[nodiscard]] std::uint16_t ScreenHandlerFlags();

// Runs the handler chain for an event: without an action handler (or with
// the handlers locked) the default navigation answers. Otherwise the action
// handler, and while it answers 0 or 2 and a key handler exists, the key
// handler translates the event (given the mode byte from before and after
// the action handler) and the chain runs again, until the key handler says
// 0xFFFF. Results of 122 and above end the chain unchanged.
[[nodiscard]] Status ScreenEventDispatch(ScreenEvent event);

// The window layer's entry for every event of a field control or a screen
// window (the field_event service). Focus gained: the field left is
// checked (its alarm), the new field made current with its text selected
// (event 38); a refused focus goes back to the current field. Focus lost:
// the field's text is read when no navigation key caused the loss. Other
// events: the text is read first when a navigation key caused them, then
// dispatched; a result below 122 with bit 8 closes the top window (codes
// from 122 on are statuses, whatever their bits). Errors above 121 are
// shown. Events of a window that has no open screen answer 1
// (not handled), as they would with no runtime at all.
[[nodiscard]] Status FieldEvent(Hwnd target, ScreenEvent event);

// The default handling shared by screen windows: 29 closes the top window,
// 95 (first activation) makes the first field in edit order current and
// gives it the focus; every other event answers 163. Asserts
// ("ScreenActionWinDefault") that an instance is current.
[[nodiscard]] Status ScreenActionWinDefault(ScreenEvent event);

// The default navigation: Enter, Tab and Down go forward (64 past the last
// field once its alarm passed), Shift+Tab and Up back, F2 restores the
// field from the backup buffer, Ctrl+End ends the edit (64) or, while lines
// are edited, goes to the first field after the lines. 163 for any other
// event. A move refused by an alarm answers its status (event 30 raised).
[[nodiscard]] Status ScreenDefaultAction(ScreenEvent event);

// The next field from c (0: before the first) in direction +1 or -1, among
// the editable fields in edit order; inside the lines block only its
// fields, wrapping at either end with bit 16 of _SCRSTAT set. 0xFFFF past
// either end outside the block, and when c is not among the candidates.
[[nodiscard]] std::uint16_t NextField(std::uint16_t c, int direction);

// Makes field n current. A move to a higher field number first checks the
// current field's alarm: a failure keeps the current field, raises event 30
// and is the result. _CUREDFLD receives n in either case.
[[nodiscard]] Status MoveToField(std::uint16_t n);

// Gives a control of the current screen the focus (a field control by its
// number 1999 + n). 32 when the screen current afterwards belongs to another
// window than before, else 0.
Status FocusField(int control);

// Makes the field of a control current (MoveToField) and selects its whole
// text. A control number that is not one of fields 1 to 80 selects the
// current field (field 1 when none is current). The move's status.
Status SelectField(int control);

// Reads a field control's text into its field (the check when the operator
// leaves a field). Nothing for control numbers outside 2000-2999 or when
// the last key was Esc. A conversion error of 128 or more is the result.
[[nodiscard]] Status ValidateFieldControl(int control);

// Logical keys after which a field is checked at the key, not at the focus
// loss: Enter, Shift+Tab, Tab, F9, Up, Page Up, Down, Page Down, Ctrl+End.
[[nodiscard]] bool IsNavigationKey(int logical);

// Puts a display text into field n's control; with flags bit 0x10 also the
// check state of a check box (checked with flags bit 1). 179 when the
// control refuses.
namespace showflag {
inline constexpr std::uint16_t Checked = 0x01;
inline constexpr std::uint16_t SetCheck = 0x10;
}  // namespace showflag
[[nodiscard]] Status ShowFieldText(std::uint16_t n, StrDesc text, std::uint16_t flags);

// Enables or disables push button 3000 + n of the top window.
void EnableButton(int n, bool on);

// The focus instruction waiting on list 34 ("value:names"): the value,
// expanded and evaluated, goes into the current field; the ";" list of
// variable names names fields refreshed with 116. Popped afterwards. The
// first failure.
[[nodiscard]] Status ApplyFocusInstruction();

// Gives the current field's control the focus and selects its text.
void FocusCurrentField();

// The status of the refusal that event 30 is to show (126 with the alarm's
// text as the detail, or the check's own error); 0 when none is pending.
[[nodiscard]] Status PendingRefusal();
// Shows the pending refusal with ShowError and forgets it.
void ShowPendingRefusal();

// The event handler of a screen window that no record window drives yet:
// activation, navigation between the fields, Esc closes the window.
[[nodiscard]] Status ScreenViewAction(ScreenEvent event);

// Forgets the pending refusal (tests, runtime reset).
void ScreenRuntimeReset();

}  // namespace mq::ui
