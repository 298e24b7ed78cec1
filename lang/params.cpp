// Parameter structures: the name catalogue, the stack of parameter texts,
// prefixes, and reading parameter files.
#include "lang/params.h"

#include <string>

#include "core/environ.h"
#include "core/lists.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/streams.h"
#include "core/strstore.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"
#include "lang/variables.h"

namespace mq::lang {

using namespace mq::core;

namespace {

// The comma list of prefixes, kept as item kPrefixItem of the Messages store list; PrefixSave and
// PrefixRestore read and write this same item.
StrDesc prefix_list() { return StoreGet(lists::Messages, kPrefixItem); }

// The selected prefix (item _AUX of the prefix list), empty for none.
StrDesc selected_prefix() {
    // An _AUX of 0 or below selects no prefix; otherwise it is the 1-based item of the prefix
    // list, so _AUX 2 with the list "A, B" selects "B" after trimming.
    const std::int16_t aux = SysGet(sys::AUX);
    if (aux <= 0) return Lit("");
    return StrTrim(ListItem(prefix_list(), ',', aux));
}

// The plain name from ParamName: the part after the prefix's full stop.
StrDesc plain_name(StrDesc name) {
    // Only a selected prefix is stripped: with prefix "A", "A.FD$" becomes "FD$", and a name
    // without a full stop stays whole.
    if (selected_prefix().empty()) return name;
    const std::uint16_t dot = StrFindChar(name, 0, '.');
    return dot == kNone ? name : StrSub(name, dot + 1);
}

// Loads a definition file through the line queue and pushes its lines
// joined with the separator. The name's %NAME% placeholders are replaced
// first; the file is found as named (without case), else in the default
// folder. 65535 when it cannot be read, with nothing pushed.
Status load(StrDesc file, char separator, bool empty_when_missing) {
    if (const Status c = StrCheck(file)) return c;
    AreaGuard guard;
    const StrDesc name = ExpandPlaceholders(file);
    if (const Status c = StrCheck(name)) return c;
    // The queue may already hold lines of other readers, so this file's lines start at index
    // `queued`.
    const std::uint16_t queued = StoreCount(lists::LineQueue);
    const std::uint16_t n = FileLinesLoad(name, 0, 0, lists::LineQueue);
    if (n == kNone) {
        // An unreadable file pushes an empty text only for ParamLoadOrEmpty, so that its caller's
        // later ParamPop has a structure to remove.
        if (!empty_when_missing) return kNone;
        return ParamPushText(Lit(""));
    }
    // Only this file's lines are joined and removed: lines another reader
    // still has in the queue stay where they are.
    std::string text;
    bool too_long = false;
    // Joining stops as soon as the text passes kNone bytes, the most a descriptor length can hold.
    for (std::uint16_t i = 0; i < n && !too_long; ++i) {
        if (i) text.push_back(separator);
        text.append(StoreGet(lists::LineQueue, static_cast<std::uint16_t>(queued + i)).view());
        too_long = text.size() > kNone;
    }
    // Deleting from the last line back keeps the indexes of the lines not yet deleted unchanged.
    for (std::uint16_t i = n; i > 0; --i) (void)StoreDelete(lists::LineQueue, static_cast<std::uint16_t>(queued + i - 1));
    if (too_long) {
        (void)Raise(mod::DynStrings, st::STRINGTOOLONG);
        return SetErrorDetail(st::STRINGTOOLONG, name);
    }
    const StrDesc joined = StrCopy(StrMake(text.data(), static_cast<std::uint16_t>(text.size())));
    if (const Status c = StrCheck(joined)) return c;
    return ParamPushText(joined);
}

// The first line of a file (after placeholders; a name without folder in
// the default folder), or the error descriptor 164.
StrDesc first_line(StrDesc item) {
    AreaGuard guard;
    StrDesc name = ExpandPlaceholders(item);
    if (StrCheck(name)) return name;
    // A bare name is looked for in the default folder only; a name with a folder is opened as
    // given.
    if (!PathHasFolder(name)) name = PathJoin(AppFolder(folder::Default), name);
    if (StrCheck(name)) return name;
    const std::uint16_t slot = StreamOpen(name, oflag::NoUpdate + oflag::Silent + oflag::Definition);
    // Bad input data is reported as itself; any other open failure becomes file not found.
    if (StreamFailed(slot)) return StrError(slot == st::BADINPUTDATA ? slot : st::FILE_NOT_FOUND);
    const StrDesc line = StreamReadLine(slot);
    (void)StreamClose(slot);
    return guard.Keep(line);
}

}  // namespace

// The bands run from the highest base down, so the first base not above `number` is its band: 93
// falls in band 90 as item 3, ACBOUND$. A number equal to a base (n 0) or past its list (155 is n
// 55 of 16) gives the empty text.
StrDesc ParamName(std::uint16_t number) {
    for (const ParamBand& band : kParamBands) {
        if (number < band.base) continue;
        const int n = number - band.base;
        if (n == 0) return Lit("");
        const StrDesc names = Lit(band.names);
        if (n > ListCount(names, ',')) return Lit("");
        const StrDesc name = ListItem(names, ',', n);
        const StrDesc prefix = selected_prefix();
        if (prefix.empty()) return name;
        AreaGuard guard;
        return guard.Keep(StrJoin(prefix, Lit("."), name));
    }
    return Lit("");
}

StrDesc ParamGetByName(StrDesc name) {
    if (StrCheck(name)) return name;
    if (name.empty()) return Lit("");
    AreaGuard guard;
    return guard.Keep(ParamValue(ParamTop(), name, 3));
}

StrDesc ParamGet(std::uint16_t number) {
    AreaGuard guard;
    return guard.Keep(ParamGetByName(ParamName(number)));
}

StrDesc ScreenParam(std::uint16_t number, std::uint16_t item, StrDesc text) {
    if (StrCheck(text)) return text;
    AreaGuard guard;
    const StrDesc name = ParamName(number);
    if (name.empty()) return Lit("");
    StrDesc value{};
    // When the name is found, ParamPush leaves its value on top of the area, which is why AreaTop
    // is read right after.
    bool found = core::ParamPush(text, name) == st::OK;
    if (found) value = AreaTop();
    const StrDesc plain = plain_name(name);
    // The plain name differs in length only when a prefix was stripped, so the second lookup
    // happens only under a prefix.
    if (!found && plain.length != name.length) {
        found = core::ParamPush(text, plain) == st::OK;
        if (found) value = AreaTop();
    }
    if (!found) {
        // Indexed names such as IK$(1) are never read as variables.
        if (StrFindChar(plain, 0, '(') != kNone) return Lit("");
        const Status c = Evaluate(StrRemove(plain, Lit("%")));
        if (c == ev::String) {
            value = AreaTop();
        } else if (c == ev::Number) {
            Num n = 0;
            (void)NumFromDesc(AreaTop(), &n);
            // NumToText gives the empty text for zero, so zero is written out as "0" here.
            value = n == 0 ? Lit("0") : NumToText(n, Precision());
        } else {
            return StrError(c);
        }
    }
    // Items 0 and 65535 both return the whole value.
    if (item != 0 && item != kNone) value = ListItem(value, ',', item);
    return guard.Keep(value);
}

Status ParamLoad(StrDesc file, char separator) { return load(file, separator, false); }

Status ParamLoadOrEmpty(StrDesc file, char separator) { return load(file, separator, true); }

Status ParamPushText(StrDesc text) {
    if (const Status c = StrCheck(text)) return c;
    return StorePush(kParamStack, text);
}

void ParamPop() { (void)StorePop(kParamStack); }

// With no structure loaded the empty text is used, so every lookup finds nothing.
StrDesc ParamTop() { return StoreCount(kParamStack) ? StoreTop(kParamStack) : Lit(""); }

StrDesc PrefixSave() {
    AreaGuard guard;
    const auto aux = static_cast<std::uint16_t>(SysGet(sys::AUX));
    // _AUX is stored low byte first: 258 becomes the bytes 2 and 1, followed by the prefix list.
    const char bytes[2] = {static_cast<char>(aux & 0xFF), static_cast<char>(aux >> 8)};
    return guard.Keep(StrConcat(StrMake(bytes, 2), prefix_list()));
}

Status PrefixRestore(StrDesc saved) {
    if (const Status c = StrCheck(saved)) return c;
    if (saved.length < 2) return st::BADINPUTDATA;
    // The first two bytes are read back in the same low-first order that PrefixSave wrote them.
    const auto aux = static_cast<std::uint16_t>(saved.at(0) | (saved.at(1) << 8));
    (void)SysSet(sys::AUX, aux);
    AreaGuard guard;
    return StoreSet(lists::Messages, kPrefixItem, StrCopy(StrSub(saved, 2)));
}

Status PrefixSet(std::uint16_t index, StrDesc list) {
    if (const Status c = StrCheck(list)) return c;
    // An index of 65535 leaves _AUX as it is, and an empty list leaves the prefix list unchanged.
    if (index != kNone) (void)SysSet(sys::AUX, index);
    if (!list.empty()) return StoreSet(lists::Messages, kPrefixItem, list);
    return st::OK;
}

StrDesc FileTitles(StrDesc list) {
    if (StrCheck(list)) return list;
    AreaGuard guard;
    StrDesc result = Lit("");
    const int count = ListCount(list, ',');
    for (int i = 1; i <= count; ++i) {
        const StrDesc item = StrTrim(ListItem(list, ',', i));
        StrDesc title = item;
        const StrDesc first = first_line(item);
        // A file that cannot be opened, or whose first line does not start with ";", keeps the
        // list item itself as its title.
        if (first.ok() && !first.empty() && first.at(0) == ';') title = StrSub(first, 1);
        const StrDesc quoted = StrQuote(title);
        result = i == 1 ? quoted : StrConcat(StrConcat(result, Lit(",")), quoted);
        // The first error descriptor met is returned at once, with the titles built so far
        // dropped.
        if (!result.ok()) return result;
    }
    return guard.Keep(result);
}

}  // namespace mq::lang
