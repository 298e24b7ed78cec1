// The headless driver: key files and screen dumps.
#include "shell/keyfile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/status.h"
#include "core/strstore.h"
#include "platform/headless/headless.h"
#include "platform/text.h"
#include "platform/win/consts.h"
#include "platform/win/queue.h"

namespace mq::shell {
namespace {

namespace pf = mq::platform;
using namespace mq::core;

// One row of the table that maps a key file's key names to virtual-key codes.
struct NamedKey {
    std::string_view name;
    unsigned vk;
};
// Names are matched exactly, with case, so Enter is a key but enter is typed as text.
constexpr auto kNamedKeys = std::to_array<NamedKey>({
    {"Enter", pf::VK_RETURN}, {"Tab", pf::VK_TAB},      {"Esc", pf::VK_ESCAPE},  {"Backspace", pf::VK_BACK},
    {"Space", pf::VK_SPACE},  {"Ins", pf::VK_INSERT},   {"Del", pf::VK_DELETE},  {"Home", pf::VK_HOME},
    {"End", pf::VK_END},      {"PgUp", pf::VK_PRIOR},   {"PgDn", pf::VK_NEXT},   {"Up", pf::VK_UP},
    {"Down", pf::VK_DOWN},    {"Left", pf::VK_LEFT},    {"Right", pf::VK_RIGHT},
});
static_assert(kNamedKeys.size() == 15);

struct Modifier {
    std::string_view prefix;
    unsigned bit;
};
// Prefixes are matched with case and may come in any order or be repeated; each sets its bit.
constexpr auto kModifiers = std::to_array<Modifier>({
    {"Shift+", pf::kModShift},
    {"Ctrl+", pf::kModCtrl},
    {"Alt+", pf::kModAlt},
});
static_assert(kModifiers.size() == 3);

// The key of a name: a named key, F1-F12, or (with a modifier) one letter
// or digit.
bool key_of(std::string_view name, bool modified, unsigned& vk) {
    for (const NamedKey& k : kNamedKeys)
        if (k.name == name) {
            vk = k.vk;
            return true;
        }
    // F followed by one or two digits. VK_F1 to VK_F12 are consecutive codes, so F10 gives VK_F1 +
    // 9; F0, F13 and F1x are refused.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int n = 0;
        for (const char c : name.substr(1)) {
            if (c < '0' || c > '9') return false;
            n = n * 10 + (c - '0');
        }
        if (n < 1 || n > 12) return false;
        vk = pf::VK_F1 + static_cast<unsigned>(n - 1);
        return true;
    }
    // A single letter or digit is a key only with a modifier; without one, ParseKeyFile types it
    // as text. Lower-case letters map to the upper-case code, since virtual-key codes for letters
    // are the upper-case ASCII values.
    if (modified && name.size() == 1) {
        const char c = name[0];
        if (c >= 'a' && c <= 'z') vk = static_cast<unsigned>(c - 32);
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) vk = static_cast<unsigned>(c);
        else return false;
        return true;
    }
    return false;
}

// "ROW,COL" counted from 1.
bool cell_of(std::string_view s, int& row, int& col) {
    const std::size_t comma = s.find(',');
    if (comma == std::string_view::npos) return false;
    auto number = [](std::string_view d, int& out) {
        while (!d.empty() && d.front() == ' ') d.remove_prefix(1);
        while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
        // Each number is trimmed of blanks, may have 1 to 4 digits and must be at least 1.
        if (d.empty() || d.size() > 4) return false;
        out = 0;
        for (const char c : d) {
            if (c < '0' || c > '9') return false;
            out = out * 10 + (c - '0');
        }
        return out >= 1;
    };
    if (!number(s.substr(0, comma), row) || !number(s.substr(comma + 1), col)) return false;
    // For example, "3, 10" gives row 2 and col 9, counted from 0.
    --row;
    --col;
    return true;
}

// Text typed from a key file: UTF-8 becomes the runtime's code page.
std::string typed(std::string_view s) {
    // Pure ASCII passes unchanged; one byte with the high bit set makes the whole line be read as
    // UTF-8 and converted.
    const bool multibyte = std::any_of(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; });
    return multibyte ? pf::Utf8ToCp1252(s) : std::string(s);
}

