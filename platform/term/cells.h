// What the terminal backend decides without a terminal: which cells of a
// frame changed since the last one, how each cell role looks in colour and
// in monochrome, and which character a cell shows on a terminal that does
// or does not speak UTF-8.
//
// Kept apart from the ncurses adapter so that it can be tested directly.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/win/surface.h"

namespace mq::platform {

// A run of changed cells in one row: `count` cells from `col`.
struct CellRun {
    int row = 0;
    int col = 0;
    int count = 0;
    bool operator==(const CellRun&) const = default;
};

// The cells of `after` that differ from `before`, as runs from left to
// right and top to bottom. When the sizes differ every row of `after` is
// one whole run (the terminal was cleared). A surface whose cell vector
// does not match its size yields nothing for the rows it lacks.
[[nodiscard]] std::vector<CellRun> ChangedRuns(const CellSurface& before, const CellSurface& after);

// The eight terminal colours, in the order terminals number them.
enum class TermColour : std::uint8_t { Black, Red, Green, Yellow, Blue, Magenta, Cyan, White };

// Monochrome attribute bits.
inline constexpr unsigned kLookReverse = 1;
inline constexpr unsigned kLookBold = 2;
inline constexpr unsigned kLookUnderline = 4;
inline constexpr unsigned kLookDim = 8;

// How a cell role looks: colours on a colour terminal, attributes on a
// monochrome one (attributes are also added in colour where they help).
struct RoleLook {
    TermColour fg;
    TermColour bg;
    unsigned mono;
    unsigned colour_extra;
};

[[nodiscard]] const RoleLook& LookOf(CellRole role);

// The character a terminal shows for a cell: itself on a UTF-8 terminal;
// otherwise lines, blocks and arrows become their ASCII stand-ins and any
// other non-ASCII character a '?', so the screen stays legible.
[[nodiscard]] char32_t TerminalChar(char32_t c, bool utf8);

}  // namespace mq::platform
