// Print documents: loading with directives, and reading lines.
#include "output/printdoc.h"

#include <algorithm>

#include "core/environ.h"
#include "core/lists.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "lang/evaluator.h"
#include "lang/variables.h"
#include "output/outfile.h"

namespace mq::output {
namespace {

using core::AreaGuard;
using core::Lit;
namespace st = core::st;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Strips blanks and tabs from both ends; an all-blank text becomes empty.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// The number of a row or column field: blanks count as nothing, the first
// other character that is not a digit ends it.
int field_number(std::string_view s) {
    int n = 0;
    for (const char c : s) {
        if (c == ' ') continue;
        if (!is_digit(c)) break;
        n = std::min(n * 10 + (c - '0'), 9999);
    }
    return n;
}

bool is_marker(char c) { return c == kFieldMarker || c == kRelativeMarker || c == kDetailMarker; }

// True when the text at `at` names a line option followed by "=" or ":".
bool option_name_at(std::string_view s, std::size_t at) {
    while (at < s.size() && s[at] == ' ') ++at;
    for (const std::string_view name : kLineOptions) {
        // At least one character must follow the name, for the "=" or ":" checked below; a name
        // that ends the text never matches.
        if (s.size() - at <= name.size()) continue;
        if (!core::AsciiEqualsNoCase(s.substr(at, name.size()), name)) continue;
        const char next = s[at + name.size()];
        if (next == '=' || next == ':') return true;
    }
    return false;
}

// Where the options start in the text after a marker: the first " /"
// outside quotes that is followed by a line option, so that " / " in an
// expression (a division) stays part of it. npos when there are none.
std::size_t option_split(std::string_view s) {
    // An opening quote with no closing partner hides everything after it, so such a text has no
    // options.
    char quote = 0;
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        // The returned index is the blank before "/", so the caller skips the whole separator from
        // there.
        if (c == ' ' && s[i + 1] == '/' && option_name_at(s, i + 2)) return i;
    }
    return std::string_view::npos;
}

// Lines of a text: CR LF, LF or CR end a line; a line holding only the
// end-of-file byte 26 is dropped; a last line without an end is kept.
std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // Empty text gives no lines, and a final line end does not add an empty last line.
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (line != "\x1A") out.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
        // CR LF counts as one line end; LF followed by CR counts as two, giving an empty line
        // between them.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return out;
}

// The directive word at column 6 (":INCLUDE", ":DYNAMIC_LINE"), or empty.
std::string_view directive_of(std::string_view line, std::string_view& argument) {
    // Lines too short to reach column 6, or without ":" there, are plain lines. The word is
    // matched without case, and the returned view is the directive constant itself, so the caller
    // can compare it with kDynamicDirective directly.
    if (line.size() <= kTemplateStart || line[kTemplateStart] != ':') return {};
    const std::string_view rest = line.substr(kTemplateStart);
    const std::size_t blank = rest.find_first_of(" \t");
    const std::string_view word = rest.substr(0, blank);
    for (const std::string_view d : {kIncludeDirective, kDynamicDirective}) {
        if (core::AsciiEqualsNoCase(word, d)) {
            // A directive with no blank after its word has an empty argument, which the evaluator
            // treats as an empty expression.
            argument = blank == std::string_view::npos ? std::string_view() : trim(rest.substr(blank));
            return d;
        }
    }
    return {};
}

// The value of a directive's expression as text. 0, or the failure (a
// warning of 122 and above ends the load too; an empty expression is "").
Status directive_value(std::string_view expression, std::string& out) {
    // The guard frees what the evaluator left on the string area once the text has been copied
    // out.
    AreaGuard guard;
    const Status c = lang::Evaluate(Lit(expression));
    if (c == lang::ev::String) {
        out = std::string(core::AreaTop().view());
        return st::OK;
    }
    if (c == lang::ev::Number) {
        lang::Num n = 0;
        // A number that cannot be read back leaves `out` as the caller passed it.
        if (lang::NumFromDesc(core::AreaTop(), &n) == st::OK)
            out = std::string(lang::NumToText(n, lang::Precision()).view());
        return st::OK;
    }
    return c == st::NULL_EXPRESSION ? st::OK : c;
}

struct Loader {
    DocReadFn reader;
    int depth = 0;

    Status push(std::string_view line) {
        // A line longer than core::kNone is refused before it reaches the store.
        if (line.size() > core::kNone) return core::Raise(core::mod::Devices, st::STRINGTOOLONG);
        return core::StorePush(kDocumentList, Lit(line));
    }