// --- The driver's state --------------------------------------------------------------

struct Driver {
    bool keys_given = false, dump_given = false;
    // The paths are made absolute when the options are read, so a later change of the current
    // folder does not move them.
    std::string keys, dump;  // absolute paths
    std::vector<KeyItem> items;
    // The index of the first item not yet handed to the headless backend.
    std::size_t next = 0;
    // This numbers the dumps in the dump file's headers.
    int dumps = 0;
    // This makes the final dump ("end of input" or "exit") happen once.
    bool exit_dumped = false;
    // True only after DriverStart installed refill, which DriverFinish then removes.
    bool started = false;
};
Driver g_driver;

std::string absolute(const char* path) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    // When the path cannot be made absolute, it is kept as given.
    return ec ? std::string(path) : p.string();
}

void write_dump(const std::string& label) {
    if (!g_driver.dump_given || g_driver.dump.empty()) return;
    std::ofstream out(g_driver.dump, std::ios::binary | std::ios::app);
    if (!out) return;
    ++g_driver.dumps;
    out << "----- screen " << g_driver.dumps << " (" << label << ") -----\n" << pf::ScreenDump();
}

void push(const KeyItem& item) {
    switch (item.kind) {
        case KeyItem::Kind::Text: pf::ScriptText(item.text); break;
        case KeyItem::Kind::Key: pf::ScriptKey(item.vk, item.mods); break;
        case KeyItem::Kind::Click: pf::ScriptClick(item.col, item.row, item.button, item.double_click); break;
        // A dump is handled in refill and sends no input.
        case KeyItem::Kind::Dump: break;
    }
}

// The headless backend's input source: the next items of the key file. A
// dump is written when it is reached, which is when the input before it
// has been handled and the program waits for more.
bool refill() {
    // At most one input item is pushed per call; dump items just in front of it are written first.
    while (g_driver.next < g_driver.items.size()) {
        const KeyItem& item = g_driver.items[g_driver.next];
        if (item.kind == KeyItem::Kind::Dump) {
            // Not yet: the keys before it are still being handled.
            if (pf::QueuedMessageCount() != 0) return false;
            ++g_driver.next;
            write_dump("key file line " + std::to_string(item.line));
            continue;
        }
        ++g_driver.next;
        // The index moves past the item before it is pushed, so a nested refill does not push it
        // again.
        push(item);
        return true;
    }
    // The end-of-input dump waits, like any dump, until the queue is empty.
    if (!g_driver.exit_dumped && pf::QueuedMessageCount() == 0) {
        g_driver.exit_dumped = true;
        write_dump("end of input");
    }
    return false;
}

Status fail(Status code, const std::string& detail) {
    (void)Raise(mod::Streams, code);
    // The detail is cut to 1024 bytes so its length fits the descriptor's 16-bit length.
    return SetErrorDetail(code, StrMake(detail.data(), static_cast<std::uint16_t>(std::min<std::size_t>(detail.size(), 1024))));
}

}  // namespace

