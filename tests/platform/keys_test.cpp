// Terminal input decoding: sequences of xterm, tmux/screen, rxvt and the
// Linux console against the key or click they stand for.
#include <gtest/gtest.h>

#include <string>

#include "platform/term/keys.h"
#include "platform/win/consts.h"

namespace mq::platform {
namespace {

// Renders bytes for failure messages: ESC as the word ESC, and other control and high bytes as \x
// followed by the byte's decimal value, not hex.
std::string Show(std::string_view s) {
    std::string out;
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x1B) out += "ESC";
        else if (b < 0x20 || b >= 0x7F) out += "\\x" + std::to_string(b);
        else out += c;
    }
    return out;
}

TEST(TermKeys, SequencesDecodeToKeys) {
    struct Case {
        const char* bytes;
        unsigned vk;
        unsigned mods;
        unsigned char ch;
        std::size_t used;
    };
    // Letters give the upper-case key while ch keeps the typed letter; a vk of 0 marks a character
    // with no key of its own. For xterm modifiers, the parameter minus one is a bit mask: 2 is
    // Shift, 3 is Alt, 5 is Ctrl and 6 is Shift+Ctrl.
    const Case cases[] = {
        // Plain bytes.
        {"a", 'A', 0, 'a', 1},
        {"Z", 'Z', 0, 'Z', 1},
        {"7", '7', 0, '7', 1},
        {" ", VK_SPACE, 0, ' ', 1},
        {"%", 0, 0, '%', 1},
        {"\r", VK_RETURN, 0, 13, 1},
        {"\n", VK_RETURN, 0, 13, 1},
        {"\t", VK_TAB, 0, 9, 1},
        {"\x7f", VK_BACK, 0, 8, 1},
        {"\x08", VK_BACK, 0, 8, 1},
        {"\x1d", VK_OEM_6, kModCtrl, 29, 1},  // Ctrl+]
        {"\x03", 'C', kModCtrl, 3, 1},
        // UTF-8 text becomes Windows-1252.
        {"\xc3\xa9", 0, 0, 0xE9, 2},
        {"\xe2\x82\xac", 0, 0, 0x80, 3},
        {"\xe4\xb8\xad", 0, 0, '?', 3},
        // Cursor keys: normal and application mode (xterm, tmux, screen).
        {"\x1b[A", VK_UP, 0, 0, 3},
        {"\x1b[B", VK_DOWN, 0, 0, 3},
        {"\x1b[C", VK_RIGHT, 0, 0, 3},
        {"\x1b[D", VK_LEFT, 0, 0, 3},
        {"\x1bOA", VK_UP, 0, 0, 3},
        {"\x1bOD", VK_LEFT, 0, 0, 3},
        // Home and End: xterm, application mode, tmux/screen/console, rxvt.
        {"\x1b[H", VK_HOME, 0, 0, 3},
        {"\x1b[F", VK_END, 0, 0, 3},
        {"\x1bOF", VK_END, 0, 0, 3},
        {"\x1b[1~", VK_HOME, 0, 0, 4},
        {"\x1b[4~", VK_END, 0, 0, 4},
        {"\x1b[7~", VK_HOME, 0, 0, 4},
        {"\x1b[8~", VK_END, 0, 0, 4},
        // Ctrl+End in each dialect.
        {"\x1b[1;5F", VK_END, kModCtrl, 0, 6},
        {"\x1b[4;5~", VK_END, kModCtrl, 0, 6},
        {"\x1b[8^", VK_END, kModCtrl, 0, 4},
        {"\x1bO5F", VK_END, kModCtrl, 0, 4},
        // Page keys, insert, delete.
        {"\x1b[5~", VK_PRIOR, 0, 0, 4},
        {"\x1b[6~", VK_NEXT, 0, 0, 4},
        {"\x1b[2~", VK_INSERT, 0, 0, 4},
        {"\x1b[3~", VK_DELETE, 0, 0, 4},
        // Shift+Tab.
        {"\x1b[Z", VK_TAB, kModShift, 9, 3},
        // Function keys: xterm, rxvt/putty, Linux console.
        {"\x1bOP", VK_F1, 0, 0, 3},
        {"\x1bOS", VK_F1 + 3, 0, 0, 3},
        {"\x1b[11~", VK_F1, 0, 0, 5},
        {"\x1b[14~", VK_F1 + 3, 0, 0, 5},
        {"\x1b[[A", VK_F1, 0, 0, 4},
        {"\x1b[[E", VK_F1 + 4, 0, 0, 4},
        {"\x1b[15~", VK_F1 + 4, 0, 0, 5},
        {"\x1b[17~", VK_F1 + 5, 0, 0, 5},
        {"\x1b[18~", VK_F1 + 6, 0, 0, 5},
        {"\x1b[19~", VK_F1 + 7, 0, 0, 5},
        {"\x1b[20~", VK_F1 + 8, 0, 0, 5},
        {"\x1b[21~", VK_F1 + 9, 0, 0, 5},
        {"\x1b[23~", VK_F1 + 10, 0, 0, 5},
        {"\x1b[24~", VK_F1 + 11, 0, 0, 5},
        {"\x1b[1;2P", VK_F1, kModShift, 0, 6},
        {"\x1b[15;6~", VK_F1 + 4, kModShift | kModCtrl, 0, 7},
        {"\x1b[1;3A", VK_UP, kModAlt, 0, 6},
        // Only the first event of a buffer is taken.
        {"\x1b[Ax", VK_UP, 0, 0, 3},
        {"\x1bx", VK_ESCAPE, 0, 27, 1},
    };
    for (const Case& c : cases) {
        InputEvent e;
        std::size_t used = 0;
        const std::string_view s(c.bytes);
        // false means the Esc delay has not passed, so each complete sequence must decode at once;
        // used tells how many bytes the first event took.
        ASSERT_EQ(DecodeInput(s, false, e, used), DecodeResult::Event) << Show(s);
        EXPECT_EQ(e.kind, InputKind::Key) << Show(s);
        EXPECT_EQ(e.vk, c.vk) << Show(s);
        EXPECT_EQ(e.mods, c.mods) << Show(s);
        EXPECT_EQ(e.ch, c.ch) << Show(s);
        EXPECT_EQ(used, c.used) << Show(s);
    }
}

