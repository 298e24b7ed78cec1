// Field definitions: sizes, the parts of a definition, labels and the
// reading of inline field lists.
#include "ui/fields.h"

#include <algorithm>
#include <cstring>

#include "core/lists.h"
#include "core/messages.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "data/dictionary.h"
#include "data/formats.h"
#include "lang/evaluator.h"
#include "lang/lexer.h"
#include "lang/variables.h"
#include "ui/geometry.h"

namespace mq::ui {
namespace {

using namespace mq::core;

// Every letter a field may be typed with: the data letters and P (a
// password, shown masked and stored as text).
constexpr std::string_view kFieldLetters = "123456789ABCDFLNTVP";
// Letters whose default variable is a string.
constexpr std::string_view kTextLetters = "ABCDF";

std::uint16_t clamp16(std::uint32_t v) { return static_cast<std::uint16_t>(std::min<std::uint32_t>(v, kNone)); }

// Records a definition that cannot be used, naming it, and returns the code.
// An error a lower layer recorded already keeps its detail and gains the
// definition after it.
Status bad_definition(Status code, StrDesc definition) {
    if (!IsError(code)) return code;
    AreaGuard guard;
    const bool first = (LastStatus() & 0xFFFF) == 0;
    if (first) (void)Raise(mod::Screens, code);
    (void)SetErrorDetail(code, StrConcat(Lit("Field: "), definition), !first);
    return code;
}

// Scans a text outside quotes: calls fn(position) for every byte that is
// not inside a pair of apostrophes or double quotes.
template <typename Fn>
void for_each_unquoted(std::string_view s, Fn fn) {
    char quote = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        fn(i);
    }
}

// The "{row,col}" prefix of an unquoted label: true with the position and
// the rest of the label when the text starts with one.
bool label_prefix(std::string_view text, std::uint16_t& row, std::uint16_t& column, std::string_view& rest) {
    if (text.size() < 5 || text[0] != '{') return false;
    const std::size_t close = text.find('}');
    const std::size_t comma = text.find(',');
    if (close == std::string_view::npos || comma == std::string_view::npos || comma > close) return false;
    const std::string_view r = text.substr(1, comma - 1), c = text.substr(comma + 1, close - comma - 1);
    auto digits = [](std::string_view d) {
        return !d.empty() && d.size() <= 4 && std::all_of(d.begin(), d.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    };
    if (!digits(r) || !digits(c)) return false;
    row = static_cast<std::uint16_t>(std::stoi(std::string(r)));
    column = static_cast<std::uint16_t>(std::stoi(std::string(c)));
    rest = text.substr(close + 1);
    return true;
}

// The reference and operator of a one-part definition ("CODE{}>=").
struct Reference {
    StrDesc operand{};
    std::uint8_t op = lang::op::None;
    bool field = false;
};
Reference read_reference(StrDesc part) {
    Reference r;
    const lang::Token t = lang::NextToken(part, 0);
    if (t.status) return r;
    r.operand = t.operand();
    r.op = t.op;
    r.field = (t.kinds & lang::kind::Field) != 0;
    return r;
}

// The word of message 0080 for a condition label: the comparison operators
// pick items 1-6; without one field 1 is "(From)" and field 2 "(To)  ".
std::string condition_word(std::uint8_t op, std::uint16_t index) {
    int item = 0;
    if (op >= lang::op::Gt && op <= lang::op::Ne)
        item = op - lang::op::Gt + 1;
    else if (op == lang::op::None && index == 1)
        item = 4;
    else if (op == lang::op::None && index == 2)
        item = 5;
    if (item == 0) return {};
    AreaGuard guard;
    return std::string(ListItem(Msg(kConditionWordsMessage), ',', item).view());
}

// The label of a data-file field reference, or false when `part` is none.
bool reference_label(StrDesc part, std::uint16_t index, std::string& label) {
    const Reference r = read_reference(part);
    if (!r.field) return false;
    const data::FieldEntry e = data::DictFieldRef(r.operand);
    if (e.status || e.number == 0) return false;
    label = std::string(data::DictFieldName(e.file, e.number).view());
    const std::string word = condition_word(r.op, index);
    if (!word.empty()) label += " " + word;
    label += ":";
    return true;
}

// A format text "A30": the letter and the decimal width.
Status read_format(StrDesc text, char& type, std::uint32_t& width) {
    const std::string_view s = text.view();
    if (s.empty()) return st::BADINPUTDATA;
    const char letter = (s[0] >= 'a' && s[0] <= 'z') ? static_cast<char>(s[0] - 32) : s[0];
    if (kFieldLetters.find(letter) == std::string_view::npos) return st::BADINPUTDATA;
    const std::string_view digits = s.substr(1);
    if (digits.empty() || digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return st::BADINPUTDATA;
    type = letter;
    width = static_cast<std::uint32_t>(std::stoul(std::string(digits)));
    return width > kNone ? st::DATAOUTBOUND : st::OK;
}

// The letter a V field takes from its variable: A for a string, N for a
// number or integer.
char variable_letter(StrDesc target) {
    const Reference r = read_reference(target);
    if (!r.operand.ok() || r.operand.empty() || r.field) return 'A';
    return lang::VarType(r.operand) == lang::vt::String ? 'A' : 'N';
}

}  // namespace

FieldSizes FieldSizesFor(char type, std::uint32_t width) {
    FieldSizes s;
    std::uint32_t input = width;
    if (type >= '1' && type <= '8' && lang::SysTestBits(lang::sys::COMPAT, kCompatIntegerWidths))
        input = width + static_cast<std::uint32_t>(type - '0') + 1;
    if (input > kNone) {
        s.status = st::DATAOUTBOUND;
        return s;
    }
    s.input = static_cast<std::uint16_t>(input);
    s.storage = type == 'D' ? std::min<std::uint16_t>(s.input, 8) : s.input;
    s.display = s.input;
    return s;
}

std::uint16_t DisplayLimit(std::uint16_t wanted, std::uint16_t column) {
    const ScreenLayout l = LayoutInForce();
    const int room = static_cast<int>(l.columns) - static_cast<int>(l.left) - static_cast<int>(column);
    return static_cast<std::uint16_t>(std::clamp(room, 0, static_cast<int>(wanted)));
}

FieldParts SplitFieldDef(StrDesc definition) {
    FieldParts p;
    if (StrCheck(definition) || definition.empty()) return p;
    p.count = ListCount(definition, ':');
    p.label = ListItem(definition, ':', 1);
    if (p.count >= 2) p.format = ListItem(definition, ':', 2);
    if (p.count >= 3) p.target = ListItem(definition, ':', 3);
    if (p.count >= 4) p.default_value = ListItem(definition, ':', 4);
    if (p.count >= 5) p.assignment = ListItem(definition, ':', 5);
    // /ROW= and /COL= anywhere in part 4; the default ends before the first.
    const std::string_view d = p.default_value.view();
    const std::size_t row = d.find("/ROW="), col = d.find("/COL=");
    auto number_at = [&](std::size_t at) {
        AreaGuard guard;
        return static_cast<std::uint16_t>(StrToInt(StrSub(p.default_value, static_cast<int>(at + 5))));
    };
    if (row != std::string_view::npos) {
        p.has_row = true;
        p.row = number_at(row);
    }
    if (col != std::string_view::npos) {
        p.has_column = true;
        p.column = number_at(col);
    }
    const std::size_t end = std::min(row, col);
    if (end != std::string_view::npos) p.default_value.length = static_cast<std::uint16_t>(end);
    return p;
}

StrDesc NormaliseFieldList(StrDesc list) {
    if (StrCheck(list)) return list;
    std::string s(list.view());
    // Item by item: the commas outside quotes end the items.
    std::vector<std::size_t> ends;
    for_each_unquoted(s, [&](std::size_t i) {
        if (s[i] == ',') ends.push_back(i);
    });
    ends.push_back(s.size());
    std::size_t start = 0;
    for (const std::size_t end : ends) {
        const std::string_view item(s.data() + start, end - start);
        bool colon = false;
        std::vector<std::size_t> semis;
        for_each_unquoted(item, [&](std::size_t i) {
            if (item[i] == ':') colon = true;
            if (item[i] == ';') semis.push_back(start + i);
        });
        if (!colon)
            for (const std::size_t at : semis) s[at] = ':';
        start = end + 1;
    }
    AreaGuard guard;
    return guard.Keep(StrMake(s.data(), static_cast<std::uint16_t>(s.size())));
}

FieldListText SplitFieldList(StrDesc list) {
    FieldListText t;
    if (StrCheck(list)) return t;
    const std::uint16_t at = StrFind(list, Lit(" /"), false);
    if (at == kNone || at >= list.length) {
        t.fields = list;
        t.params = StrMake(list.data + list.length, 0);
        return t;
    }
    t.fields = StrMake(list.data, at);
    t.params = StrSub(list, at + 2);
    return t;
}

LabelText ResolveLabel(StrDesc definition, std::uint16_t index) {
    LabelText out;
    const FieldParts p = SplitFieldDef(definition);
    if (p.count == 0) return out;
    if (reference_label(p.label, index, out.text)) return out;
    AreaGuard guard;
    const std::string unquoted(StrUnquote(StrTrim(p.label)).view());
    std::string_view rest;
    if (label_prefix(unquoted, out.row, out.column, rest)) {
        out.placed = true;
        out.text = std::string(rest);
    } else {
        out.text = unquoted;
    }
    return out;
}

Status ParseFieldDef(StrDesc definition, std::uint16_t index, std::uint16_t row, std::uint16_t column,
                     FieldDef& field, std::string& label) {
    field = FieldDef{};
    field.row = row;
    field.column = column;
    if (const Status c = StrCheck(definition)) return field.status = c;
    AreaGuard guard;
    const FieldParts p = SplitFieldDef(definition);
    label = ResolveLabel(definition, index).text;
    char type = 0;
    std::uint32_t width = 0;
    if (p.count == 0) return field.status = bad_definition(st::BADINPUTDATA, definition);
    if (p.count == 1) {
        // A data-file field: its letter, width, file and number come from
        // the file structure.
        const Reference r = read_reference(p.label);
        const data::FieldEntry e = r.field ? data::DictFieldRef(r.operand) : data::FieldEntry{};
        if (!r.field) return field.status = bad_definition(st::SINTAXERROR, definition);
        if (e.status) return field.status = bad_definition(e.status, definition);
        if (e.number == 0) return field.status = bad_definition(st::SINTAXERROR, definition);
        type = e.type;
        width = e.width;
        field.file = e.file;
        field.file_field = e.number;
        field.attributes |= fattr::FileBound;
    } else if (p.count <= 5) {
        const StrDesc format = lang::EvaluateText(p.format);
        if (const Status c = StrCheck(format)) return field.status = bad_definition(c, definition);
        if (const Status c = read_format(StrTrim(format), type, width))
            return field.status = bad_definition(c, definition);
        if (type == 'V' && !lang::SysTestBits(lang::sys::COMPAT, kCompatKeepV)) type = variable_letter(p.target);
    }
    // More than five parts leave type and width unset: a field of width 0.
    const FieldSizes s = FieldSizesFor(type, width);
    if (s.status) return field.status = bad_definition(s.status, definition);
    field.type = type;
    field.input = s.input;
    field.storage = s.storage;
    field.display = s.display;
    if (p.has_row) field.row = p.row;
    if (p.has_column) field.column = p.column;
    return st::OK;
}

Status ReadFieldList(StrDesc list, std::uint16_t flags, ScreenSource& out) {
    out = ScreenSource{};
    if (const Status c = StrCheck(list)) return c;
    AreaGuard guard;
    const FieldListText parts = SplitFieldList(list);
    out.params = std::string(parts.params.view());
    const StrDesc fields = NormaliseFieldList(parts.fields);
    if (const Status c = StrCheck(fields)) return c;
    const int n = StrTrim(fields).length ? ListCount(fields, ',') : 0;
    if (n > kNone) return Raise(mod::Screens, st::DATAOUTBOUND);

    // The label column: the widest label, at least 1; one row: from 1.
    std::vector<LabelText> labels;
    std::size_t widest = 1;
    for (int i = 1; i <= n; ++i) {
        labels.push_back(ResolveLabel(ListItem(fields, ',', i), static_cast<std::uint16_t>(i)));
        widest = std::max(widest, labels.back().text.size());
    }
    std::uint32_t c = (flags & kRowLayout) ? 1 : widest;
    for (int i = 1; i <= n; ++i) {
        const LabelText& l = labels[static_cast<std::size_t>(i - 1)];
        std::uint16_t row = (flags & kRowLayout) ? 1 : static_cast<std::uint16_t>(i);
        std::uint16_t column = clamp16(c);
        if (l.placed) {
            row = l.row;
            column = clamp16(std::uint32_t{l.column} + l.text.size());
        }
        FieldDef f;
        std::string text;
        const Status s = ParseFieldDef(ListItem(fields, ',', i), static_cast<std::uint16_t>(i), row, column, f, text);
        if (s) return s;
        if (flags & kRowLayout) c += std::uint32_t{f.display} + 1;
        LabelDef label;
        label.text = text;
        if (l.placed) {
            label.row = l.row;
            label.column = l.column;
        } else {
            label.row = f.row;
            label.column = static_cast<std::uint16_t>(f.column > text.size() ? f.column - text.size() : 0);
        }
        out.fields.push_back(f);
        out.labels.push_back(std::move(label));
    }
    out.name = ScreenNameFromLabels(out.labels);
    return st::OK;
}

std::string ScreenNameFromLabels(const std::vector<LabelDef>& labels) {
    std::string name;
    if (labels.empty()) return name;
    const std::size_t m = std::max<std::size_t>(1, 8 / labels.size());
    for (const LabelDef& l : labels) {
        if (name.size() >= 8) break;
        name += l.text.substr(0, std::min(m, 8 - name.size()));
    }
    return name;
}

std::string DefaultFieldVariable(std::uint16_t n, char type) {
    return "_SCRF" + std::to_string(n) + (kTextLetters.find(type) != std::string_view::npos && type ? "$" : "#");
}

}  // namespace mq::ui
