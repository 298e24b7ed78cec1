// Terminal input decoding: control characters, CSI and SS3 key sequences
// with their modifier parameters, SGR and X10 mouse reports, UTF-8 text.
#include "platform/term/keys.h"

#include <array>

#include "platform/text.h"
#include "platform/win/consts.h"

namespace mq::platform {

namespace {

constexpr std::size_t kMaxSequence = 32;

// Keys named by a CSI "n~" sequence.
struct TildeKey {
    int number;
    unsigned vk;
};
constexpr std::array<TildeKey, 20> kTildeKeys = {{
    {1, VK_HOME},       {2, VK_INSERT},     {3, VK_DELETE},     {4, VK_END},        {5, VK_PRIOR},
    {6, VK_NEXT},       {7, VK_HOME},       {8, VK_END},        {11, VK_F1},        {12, VK_F1 + 1},
    {13, VK_F1 + 2},    {14, VK_F1 + 3},    {15, VK_F1 + 4},    {17, VK_F1 + 5},    {18, VK_F1 + 6},
    {19, VK_F1 + 7},    {20, VK_F1 + 8},    {21, VK_F1 + 9},    {23, VK_F1 + 10},   {24, VK_F1 + 11},
}};
static_assert(kTildeKeys.size() == 20);

// Keys named by the final letter of a CSI or SS3 sequence.
struct LetterKey {
    char letter;
    unsigned vk;
};
constexpr std::array<LetterKey, 10> kLetterKeys = {{
    {'A', VK_UP}, {'B', VK_DOWN}, {'C', VK_RIGHT}, {'D', VK_LEFT}, {'H', VK_HOME},
    {'F', VK_END}, {'P', VK_F1}, {'Q', VK_F1 + 1}, {'R', VK_F1 + 2}, {'S', VK_F1 + 3},
}};
static_assert(kLetterKeys.size() == 10);

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl).
unsigned ModsFromParam(int p) {
    if (p < 2 || p > 16) return 0;
    const int bits = p - 1;
    return (bits & 1 ? kModShift : 0) | (bits & 2 ? kModAlt : 0) | (bits & 4 ? kModCtrl : 0);
}

InputEvent Key(unsigned vk, unsigned mods = 0, unsigned char ch = 0) {
    InputEvent e;
    e.kind = InputKind::Key;
    e.vk = vk;
    e.mods = mods;
    e.ch = ch;
    return e;
}

// A typed character: its key is the letter's or digit's.
InputEvent Char(unsigned char ch) {
    unsigned vk = 0;
    if (ch >= 'a' && ch <= 'z') vk = ch - 32u;
    else if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) vk = ch;
    else if (ch == ' ') vk = VK_SPACE;
    return Key(vk, 0, ch);
}

// Control bytes 0x00-0x1F and DEL.
bool ControlByte(unsigned char b, InputEvent& e) {
    switch (b) {
        case 0x0D:
        case 0x0A: e = Key(VK_RETURN, 0, 13); return true;
        case 0x09: e = Key(VK_TAB, 0, 9); return true;
        case 0x7F:
        case 0x08: e = Key(VK_BACK, 0, 8); return true;
        case 0x1B: e = Key(VK_ESCAPE, 0, 27); return true;
        case 0x1D: e = Key(VK_OEM_6, kModCtrl, 29); return true;
        default: break;
    }
    if (b >= 1 && b <= 26) {
        e = Key('A' + b - 1u, kModCtrl, b);
        return true;
    }
    return false;  // NUL, 0x1C, 0x1E, 0x1F: nothing we use
}

// Parses up to three numeric parameters separated by ';' from p; returns the
// count, or -1 for a parameter that is not a number.
int Params(std::string_view p, std::array<int, 3>& out) {
    out = {0, 0, 0};
    if (p.empty()) return 0;
    int n = 0;
    long value = 0;
    bool digits = false;
    for (const char c : p) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (value > 100000) value = 100000;
            digits = true;
        } else if (c == ';') {
            if (n < 3) out[static_cast<std::size_t>(n)] = static_cast<int>(value);
            ++n;
            value = 0;
            digits = false;
        } else {
            return -1;
        }
    }
    if (n < 3) out[static_cast<std::size_t>(n)] = static_cast<int>(value);
    (void)digits;
    return n + 1;
}