TEST(TermKeys, MouseReports) {
    struct Case {
        std::string bytes;
        DecodeResult result;
        int button, col, row;
        unsigned mods;
        MouseAction action = MouseAction::Press;
    };
    constexpr MouseAction kDrag = MouseAction::Drag;
    constexpr MouseAction kRelease = MouseAction::Release;
    // SGR reports give a button code and a column and row counted from 1, ending in M for a press
    // and m for a release. The decoder counts columns and rows from 0, turns code 0 into button 1
    // and code 2 into button 3, and reads 4 as Shift and 32 as motion. X10 reports put the code
    // plus 32 and the column and row plus 33 in single bytes, so \x22\x2a\x25 is code 2, column 9,
    // row 4.
    const Case cases[] = {
        {"\x1b[<0;10;5M", DecodeResult::Event, 1, 9, 4, 0},
        {"\x1b[<2;1;1M", DecodeResult::Event, 3, 0, 0, 0},
        {"\x1b[<4;3;3M", DecodeResult::Event, 1, 2, 2, kModShift},
        {"\x1b[<0;10;5m", DecodeResult::Event, 1, 9, 4, 0, kRelease},
        {"\x1b[<32;10;5M", DecodeResult::Event, 1, 9, 4, 0, kDrag},   // move, left held
        {"\x1b[<36;2;7M", DecodeResult::Event, 1, 1, 6, kModShift, kDrag},
        {"\x1b[<2;10;5m", DecodeResult::Skip, 0, 0, 0, 0},   // right released
        {"\x1b[<34;10;5M", DecodeResult::Skip, 0, 0, 0, 0},  // move, right held
        {"\x1b[<35;10;5M", DecodeResult::Skip, 0, 0, 0, 0},  // move, no button
        {"\x1b[<64;10;5M", DecodeResult::Skip, 0, 0, 0, 0},  // wheel
        {"\x1b[<1;10;5M", DecodeResult::Skip, 0, 0, 0, 0},   // middle
        {"\x1b[<0;0;5M", DecodeResult::Skip, 0, 0, 0, 0},    // no column 0
        {"\x1b[<32;5;0M", DecodeResult::Skip, 0, 0, 0, 0},   // no row 0
        {"\x1b[<0;5M", DecodeResult::Skip, 0, 0, 0, 0},
        {std::string("\x1b[M !!", 6), DecodeResult::Event, 1, 0, 0, 0},
        {std::string("\x1b[M\x22\x2a\x25", 6), DecodeResult::Event, 3, 9, 4, 0},
        {std::string("\x1b[M\x23!!", 6), DecodeResult::Event, 1, 0, 0, 0, kRelease},
        {std::string("\x1b[M\x40\x2a\x25", 6), DecodeResult::Event, 1, 9, 4, 0, kDrag},
        {std::string("\x1b[M\x43\x2a\x25", 6), DecodeResult::Skip, 0, 0, 0, 0},  // move, no button
    };
    for (const Case& c : cases) {
        InputEvent e;
        std::size_t used = 0;
        EXPECT_EQ(DecodeInput(c.bytes, false, e, used), c.result) << Show(c.bytes);
        // Every report is consumed whole, whether it is skipped or not.
        EXPECT_EQ(used, c.bytes.size()) << Show(c.bytes);
        if (c.result != DecodeResult::Event) continue;
        EXPECT_EQ(e.kind, InputKind::Mouse) << Show(c.bytes);
        EXPECT_EQ(e.button, c.button) << Show(c.bytes);
        EXPECT_EQ(e.col, c.col) << Show(c.bytes);
        EXPECT_EQ(e.row, c.row) << Show(c.bytes);
        EXPECT_EQ(e.mods, c.mods) << Show(c.bytes);
        EXPECT_EQ(e.action, c.action) << Show(c.bytes);
    }
}

