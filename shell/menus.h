// Menu files: PMT and PPN menus read into menu lines, the generated menu and
// the generated maintenance screen.
//
// Both kinds of menu file become the same lines, queued on string list 38:
// leading tabs give the level, a line of one comma item is a submenu title,
// any other line is "label,action". The window layer builds the menu bar
// from them. An application without a menu file gets one written by
// MenuGenerate; the MantAuto verb opens a screen written by MantAutoScreen.
#pragma once

#include <cstdint>

#include "core/strdesc.h"
#include "core/strstore.h"

namespace mq::shell {

using core::Status;
using core::StrDesc;

// The queue of menu lines the window layer builds the menu bar from.
inline constexpr std::uint16_t kMenuLines = core::lists::MenuQueue;

// Sections of a generated menu, combined by adding them.
namespace menugen {
inline constexpr std::uint16_t Help = 1;
inline constexpr std::uint16_t Reorg = 2;
inline constexpr std::uint16_t Transactions = 4;
inline constexpr std::uint16_t DataCapture = 256;
inline constexpr std::uint16_t Reports = 512;
// What start-up generates: reports, data capture, transactions and help.
inline constexpr std::uint16_t AtStart = Reports + DataCapture + Transactions + Help;
static_assert(AtStart == 773);
}  // namespace menugen

// The bit of _COMPAT set while a PPN menu is read: the older parameter
// names (SUBMENU$, MODULO$ and OPTIONS$, MODULOS$) stand in for empty ones.
inline constexpr std::uint16_t kCompatMenuNames = 16;

// Sections nest at most this deep (CALLER$ and LOAD$ may name each other).
inline constexpr int kMenuDepth = 16;

// The menu file of a menu name: name.PMT, then name.PPN, each as written (a
// name with a folder) or in the current folder, then in the default folder.
// The path found on the area, empty when there is none; `ppn` tells which.
[[nodiscard]] StrDesc MenuFile(StrDesc name, bool* ppn = nullptr);

// Reads a PPN menu file (a path) and queues its lines on list 38. 0 with
// the number of lines queued; 164 with `lines` 65535 when section 1 cannot
// be loaded; 164 for another section that cannot be (the detail names the
// file, the section and who named it); 168 for sections nested deeper than
// kMenuDepth. _COMPAT's bit 16 is set meanwhile and restored afterwards.
// On failure the lines this call queued are taken off again.
[[nodiscard]] Status MenuReadPpn(StrDesc path, std::uint16_t& lines);

// Queues the lines of menu `name` (PMT or PPN, found by MenuFile) on list
// 38, which is emptied first. 0, or 164 naming what was looked for where,
// or the reader's error. The window layer's menu reader.
[[nodiscard]] Status MenuLoad(StrDesc name);

// Writes a menu of the sections `flags` asks for under a temporary name
// (TempPath) and returns the path, with extension PMT, on the area; the
// error descriptor when it cannot be written. `header`, when not empty,
// is written first.
[[nodiscard]] StrDesc MenuGenerate(std::uint16_t flags, StrDesc header);

// Writes a screen definition (PAN) for file structure `file` under a
// temporary name (TempPath) and returns the screen window argument
// "name,1,width,height,file" on the area: the name without its extension,
// the width the longest label plus the widest field plus 7 (at most the
// screen width), the height the number of fields plus 2. 161 for a file
// number outside the dictionary; a write failure's status.
[[nodiscard]] StrDesc MantAutoScreen(std::uint16_t file);

}  // namespace mq::shell
