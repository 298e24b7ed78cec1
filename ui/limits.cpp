// The limits dialogs: marking the fields, and the field list of the limits.
#include "ui/limits.h"

#include <algorithm>
#include <string>

#include "core/lists.h"
#include "core/messages.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "data/dictionary.h"
#include "ui/accept.h"

namespace mq::ui {
namespace {

using namespace mq::core;

// The length is clamped to kNone; LimitFieldsDialog checks its list against the same limit.
StrDesc view(const std::string& s) { return StrMake(s.data(), static_cast<std::uint16_t>(std::min<std::size_t>(s.size(), kNone))); }

// One generated definition: 'NAME WORD:':'Tw':NAME{}OP.
std::string limit_field(StrDesc name, StrDesc word, const data::FieldEntry& f, std::string_view op) {
    // For field QTY, word From, type N and width 8 with ">=" this builds 'QTY From:':'N8':QTY{}>=.
    std::string d = "'";
    d.append(name.view());
    d += ' ';
    d.append(word.view());
    d += ":':'";
    d += f.type;
    d += std::to_string(f.width);
    d += "':";
    d.append(name.view());
    d += "{}";
    d.append(op);
    return d;
}

}  // namespace

Status LimitFieldsSelection(std::uint16_t file, StrDesc& answers) {
    AreaGuard guard;
    answers = Lit("");
    // Only the first kLimitFieldsMax fields of the file are offered.
    const std::uint16_t count = std::min(data::DictFieldCount(file), kLimitFieldsMax);
    if (count == 0) {
        (void)Raise(mod::Screens, st::DATAOUTBOUND);
        // With no fields the error is raised and its detail set, and SetErrorDetail's status is
        // returned.
        return SetErrorDetail(st::DATAOUTBOUND, Lit("no fields to limit"));
    }
    std::string list;
    for (std::uint16_t n = 1; n <= count; ++n) {
        if (n > 1) list += ',';
        list += "'";
        list.append(data::DictFieldName(file, n).view());
        // Each item asks for an L or S mark with a one-character answer.
        list += "(L/S):':'A1'";
    }
    AcceptResult r = Accept(Msg(kLimitSelectionTitle), view(list));
    if (r.status) return r.status;
    // Keep lets the answers outlive the guard for the caller.
    answers = guard.Keep(r.values);
    return StrCheck(answers);
}

StrDesc LimitFieldsDialog(std::uint16_t file, StrDesc answers, std::uint16_t* first) {
    if (first) *first = 0;
    if (const Status c = StrCheck(answers)) return StrError(c);
    AreaGuard guard;
    const StrDesc words = Msg(kLimitWordsMessage);
    const StrDesc from = ListItem(words, ',', 4);
    const StrDesc to = ListItem(words, ',', 5);
    // Only as many fields as there are both answers and offered fields are read.
    const int count = std::min<int>(ListCount(answers, ','), std::min(data::DictFieldCount(file), kLimitFieldsMax));
    std::string list;
    auto add = [&](const std::string& d) {
        if (!list.empty()) list += ',';
        list += d;
    };
    for (int n = 1; n <= count; ++n) {
        // A guard per item frees each field's temporaries before the next one.
        AreaGuard item_guard;
        // The mark is read without case: an operator typing l means L.
        const StrDesc answer = Normalise(ListItem(answers, ',', n));
        char mark = answer.ok() && answer.length ? answer.data[0] : ' ';
        if (mark >= 'a' && mark <= 'z') mark = static_cast<char>(mark - 'a' + 'A');
        // A blank or any other mark leaves that field out.
        if (mark != 'L' && mark != 'S') continue;
        const auto number = static_cast<std::uint16_t>(n);
        const data::FieldEntry f = data::DictField(file, number);
        // A field whose dictionary entry fails is skipped without error.
        if (f.status) continue;
        const StrDesc name = data::DictFieldName(file, number);
        // L gives a from and a to definition using items 4 and 5 of the words message; S gives one
        // equality with an empty word.
        if (mark == 'L') {
            add(limit_field(name, from, f, ">="));
            add(limit_field(name, to, f, "<="));
        } else {
            add(limit_field(name, Lit(""), f, "=="));
        }
        // `first` receives the lowest field number that produced definitions.
        if (first && *first == 0) *first = number;
    }
    // A list longer than a descriptor can hold is refused as too long.
    if (list.size() > kNone) return StrError(Raise(mod::Screens, st::STRINGTOOLONG));
    return guard.Keep(StrCopy(view(list)));
}

}  // namespace mq::ui
