// Transactions: the mode word, the keys of list 10, STRUCT$ items and the
// code-page table.
#include "transfer/transparams.h"

#include <string>

#include "core/lists.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"
#include "lang/variables.h"
#include "transfer/internal/common.h"

namespace mq::transfer {

using namespace mq::core;

namespace {

// Raises SINTAXERROR for the data-file module and returns it with `detail` attached, so each
// ParseStruct failure reports its item in one step.
Status syntax(StrDesc detail) {
    (void)Raise(mod::DataFile, st::SINTAXERROR);
    return SetErrorDetail(st::SINTAXERROR, detail);
}

// Code page 850 bytes and what they become; every other byte stays.
struct CodePair {
    unsigned char from;
    unsigned char to;
};
constexpr auto kCodePairs = std::to_array<CodePair>({
    {0xA7, 0xBA}, {0xA5, 0xD1}, {0xA4, 0xF1}, {0xCD, '='}, {0xF0, '='}, {0xDA, ' '}, {0xD9, ' '},
    {0xC4, ' '},  {0xC3, ' '},  {0xC1, ' '},  {0xC2, ' '}, {0xC0, ' '}, {0xC5, ' '}, {0xBF, ' '},
    {0xB4, ' '},  {0xB3, ' '},  {0xA0, 0xE1}, {0x82, 0xE9}, {0xA1, 0xED}, {0xA2, 0xF3}, {0xA3, 0xFA},
    {0x80, 0xC7},
});
static_assert(kCodePairs.size() == 22);

// Starts from the identity table and then overwrites each listed byte, so only the bytes in
// kCodePairs change. If a `from` byte were listed twice, the later pair would win. Being
// constexpr, the table is built at compile time.
constexpr std::array<unsigned char, 256> build_code_page() {
    std::array<unsigned char, 256> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<unsigned char>(i);
    for (const CodePair& p : kCodePairs) t[p.from] = p.to;
    return t;
}
constexpr std::array<unsigned char, 256> kCodePage = build_code_page();

// The position after the item that starts at `at`: the next comma outside
// quotes and parentheses, or the end.
std::uint16_t item_end(StrDesc text, std::uint16_t at) {
    // Quotes are tracked as the opening character, so commas and brackets inside quotes are
    // skipped. "(" and "{" share one depth counter, and a closer at depth 0 is ignored rather than
    // going negative. An unclosed quote runs to the end. For example, "a(1,2),b" from 0 returns 6.
    char quote = 0;
    int depth = 0;
    for (std::uint16_t i = at; i < text.length; ++i) {
        const char c = text.data[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(' || c == '{') {
            ++depth;
        } else if ((c == ')' || c == '}') && depth > 0) {
            --depth;
        } else if (c == ',' && depth == 0) {
            return i;
        }
    }
    return text.length;
}

// True when the text holds "=" outside quotes.
bool has_assignment(StrDesc text) {
    // Any "=" outside quotes counts, so comparisons such as "a<=b" or "a==b" also mark an
    // assignment.
    char quote = 0;
    for (std::uint16_t i = 0; i < text.length; ++i) {
        const char c = text.data[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '=') {
            return true;
        }
    }
    return false;
}

}  // namespace

StrDesc KeyName(std::uint16_t key) {
    // Key 0 (the target) has no name, so only 1..kCount index the 1-based name list.
    if (key < 1 || key > tkey::kCount) return Lit("");
    return ListItem(Lit(kKeyNames), ',', key);
}

std::uint16_t KeyByName(StrDesc name) {
    // The name is trimmed and compared without case. The first key whose name matches is returned.
    for (std::uint16_t k = 1; k <= tkey::kCount; ++k)
        if (AsciiEqualsNoCase(KeyName(k).view(), StrTrim(name).view())) return k;
    return 0;
}

StrDesc TransParam(std::uint16_t key) { return StoreGet(kParamList, key); }

Status TransParamSet(std::uint16_t key, StrDesc value) {
    // The descriptor is checked before storing, so an invalid value never reaches list 10.
    if (const Status c = StrCheck(value)) return c;
    return StoreSet(kParamList, key, value);
}

void TransParamsClear() { StoreClear(kParamList); }

StrDesc TargetExtension(StrDesc target) {
    if (StrCheck(target)) return Lit("");
    const std::uint16_t slash = StrFindLastAny(target, Lit("/\\"));
    const std::uint16_t dot = StrFindLastChar(target, '.');
    // A dot before the last slash belongs to a folder, not the file. "a/b.csv" gives "csv", while
    // "x.d/file" gives the empty text.
    if (dot == kNone || (slash != kNone && dot < slash)) return Lit("");
    return StrSub(target, dot + 1);
}

StrDesc QualifiedParam(StrDesc text, StrDesc extension, StrDesc name) {
    if (StrCheck(text) || text.empty()) return Lit("");
    // The guard unwinds the area on return, except the value passed to Keep. With extension "CSV"
    // and name "FLDELIM$", "CSV.FLDELIM$" is tried before "FLDELIM$".
    AreaGuard guard;
    if (!extension.empty()) {
        const StrDesc qualified = StrJoin(extension, Lit("."), name);
        if (ParamFind(text, qualified).found) return guard.Keep(ParamValue(text, qualified, 3));
    }
    if (!ParamFind(text, name).found) return Lit("");
    return guard.Keep(ParamValue(text, name, 3));
}

std::uint16_t ModeFromParameters(std::uint16_t mode, StrDesc text, StrDesc extension) {
    // Bit n takes name n+1, so "STREAM" (item 5) sets bit 4, value 16. Bit 15 has no name and is
    // never set here. Only the exact text "1" sets a bit, and bits already set are never cleared.
    for (int bit = 0; bit < kNamedModeBits; ++bit) {
        AreaGuard guard;
        const StrDesc value = QualifiedParam(text, extension, ListItem(Lit(kModeNames), ',', bit + 1));
        if (value.length == 1 && value.data[0] == '1') mode = static_cast<std::uint16_t>(mode | (1u << bit));
    }
    return mode;
}

Status LoadParameters(StrDesc text_view, StrDesc extension_view, bool batch) {
    if (const Status c = StrCheck(text_view)) return c;
    // The texts may be views into the string store, which every key set
    // here moves: they are read from copies.
    const std::string copy(text_view.view()), extension_copy(extension_view.view());
    const StrDesc text = internal::Desc(copy), extension = internal::Desc(extension_copy);
    // Keys that already hold a value are kept, so only empty ones are filled. A failing set
    // returns at once and leaves the keys set before it in place.
    for (std::uint16_t k = 1; k <= tkey::kCount; ++k) {
        if (!TransParam(k).empty()) continue;
        AreaGuard guard;
        StrDesc value = QualifiedParam(text, extension, KeyName(k));
        if (const Status c = StrCheck(value)) return c;
        if (value.empty() && k == tkey::AcBound && !batch) value = Lit(kDefaultBounds);
        if (value.empty()) continue;
        if (const Status c = TransParamSet(k, value)) return c;
    }
    return 0;
}

Status ParseStruct(StrDesc text, std::vector<StructItem>* out) {
    // The vector is emptied first, so a failure leaves only the items parsed before it. A blank
    // text gives no items and status 0. The items are views into `text`.
    out->clear();
    if (const Status c = StrCheck(text)) return c;
    if (StrTrim(text).empty()) return 0;
    std::uint16_t at = 0;
    for (;;) {
        const std::uint16_t end = item_end(text, at);
        StrDesc item = StrTrim(StrSub(text, at, static_cast<std::uint16_t>(end - at)));
        // An item is refused when kMaxStructItems items are already stored, so that count is the
        // largest accepted.
        if (item.empty() || out->size() == kMaxStructItems) return syntax(item.empty() ? text : item);
        StructItem s;
        // A width: 1 to 3 digits and ";" in front.
        const std::uint16_t semi = StrFindChar(item, 0, ';', false);
        // At most three characters may stand before ";". If they are not all digits, the ";" stays
        // part of the item's text. "12;NAME" gives width 12 and text NAME; "0;NAME" is an error.
        if (semi != kNone && semi <= 3) {
            bool digits = semi > 0;
            std::uint16_t width = 0;
            for (std::uint16_t i = 0; i < semi; ++i) {
                const char c = item.data[i];
                digits = digits && c >= '0' && c <= '9';
                width = static_cast<std::uint16_t>(width * 10 + (c - '0'));
            }
            if (digits) {
                if (width == 0) return syntax(item);
                s.width = width;
                item = StrTrim(StrSub(item, semi + 1));
            }
        }
        if (item.empty()) return syntax(text);
        s.text = item;
        s.assignment = has_assignment(item);
        out->push_back(s);
        if (end >= text.length) break;
        at = static_cast<std::uint16_t>(end + 1);
        // A comma as the last character would leave an empty final item.
        if (at >= text.length) return syntax(text);  // a trailing comma: an empty item
    }
    return 0;
}

const std::array<unsigned char, 256>& CodePageTable() { return kCodePage; }

void TranslateCodePage(char* bytes, std::size_t length) {
    // Each byte is replaced through the table in place; the length is not changed.
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(kCodePage[static_cast<unsigned char>(bytes[i])]);
}

Status ParseCommand(StrDesc command, TransCommand* out) {
    *out = TransCommand{};
    if (const Status c = StrCheck(command)) return c;
    AreaGuard guard;
    const StrDesc mode_text = StrTrim(ListItem(command, ',', 1));
    std::int64_t mode = 0;
    // An empty mode item means mode 0. Otherwise the item must evaluate to a number whose integer
    // lies in 0..65535.
    if (!mode_text.empty()) {
        const Status kind = lang::Evaluate(mode_text);
        if (IsFailure(kind)) return kind;
        lang::Num n = 0;
        if (kind != lang::ev::Number || lang::NumFromDesc(AreaTop(), &n) != 0) {
            (void)Raise(mod::DataFile, st::BADINPUTDATA);
            return SetErrorDetail(st::BADINPUTDATA, mode_text);
        }
        mode = lang::NumToInteger(n, lang::Precision());
    }
    if (mode < 0 || mode > 65535) {
        (void)Raise(mod::DataFile, st::BADINPUTDATA);
        return SetErrorDetail(st::BADINPUTDATA, mode_text);
    }
    out->mode = static_cast<std::uint16_t>(mode);
    out->file = StrTrim(ListItem(command, ',', 2));
    out->bounds = StrTrim(ListItem(command, ',', 3));
    // The update expression is the rest after the fifth comma: an
    // assignment list may hold commas of its own.
    StrDesc rest = command;
    // Each ListRest drops one leading item. "3,F,B,,,X=1,Y=2" becomes "X=1,Y=2" after five steps,
    // keeping the commas of the assignments. The loop stops early when the text runs out.
    for (int i = 0; i < 5 && rest.length; ++i) rest = ListRest(rest, ',');
    out->update = StrTrim(rest);
    return 0;
}

}  // namespace mq::transfer
