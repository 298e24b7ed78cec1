// Menus of the window system: menu bars of top-level windows and popup
// menus, built item by item (text, command id, nested popups, separators,
// grayed items) and operated with the keyboard and the mouse.
//
// A popup is tracked on a nested modal loop: arrows move, Right and Left
// open and close nested popups (or move along the bar), Enter or a click
// chooses, a letter chooses its item, Esc or a click elsewhere cancels. The
// menu bar opens with Alt and a letter or with a click on the bar; a chosen
// command reaches the window as WM_COMMAND.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/window.h"

namespace mq::platform {

using Hmenu = std::uintptr_t;  // 0 = no menu

// A new, empty menu bar or popup menu.
[[nodiscard]] Hmenu MenuCreateBar();
[[nodiscard]] Hmenu MenuCreatePopup();
// Destroys a menu and the popups it holds. False for a stale handle.
bool MenuDestroy(Hmenu menu);
[[nodiscard]] bool MenuExists(Hmenu menu);

// Adds an item at the end (MenuAppend) or before a position (MenuInsert
// with MF_BYPOSITION; a position past the end appends). Flags: MF_STRING,
// MF_SEPARATOR, MF_POPUP (id_or_popup is then a popup menu, which the menu
// owns from now on), MF_GRAYED / MF_DISABLED. "&" in the text marks the
// item's letter ("&&" shows one "&"). False with ERROR_INVALID_PARAMETER
// for a stale menu or popup, a popup inserted into itself or one of its
// own popups, a popup that already belongs to a menu, or a menu already
// holding kMaxMenuItems items.
bool MenuAppend(Hmenu menu, unsigned flags, std::uintptr_t id_or_popup, std::string_view text);
bool MenuInsert(Hmenu menu, unsigned position, unsigned flags, std::uintptr_t id_or_popup,
                std::string_view text);
inline constexpr int kMaxMenuItems = 1000;

// Items by position: -1 / 0 / "" for a stale menu or a position out of range.
[[nodiscard]] int MenuItemCount(Hmenu menu);
// The command id; -1 for a popup item.
[[nodiscard]] int MenuItemId(Hmenu menu, int position);
[[nodiscard]] std::string MenuItemText(Hmenu menu, int position);
[[nodiscard]] Hmenu MenuSubMenu(Hmenu menu, int position);
// Grays (MF_GRAYED) or enables (MF_ENABLED) an item by position.
bool MenuEnableItem(Hmenu menu, int position, unsigned flags);

// Shows a popup menu at a screen point (logical pixels) and tracks it until
// an item is chosen or the menu is cancelled. The point is the menu's top
// left corner, or its bottom left with TPM_BOTTOMALIGN; the menu is kept on
// the screen. With TPM_RETURNCMD the chosen command id is returned (0 when
// cancelled); otherwise WM_COMMAND (id, 0) is posted to the owner and the
// result is 1 when a command was chosen. 0 with ERROR_INVALID_PARAMETER for
// a stale menu, an empty one, or while another menu is being tracked.
// When no input can come any more (a headless run whose script ran out)
// the menu is cancelled instead of waiting.
unsigned MenuTrackPopup(Hmenu menu, unsigned flags, int x, int y, Hwnd owner);

// Opens a top-level window's menu bar at an item and tracks it (what Alt
// and a letter or a click on the bar do); a chosen command is posted to
// the window as WM_COMMAND (id, 0). Returns the command id or 0.
unsigned MenuBarTrack(Hwnd top, int position);

// The item text as shown: "&" marks removed, tabs as blanks.
[[nodiscard]] std::string MenuDisplayText(std::string_view text);
// The letter that chooses an item: the one after "&", else the first
// character; lower case.
[[nodiscard]] char MenuMnemonic(std::string_view text);

}  // namespace mq::platform