TEST(TermKeys, UnfinishedSequencesWaitThenStandAlone) {
    // Before the Esc delay passes a prefix asks for more; afterwards the
    // Esc is a key of its own and the rest is read as typed.
    const char* prefixes[] = {"\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\x1b[[", "\x1b[M!", "\xc3", "\xe2\x82"};
    // Each prefix, including unfinished UTF-8, asks for more while waiting. Once timed out, it
    // yields an event or a skip that uses at least one of its bytes and no more than it has.
    for (const char* p : prefixes) {
        InputEvent e;
        std::size_t used = 0;
        EXPECT_EQ(DecodeInput(p, false, e, used), DecodeResult::NeedMore) << Show(p);
        const DecodeResult r = DecodeInput(p, true, e, used);
        EXPECT_NE(r, DecodeResult::NeedMore) << Show(p);
        EXPECT_GE(used, 1u) << Show(p);
        EXPECT_LE(used, std::string_view(p).size()) << Show(p);
    }
    InputEvent e;
    std::size_t used = 0;
    // A lone Esc after the delay is the Escape key.
    ASSERT_EQ(DecodeInput("\x1b", true, e, used), DecodeResult::Event);
    EXPECT_EQ(e.vk, VK_ESCAPE);
    // A lead byte followed by a byte that cannot continue it is taken at once as one Windows-1252
    // character, without waiting.
    ASSERT_EQ(DecodeInput("\xc3x", false, e, used), DecodeResult::Event) << "a broken sequence is 1252";
    EXPECT_EQ(e.ch, 0xC3);
    EXPECT_EQ(used, 1u);
}

TEST(TermKeys, UnknownAndOverlongSequencesAreSkipped) {
    struct Case {
        std::string bytes;
        DecodeResult result;
        std::size_t used;
    };
    // Unknown but well-formed sequences are consumed whole. A run of 40 digits is too long, so
    // only the Esc is dropped and the rest is left to be read as typed. A control byte inside a
    // sequence ends it, with Esc as the event, and NUL and 0x1C have no key and are skipped.
    const Case cases[] = {
        {"\x1b[99~", DecodeResult::Skip, 5},
        {"\x1b[?1049h", DecodeResult::Skip, 8},
        {"\x1b[1;2;3;4;5q", DecodeResult::Skip, 12},
        {"\x1b[1x~", DecodeResult::Skip, 4},
        {"\x1bOz", DecodeResult::Skip, 3},
        {"\x1b[[z", DecodeResult::Skip, 4},
        {"\x1b[" + std::string(40, '1') + "~", DecodeResult::Skip, 1},
        {"\x1b[1\x01~", DecodeResult::Event, 1},  // a control byte ends it: Esc alone
        {std::string("\x00", 1), DecodeResult::Skip, 1},
        {"\x1c", DecodeResult::Skip, 1},
    };
    for (const Case& c : cases) {
        InputEvent e;
        std::size_t used = 0;
        // false keeps the decoder from treating any prefix as timed out.
        EXPECT_EQ(DecodeInput(c.bytes, false, e, used), c.result) << Show(c.bytes);
        EXPECT_EQ(used, c.used) << Show(c.bytes);
    }
}

}  // namespace
}  // namespace mq::platform
