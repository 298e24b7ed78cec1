// Parameter structures: the name catalogue, the stack of parameter texts,
// prefixes, and reading parameter files.
#include "lang/params.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "core/lists.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"
#include "lang/variables.h"

namespace mq::lang {

using namespace mq::core;

namespace {

StrDesc prefix_list() { return StoreGet(lists::Messages, kPrefixItem); }

// The selected prefix (item _AUX of the prefix list), empty for none.
StrDesc selected_prefix() {
    const std::int16_t aux = SysGet(sys::AUX);
    if (aux <= 0) return Lit("");
    return StrTrim(ListItem(prefix_list(), ',', aux));
}

// The plain name from ParamName: the part after the prefix's full stop.
StrDesc plain_name(StrDesc name) {
    if (selected_prefix().empty()) return name;
    const std::uint16_t dot = StrFindChar(name, 0, '.');
    return dot == kNone ? name : StrSub(name, dot + 1);
}

// The file as named, else below the default folder (environment value 5).
std::filesystem::path resolve(StrDesc file) {
    const std::filesystem::path named(std::string(file.view()));
    std::error_code ec;
    if (std::filesystem::is_regular_file(named, ec)) return named;
    const StrDesc folder = EnvValue(env::DefaultFolder);
    if (folder.empty() || named.is_absolute()) return named;
    return std::filesystem::path(std::string(folder.view())) / named;
}

// Reads the lines of a file joined with separator into `out`; false when it
// cannot be read.
bool read_joined(StrDesc file, char separator, std::string* out) {
    std::ifstream in(resolve(file), std::ios::binary);
    if (!in) return false;
    std::string line;
    std::size_t n = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (n++) out->push_back(separator);
        out->append(line);
        if (out->size() > kNone) break;
    }
    return true;
}

Status load(StrDesc file, char separator, bool empty_when_missing) {
    if (const Status c = StrCheck(file)) return c;
    std::string text;
    if (!read_joined(file, separator, &text)) {
        if (!empty_when_missing) return kNone;
        return ParamPushText(Lit(""));
    }
    if (text.size() > kNone) {
        (void)Raise(mod::DynStrings, st::STRINGTOOLONG);
        return SetErrorDetail(st::STRINGTOOLONG, file);
    }
    return ParamPushText(StrMake(text.data(), static_cast<std::uint16_t>(text.size())));
}

}  // namespace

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
    bool found = core::ParamPush(text, name) == st::OK;
    if (found) value = AreaTop();
    const StrDesc plain = plain_name(name);
    if (!found && plain.length != name.length) {
        found = core::ParamPush(text, plain) == st::OK;
        if (found) value = AreaTop();
    }
    if (!found) {
        if (StrFindChar(plain, 0, '(') != kNone) return Lit("");
        const Status c = Evaluate(StrRemove(plain, Lit("%")));
        if (c == ev::String) {
            value = AreaTop();
        } else if (c == ev::Number) {
            Num n = 0;
            (void)NumFromDesc(AreaTop(), &n);
            value = n == 0 ? Lit("0") : NumToText(n, Precision());
        } else {
            return StrError(c);
        }
    }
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

StrDesc ParamTop() { return StoreCount(kParamStack) ? StoreTop(kParamStack) : Lit(""); }

StrDesc PrefixSave() {
    AreaGuard guard;
    const auto aux = static_cast<std::uint16_t>(SysGet(sys::AUX));
    const char bytes[2] = {static_cast<char>(aux & 0xFF), static_cast<char>(aux >> 8)};
    return guard.Keep(StrConcat(StrMake(bytes, 2), prefix_list()));
}

Status PrefixRestore(StrDesc saved) {
    if (const Status c = StrCheck(saved)) return c;
    if (saved.length < 2) return st::BADINPUTDATA;
    const auto aux = static_cast<std::uint16_t>(saved.at(0) | (saved.at(1) << 8));
    (void)SysSet(sys::AUX, aux);
    AreaGuard guard;
    return StoreSet(lists::Messages, kPrefixItem, StrCopy(StrSub(saved, 2)));
}

Status PrefixSet(std::uint16_t index, StrDesc list) {
    if (const Status c = StrCheck(list)) return c;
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
        std::string first;
        StrDesc title = item;
        const std::filesystem::path folder(std::string(EnvValue(env::DefaultFolder).view()));
        std::ifstream in(folder / std::string(item.view()), std::ios::binary);
        if (in && std::getline(in, first)) {
            if (!first.empty() && first.back() == '\r') first.pop_back();
            if (!first.empty() && first[0] == ';' && first.size() <= kNone)
                title = StrCopy(StrMake(first.data() + 1, static_cast<std::uint16_t>(first.size() - 1)));
        }
        const StrDesc quoted = StrQuote(title);
        result = i == 1 ? quoted : StrConcat(StrConcat(result, Lit(",")), quoted);
        if (!result.ok()) return result;
    }
    return guard.Keep(result);
}

}  // namespace mq::lang