    Status load(std::string_view text) {
        for (const std::string_view line : text_lines(text)) {
            std::string_view argument;
            const std::string_view directive = directive_of(line, argument);
            if (directive.empty()) {
                if (const Status c = push(line)) return c;
                continue;
            }
            std::string value;
            if (const Status c = directive_value(argument, value)) return c;
            if (directive == kDynamicDirective) {
                // Each line of the value becomes its own stored line with kDynamicPrefix before
                // it; an empty value adds no lines.
                for (const std::string_view piece : text_lines(value)) {
                    std::string added(kDynamicPrefix);
                    added += piece;
                    if (const Status c = push(added)) return c;
                }
                continue;
            }
            // The depth is checked before the file is read, so a file that includes itself fails
            // here instead of recursing without end.
            if (depth >= kMaxIncludeDepth) {
                const std::string detail =
                    value + ": included files nested deeper than " + std::to_string(kMaxIncludeDepth);
                return DeviceFail(st::LOOP_FAILURE, detail);
            }
            std::string included;
            AreaGuard guard;
            if (const Status c = reader(Lit(value), included)) return c;
            // The depth is restored before the result is checked, so a failure deep in a nest
            // leaves the count balanced.
            ++depth;
            const Status c = load(included);
            --depth;
            if (c) return c;
        }
        return st::OK;
    }
};

}  // namespace

std::vector<std::string_view> TemplateSections(std::string_view text) {
    std::vector<std::string_view> out;
    // Empty text has no sections. Otherwise n separators give n + 1 sections, and a trailing
    // separator gives a final empty one.
    if (text.empty()) return out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find(kSectionSeparator, start);
        out.push_back(text.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return out;
}

std::vector<std::string> ExpressionItems(std::string_view list) {
    std::vector<std::string> out;
    // A list that is only blanks gives no items, while "a,,b" keeps the empty middle item.
    if (trim(list).empty()) return out;
    char quote = 0;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= list.size(); ++i) {
        // A comma is assumed past the end, so the last item is flushed there even inside an
        // unclosed quote or parenthesis.
        const char c = i < list.size() ? list[i] : ',';
        if (quote) {
            if (c == quote) quote = 0;
            if (i < list.size()) continue;
        } else if (c == '\'' || c == '"') {
            quote = c;
            continue;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth > 0) --depth;
        }
        // Commas inside quotes or parentheses do not split; a stray ")" never drives the depth
        // below 0.
        if (c == ',' && (depth == 0 || i == list.size())) {
            out.emplace_back(trim(list.substr(start, i - start)));
            start = i + 1;
        }
    }
    return out;
}

DocLine DocLineParse(std::string_view line) {
    DocLine l;
    // The row comes from the first kRowWidth characters, the column from the kColumnWidth after
    // them; a missing or zero column becomes 1.
    l.row = field_number(line.substr(0, std::min(line.size(), kRowWidth)));
    if (line.size() > kRowWidth) l.column = field_number(line.substr(kRowWidth, kColumnWidth));
    if (l.column < 1) l.column = 1;
    const std::string_view rest = line.size() > kTemplateStart ? line.substr(kTemplateStart) : std::string_view();
    std::size_t marker = std::string_view::npos;
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (is_marker(rest[i])) {
            marker = i;
            break;
        }
    std::string_view templ = marker == std::string_view::npos ? rest : rest.substr(0, marker);
    // Only row 0 lines can carry a condition, the text before the first kConditionSeparator of the
    // template.
    if (l.row == 0) {
        const std::size_t tab = templ.find(kConditionSeparator);
        if (tab != std::string_view::npos) {
            l.condition = std::string(trim(templ.substr(0, tab)));
            templ.remove_prefix(tab + 1);
        }
    }
    l.text = std::string(templ);
    // A line without a marker keeps its text but gets no expressions, options or sections.
    if (marker == std::string_view::npos) return l;

    const char m = rest[marker];
    l.kind = m == kFieldMarker ? LineKind::Field : m == kRelativeMarker ? LineKind::Relative : LineKind::Detail;
    std::size_t after = marker + 1;
    // A doubled marker, such as the field marker written twice, marks the end of a page.
    if (after < rest.size() && rest[after] == m) {
        l.page_end = true;
        ++after;
    }
    const std::string_view tail = rest.substr(after);
    const std::size_t split = option_split(tail);
    l.expressions = ExpressionItems(tail.substr(0, split));
    if (split != std::string_view::npos) l.options = std::string(trim(tail.substr(split + kOptionSeparator.size())));
    // Sections are read from the template after any condition is cut off, each into its own
    // picture.
    for (const std::string_view s : TemplateSections(l.text)) l.sections.push_back(PictureRead(s));
    return l;
}

