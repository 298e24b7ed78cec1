// Choosing: the selection list (one item of a comma list, as a list box or
// as push buttons), and the file and folder choosers, our own windows over
// the file system with the runtime's file kinds as filters.
//
// Each runs a nested loop on the top window and answers when the operator
// has chosen or given up; a choice is never an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/strdesc.h"
#include "platform/win/window.h"

namespace mq::ui {

using core::Status;
using core::StrDesc;
using platform::Hwnd;

// Flags of ChooseFromList, combined by adding them.
namespace choose {
inline constexpr std::uint16_t NewWindow = 1;    // create a window (else the top window is used)
inline constexpr std::uint16_t ListBox = 2;      // a list box instead of push buttons
inline constexpr std::uint16_t BesideFocus = 4;  // place the window beside the focused control
}  // namespace choose

// What ChooseFromList answers for an empty title or list (no window made).
inline constexpr std::uint16_t kNoList = 0xFFFF;
// The list box's control number and the first button's command.
inline constexpr int kChooseListId = 3350;
inline constexpr int kChooseListLast = 3499;
inline constexpr int kChooseButtonBase = 1500;
inline constexpr int kChooseButtonLast = 1699;

// Offers the items of a comma list (surrounding blanks and quotes removed)
// and returns the 1-based item chosen, 0 when none was (Esc), kNoList when
// the title or the list is empty. The choice is also left in _STAT. With
// NewWindow a selection window titled `title` is created at `position`
// (screen pixels) or placed as windows are; it stays open for the caller to
// destroy (DestroyTopWindow), also after Esc. The layout in force is put back.
[[nodiscard]] std::uint16_t ChooseFromList(StrDesc title, StrDesc list, std::uint16_t flags,
                                           std::optional<platform::Point> position = std::nullopt);

// The file chooser's setting for a dialog selector: the filters (a
// description and a pattern each, the kind's first, then all files), the
// initial file name and, for a save, the default extension.
struct FileDialogSetting {
    std::vector<std::pair<std::string, std::string>> filters;
    std::string initial;
    std::string extension;  // without the full stop; empty for no kind
};
// Selector bits above the kind.
namespace selector {
inline constexpr std::uint16_t Prefix = 0x40;        // initial names start with the application prefix
inline constexpr std::uint16_t KeepFolder = 0x80;    // the current folder of the call is current again afterwards
inline constexpr std::uint16_t KindMask = 0x3F;
}  // namespace selector
[[nodiscard]] FileDialogSetting FileDialogFor(std::uint16_t dialog_selector);

// Lets the operator choose a file (to open or, with `save`, to write) and
// returns its path on the area, or the empty text when none was chosen.
// The chooser may change the current folder while it browses; with
// selector bit 0x80 the folder of the call is current again afterwards.
[[nodiscard]] StrDesc ChooseFile(bool save, std::uint16_t dialog_selector);

// Lets the operator choose a folder, starting in `initial` (the current
// folder when empty), titled `prompt` (message 0049 when empty). The folder
// on the area, or the empty text. The current folder is not changed.
[[nodiscard]] StrDesc ChooseFolder(StrDesc initial, StrDesc prompt);

}  // namespace mq::ui