Status ParseKeyFile(std::string_view text, std::vector<KeyItem>& items, std::string& error) {
    items.clear();
    int number = 0;
    std::size_t start = 0;
    // The <= bound lets the last line be read even without a final line end. The breaks below end
    // the loop at the text's end, including an empty text, which gives no items.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // The count goes up for every line, skipped ones included, so errors and dump labels name
        // the file's own line numbers.
        ++number;
        // A CR before the line end is dropped, so files with CR LF lines read the same.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') {
            if (end == text.size()) break;
            continue;
        }
        KeyItem item;
        item.line = number;
        auto bad = [&](const char* why) {
            error = "line " + std::to_string(number) + ": " + why + ": " + std::string(line.substr(0, 80));
            return st::BADINPUTDATA;
        };
        // A line in double quotes is typed literally, without the quotes: "dump" or "Enter" in
        // quotes types that word, and "" types nothing; only its text is set.
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
            item.text = typed(line.substr(1, line.size() - 2));
        } else if (line == "dump") {
            item.kind = KeyItem::Kind::Dump;
        } else if (line.starts_with("click ") || line.starts_with("rclick ") || line.starts_with("dclick ")) {
            item.kind = KeyItem::Kind::Click;
            // rclick uses button 3; click and dclick use button 1, and dclick adds the
            // double-click flag.
            item.button = line[0] == 'r' ? 3 : 1;
            item.double_click = line[0] == 'd';
            // The cell is whatever follows the first blank, for example click 3,10.
            if (!cell_of(line.substr(line.find(' ') + 1), item.row, item.col)) return bad("a click needs ROW,COL");
        } else {
            std::string_view rest = line;
            unsigned mods = 0;
            // Passes repeat until no prefix matched, so Ctrl+Shift+F5 and Shift+Ctrl+F5 give the
            // same bits.
            for (bool more = true; more;) {
                more = false;
                for (const Modifier& m : kModifiers)
                    if (rest.starts_with(m.prefix)) {
                        mods |= m.bit;
                        rest.remove_prefix(m.prefix.size());
                        more = true;
                    }
            }
            unsigned vk = 0;
            if (key_of(rest, mods != 0, vk)) {
                item.kind = KeyItem::Kind::Key;
                item.vk = vk;
                item.mods = mods;
            } else if (mods) {
                return bad("no such key");
            } else {
                // A line that is neither a key nor a command is typed as it stands, for example
                // hello.
                item.text = typed(line);
            }
        }
        items.push_back(std::move(item));
        if (end == text.size()) break;
    }
    return st::OK;
}

// The driver's state is reset first, so each call starts from nothing.
int TakeDriverOptions(int argc, char** argv) {
    g_driver = Driver{};
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool keys = a && std::strcmp(a, "--keys") == 0;
        const bool dump = a && std::strcmp(a, "--screen-dump") == 0;
        // Other arguments are moved down in place, so the program sees argv without the driver's
        // options.
        if (!keys && !dump) {
            argv[out++] = argv[i];
            continue;
        }
        (keys ? g_driver.keys_given : g_driver.dump_given) = true;
        // An option given last, with no file after it, is marked as given with an empty path,
        // which DriverStart reports.
        if (i + 1 < argc && argv[i + 1]) (keys ? g_driver.keys : g_driver.dump) = absolute(argv[++i]);
    }
    // The compacted list is ended with a null pointer, like argv itself, and out is the new argc.
    if (out < argc) argv[out] = nullptr;
    return out;
}

bool DriverWanted() { return g_driver.keys_given || g_driver.dump_given; }

Status DriverStart() {
    if (!DriverWanted()) return st::OK;
    if (g_driver.keys_given && g_driver.keys.empty()) return fail(st::BADCOMMANDLINE, "--keys needs a file");
    if (g_driver.dump_given && g_driver.dump.empty()) return fail(st::BADCOMMANDLINE, "--screen-dump needs a file");
    if (g_driver.keys_given) {
        std::ifstream in(g_driver.keys, std::ios::binary);
        if (!in) return fail(st::FILE_NOT_FOUND, g_driver.keys);
        std::ostringstream text;
        text << in.rdbuf();
        std::string error;
        // The error names the key file and then the parser's line and reason.
        if (const Status s = ParseKeyFile(text.str(), g_driver.items, error)) return fail(s, g_driver.keys + ", " + error);
    }
    if (g_driver.dump_given) {
        // A dump file that cannot be written is said at once, not after the run.
        std::ofstream probe(g_driver.dump, std::ios::binary | std::ios::app);
        if (!probe) return fail(st::FILE_IO, "cannot write the screen dump " + g_driver.dump);
    }
    g_driver.started = true;
    // From here on, the headless backend takes its input from refill.
    pf::Headless().SetRefill(refill);
    return st::OK;
}

void DriverFinish() {
    // The exit dump is written only when the end-of-input dump never happened.
    if (g_driver.started && !g_driver.exit_dumped) {
        g_driver.exit_dumped = true;
        write_dump("exit");
    }
    if (g_driver.started) pf::Headless().SetRefill(nullptr);
    // Resetting the driver state lets TakeDriverOptions and DriverStart run again in the same
    // process.
    g_driver = Driver{};
}

}  // namespace mq::shell