std::string DocOption(const DocLine& line, std::string_view name) {
    if (line.options.empty()) return {};
    AreaGuard guard;
    return std::string(core::ParamValue(Lit(line.options), Lit(name), 1).view());
}

bool DocContinue(const DocLine& line, int& below_row, int& back) {
    // With no options, or no CONTINUE option, `below_row` and `back` are left untouched.
    if (line.options.empty()) return false;
    AreaGuard guard;
    const core::Span s = core::ParamFind(Lit(line.options), Lit(lineopt::Continue));
    if (!s.found) return false;
    // The value ends at a colon: take the colon and the number after it too.
    std::string_view v = std::string_view(line.options).substr(s.offset);
    std::size_t end = s.length;
    // The span is widened past the colon over digits, "-" and blanks, so for "12:3" both numbers
    // are taken.
    if (end < v.size() && v[end] == ':') {
        ++end;
        while (end < v.size() && (is_digit(v[end]) || v[end] == '-' || v[end] == ' ')) ++end;
    }
    v = trim(v.substr(0, end));
    if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front())
        v = trim(v.substr(1, v.size() - 2));
    const std::size_t colon = v.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view a = trim(v.substr(0, colon)), b = trim(v.substr(colon + 1));
    // Each side must be 1 to 4 digits, so a "-" taken above fails here and std::stoi cannot
    // overflow. "12:3" gives below_row 12 and back 3.
    if (a.empty() || b.empty() || a.find_first_not_of("0123456789") != std::string_view::npos ||
        b.find_first_not_of("0123456789") != std::string_view::npos || a.size() > 4 || b.size() > 4)
        return false;
    below_row = std::stoi(std::string(a));
    back = std::stoi(std::string(b));
    return true;
}

Status DocReadFile(StrDesc name, std::string& text) {
    if (const Status c = core::StrCheck(name)) return c;
    AreaGuard guard;
    const StrDesc expanded = core::ExpandPlaceholders(name);
    if (const Status c = core::StrCheck(expanded)) return c;
    std::vector<std::string> tries = {std::string(expanded.view())};
    // A name without extension is tried as given first, then with kDocumentExtension added.
    if (core::PathPart(expanded, core::part::Extension).empty())
        tries.push_back(std::string(expanded.view()) + "." + std::string(kDocumentExtension));
    for (const std::string& t : tries) {
        std::vector<std::string> places = {t};
        // A name without a folder is tried as given, then in the default folder; the first file
        // that exists and reads whole wins.
        if (!core::PathHasFolder(Lit(t)))
            places.emplace_back(core::PathJoin(core::EnvValue(core::env::DefaultFolder), Lit(t)).view());
        for (const std::string& p : places) {
            if (p.empty() || !core::PathExists(Lit(p))) continue;
            const std::string path(core::PathLocate(Lit(p)).view());
            if (ReadWholeFile(path, text)) return st::OK;
        }
    }
    // The failure reports the name as the caller gave it, not its expanded form.
    return DeviceFail(st::FILE_NOT_FOUND, name.view());
}

Status DocLoadText(std::string_view text, DocReadFn reader) {
    // The store count is taken first so a failed load can drop every line it pushed, nested
    // includes too, leaving the list as it was.
    const std::uint16_t before = core::StoreCount(kDocumentList);
    Loader loader{reader ? reader : DocReadFile};
    const Status c = loader.load(text);
    if (c) core::StoreTruncate(kDocumentList, before);
    return c;
}

Status DocLoad(StrDesc name, DocReadFn reader) {
    // The same reader serves the top document and every file it includes.
    if (!reader) reader = DocReadFile;
    std::string text;
    if (const Status c = reader(name, text)) return c;
    return DocLoadText(text, reader);
}

std::vector<DocLine> DocLines() {
    std::vector<DocLine> out;
    const std::uint16_t n = core::StoreCount(kDocumentList);
    out.reserve(n);
    // Each stored line is parsed again on every call, pictures included, so the separators of the
    // current locale apply.
    for (std::uint16_t i = 0; i < n; ++i) out.push_back(DocLineParse(core::StoreGet(kDocumentList, i).view()));
    return out;
}

}  // namespace mq::output