DecodeResult Csi(std::string_view s, bool final, InputEvent& e, std::size_t& used) {
    // s starts with ESC '['. The Linux console's F1-F5: ESC [ [ A..E.
    if (s.size() >= 3 && s[2] == '[') {
        if (s.size() < 4) return final ? (used = 3, DecodeResult::Skip) : DecodeResult::NeedMore;
        used = 4;
        if (s[3] >= 'A' && s[3] <= 'E') {
            e = Key(VK_F1 + static_cast<unsigned>(s[3] - 'A'));
            return DecodeResult::Event;
        }
        return DecodeResult::Skip;
    }
    // X10 mouse: ESC [ M b x y.
    if (s.size() >= 3 && s[2] == 'M') {
        if (s.size() < 6) return final ? (used = 3, DecodeResult::Skip) : DecodeResult::NeedMore;
        used = 6;
        const int b = static_cast<unsigned char>(s[3]) - 32;
        const int x = static_cast<unsigned char>(s[4]) - 33;
        const int y = static_cast<unsigned char>(s[5]) - 33;
        if ((b & 64) || x < 0 || y < 0) return DecodeResult::Skip;
        e = InputEvent{};
        e.kind = InputKind::Mouse;
        e.col = x;
        e.row = y;
        e.mods = (b & 4 ? kModShift : 0) | (b & 16 ? kModCtrl : 0);
        // This form does not say which button was let go: only button 1
        // is followed (for a held scroll-bar thumb), so it is taken as that.
        if ((b & 3) == 3 && !(b & 32)) {
            e.button = 1;
            e.action = MouseAction::Release;
            return DecodeResult::Event;
        }
        if (b & 32) {
            e.button = 1;
            e.action = MouseAction::Drag;
            return (b & 3) == 0 ? DecodeResult::Event : DecodeResult::Skip;
        }
        e.button = (b & 3) == 2 ? 3 : (b & 3) == 0 ? 1 : 2;
        return e.button == 2 ? DecodeResult::Skip : DecodeResult::Event;
    }
    // Find the final byte (0x40-0x7E); parameters and intermediates before it.
    std::size_t i = 2;
    while (i < s.size() && i < kMaxSequence) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x40 && c <= 0x7E) break;
        if (c < 0x20 || c > 0x3F) {
            // Not a sequence after all: the Esc stands alone.
            used = 1;
            e = Key(VK_ESCAPE, 0, 27);
            return DecodeResult::Event;
        }
        ++i;
    }
    if (i >= s.size()) {
        if (!final && s.size() < kMaxSequence) return DecodeResult::NeedMore;
        used = 1;
        e = Key(VK_ESCAPE, 0, 27);
        return DecodeResult::Event;
    }
    if (i >= kMaxSequence) {
        used = 1;
        return DecodeResult::Skip;
    }
    used = i + 1;
    const char fin = s[i];
    std::string_view params = s.substr(2, i - 2);
    // SGR mouse: ESC [ < b ; x ; y M (press, or a move with 32 added to b)
    // or m (release). Moves and releases are kept for button 1 only.
    if (!params.empty() && params[0] == '<') {
        std::array<int, 3> p{};
        if ((fin != 'M' && fin != 'm') || Params(params.substr(1), p) != 3) return DecodeResult::Skip;
        const int b = p[0];
        if ((b & 64) || p[1] < 1 || p[2] < 1) return DecodeResult::Skip;
        const bool release = fin == 'm';
        const bool drag = (b & 32) != 0;
        if ((release || drag) && (b & 3) != 0) return DecodeResult::Skip;
        if ((b & 3) != 0 && (b & 3) != 2) return DecodeResult::Skip;
        e = InputEvent{};
        e.kind = InputKind::Mouse;
        e.action = release ? MouseAction::Release : drag ? MouseAction::Drag : MouseAction::Press;
        e.button = (b & 3) == 2 ? 3 : 1;
        e.col = p[1] - 1;
        e.row = p[2] - 1;
        e.mods = (b & 4 ? kModShift : 0) | (b & 16 ? kModCtrl : 0);
        return DecodeResult::Event;
    }
    std::array<int, 3> p{};
    const int count = Params(params, p);
    if (count < 0) return DecodeResult::Skip;
    if (fin == 'Z') {
        e = Key(VK_TAB, kModShift, 9);
        return DecodeResult::Event;
    }
    // rxvt marks Shift with '$' and Ctrl with '^' instead of '~'.
    if (fin == '~' || fin == '^' || fin == '$' || fin == '@') {
        for (const TildeKey& k : kTildeKeys) {
            if (k.number != p[0]) continue;
            unsigned mods = count >= 2 ? ModsFromParam(p[1]) : 0;
            if (fin == '^') mods |= kModCtrl;
            if (fin == '$') mods |= kModShift;
            if (fin == '@') mods |= kModCtrl | kModShift;
            e = Key(k.vk, mods);
            return DecodeResult::Event;
        }
        return DecodeResult::Skip;
    }
    for (const LetterKey& k : kLetterKeys) {
        if (k.letter != fin) continue;
        e = Key(k.vk, count >= 2 ? ModsFromParam(p[1]) : 0);
        return DecodeResult::Event;
    }
    return DecodeResult::Skip;
}

