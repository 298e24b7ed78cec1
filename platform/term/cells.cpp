// Frame differences, cell looks and terminal characters for the terminal
// backend (no terminal needed).
#include "platform/term/cells.h"

#include <algorithm>

namespace mq::platform {

namespace {

using C = TermColour;

// One entry per CellRole, in its order.
constexpr std::array<RoleLook, kCellRoles> kLooks{{
    {C::White, C::Blue, 0, 0},                                  // Desktop
    {C::Black, C::White, 0, 0},                                 // Window
    {C::Black, C::White, 0, 0},                                 // Frame
    {C::Blue, C::White, kLookBold, kLookBold},                  // FrameActive
    {C::Black, C::White, 0, 0},                                 // Caption
    {C::White, C::Blue, kLookReverse, kLookBold},               // CaptionActive
    {C::Black, C::White, 0, 0},                                 // Text
    {C::Black, C::White, kLookDim, kLookDim},                   // Disabled
    {C::Black, C::Cyan, kLookUnderline, 0},                     // Edit
    {C::Black, C::Yellow, kLookReverse, 0},                     // EditFocus
    {C::White, C::Blue, kLookReverse, 0},                       // Selection
    {C::Black, C::Green, kLookBold, 0},                         // Button
    {C::White, C::Green, kLookReverse | kLookBold, kLookBold},  // ButtonFocus
    {C::Green, C::Black, kLookReverse, 0},                      // ButtonPushed
    {C::White, C::Black, kLookUnderline | kLookBold, 0},        // Header
    {C::Black, C::Cyan, 0, 0},                                  // ScrollBar
    {C::Black, C::Cyan, kLookReverse, 0},                       // Menu
    {C::White, C::Black, 0, kLookBold},                         // MenuSelected
    {C::Black, C::Cyan, kLookReverse | kLookDim, kLookDim},     // MenuDisabled
    {C::White, C::Blue, kLookReverse, 0},                       // Progress
}};
// LookOf indexes kLooks by the role's value, so the table needs one entry per role in CellRole's
// order; this assert checks only the count, not the order.
static_assert(kLooks.size() == kCellRoles);

// A non-ASCII character and the ASCII character shown for it on a terminal without UTF-8.
struct Fallback {
    char32_t from;
    char32_t to;
};
// TerminalChar searches this table front to back; a non-ASCII character not listed here becomes
// '?'.
constexpr std::array<Fallback, 14> kAscii{{
    {U'\u2500', U'-'}, {U'\u2502', U'|'}, {U'\u250C', U'+'}, {U'\u2510', U'+'}, {U'\u2514', U'+'},
    {U'\u2518', U'+'}, {U'\u2591', U'.'}, {U'\u2588', U'#'}, {U'\u25B2', U'^'}, {U'\u25BC', U'v'},
    {U'\u25C4', U'<'}, {U'\u25BA', U'>'}, {U'\u00A0', U' '}, {U'\u2022', U'*'},
}};
static_assert(kAscii.size() == 14);

}  // namespace

std::vector<CellRun> ChangedRuns(const CellSurface& before, const CellSurface& after) {
    std::vector<CellRun> runs;
    // Counts the rows the cell vector actually holds: the smaller of rows (a negative count taken
    // as 0) and the whole rows in cells. For example, 80 columns, 25 rows and 1960 cells give 24.
    // Zero columns gives 0, which also avoids dividing by zero.
    const auto rows_held = [](const CellSurface& s) {
        return s.cols > 0 ? std::min<std::size_t>(static_cast<std::size_t>(std::max(0, s.rows)),
                                                  s.cells.size() / static_cast<std::size_t>(s.cols))
                          : 0;
    };
    const auto rows = static_cast<int>(rows_held(after));
    if (after.cols <= 0) return runs;
    // Comparing cells is only done when both surfaces have the same shape and the same held rows,
    // so before.cells is in range wherever after.cells is. An empty before, such as a just-reset
    // shown surface, fails this test and gives a full repaint.
    const bool same = before.cols == after.cols && before.rows == after.rows &&
                      static_cast<int>(rows_held(before)) == rows;
    for (int y = 0; y < rows; ++y) {
        if (!same) {
            runs.push_back(CellRun{y, 0, after.cols});
            continue;
        }
        const std::size_t base = static_cast<std::size_t>(y) * static_cast<std::size_t>(after.cols);
        int x = 0;
        while (x < after.cols) {
            if (before.cells[base + static_cast<std::size_t>(x)] == after.cells[base + static_cast<std::size_t>(x)]) {
                ++x;
                continue;
            }
            const int start = x;
            // Extends the run over the adjacent differing cells. For example, differences at x =
            // 3, 4 and 7 give the runs (y, 3, 2) and (y, 7, 1).
            while (x < after.cols &&
                   !(before.cells[base + static_cast<std::size_t>(x)] == after.cells[base + static_cast<std::size_t>(x)]))
                ++x;
            runs.push_back(CellRun{y, start, x - start});
        }
    }
    return runs;
}

const RoleLook& LookOf(CellRole role) {
    const auto i = static_cast<std::size_t>(role);
    // A role value outside the table falls back to entry 0, the Desktop look.
    return kLooks[i < kLooks.size() ? i : 0];
}

char32_t TerminalChar(char32_t c, bool utf8) {
    // C0 controls, DEL and C1 controls become a space, so no control code reaches the terminal
    // from a cell.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return U' ';
    // With UTF-8 every other character passes through; without it, only printable ASCII (0x20 to
    // 0x7E) does.
    if (utf8 || c < 0x7F) return c;
    for (const Fallback& f : kAscii)
        if (f.from == c) return f.to;
    return U'?';
}

}  // namespace mq::platform