DecodeResult Ss3(std::string_view s, bool final, InputEvent& e, std::size_t& used) {
    // s starts with ESC 'O': application cursor keys and F1-F4, with an
    // optional modifier digit (ESC O 5 P on some terminals).
    std::size_t i = 2;
    unsigned mods = 0;
    if (i < s.size() && s[i] >= '1' && s[i] <= '9') {
        mods = ModsFromParam(s[i] - '0');
        ++i;
    }
    if (i >= s.size()) {
        if (!final) return DecodeResult::NeedMore;
        used = 1;
        e = Key(VK_ESCAPE, 0, 27);
        return DecodeResult::Event;
    }
    used = i + 1;
    for (const LetterKey& k : kLetterKeys) {
        if (k.letter == s[i]) {
            e = Key(k.vk, mods);
            return DecodeResult::Event;
        }
    }
    if (s[i] == 'M') {  // keypad Enter
        e = Key(VK_RETURN, mods, 13);
        return DecodeResult::Event;
    }
    return DecodeResult::Skip;
}

DecodeResult Utf8(std::string_view s, bool final, InputEvent& e, std::size_t& used) {
    const auto b = static_cast<unsigned char>(s[0]);
    const std::size_t extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : 0;
    if (extra == 0) {
        used = 1;
        e = Char(b);  // a stray byte: taken as Windows-1252
        return DecodeResult::Event;
    }
    if (s.size() < extra + 1) {
        bool prefix_ok = true;
        for (std::size_t k = 1; k < s.size(); ++k)
            prefix_ok = prefix_ok && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80;
        if (!final && prefix_ok) return DecodeResult::NeedMore;
    }
    char32_t c = b & (0x3Fu >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        if (k >= s.size() || (static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) {
            used = 1;
            e = Char(b);
            return DecodeResult::Event;
        }
        c = (c << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
    }
    used = extra + 1;
    const unsigned char m = UnicodeToCp1252(c);
    e = Char(m ? m : static_cast<unsigned char>('?'));
    return DecodeResult::Event;
}

}  // namespace

DecodeResult DecodeInput(std::string_view s, bool final, InputEvent& e, std::size_t& used) {
    used = 0;
    if (s.empty()) return final ? DecodeResult::Skip : DecodeResult::NeedMore;
    const auto b = static_cast<unsigned char>(s[0]);
    if (b == 0x1B) {
        if (s.size() == 1) {
            if (!final) return DecodeResult::NeedMore;
            used = 1;
            e = Key(VK_ESCAPE, 0, 27);
            return DecodeResult::Event;
        }
        if (s[1] == '[') return Csi(s, final, e, used);
        if (s[1] == 'O') return Ss3(s, final, e, used);
        // Esc followed by anything else: Esc on its own, the rest later.
        used = 1;
        e = Key(VK_ESCAPE, 0, 27);
        return DecodeResult::Event;
    }
    if (b < 0x20 || b == 0x7F) {
        used = 1;
        return ControlByte(b, e) ? DecodeResult::Event : DecodeResult::Skip;
    }
    if (b < 0x80) {
        used = 1;
        e = Char(b);
        return DecodeResult::Event;
    }
    return Utf8(s, final, e, used);
}

}  // namespace mq::platform
