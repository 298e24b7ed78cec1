// Built-in functions: the name list, lookup and the calling convention.
#include "lang/builtins.h"

#include <array>

#include "core/lists.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"

namespace mq::lang {

using namespace mq::core;

namespace {

// Stores the list with NUL separators as environment value 8, once.
void store_function_names() {
    if (!EnvValue(env::FunctionNames).empty()) return;
    AreaGuard guard;
    const StrDesc names = StrTranslate(Lit(kFunctionList), Lit(","), StrMake("\0", 1));
    if (names.ok()) (void)SetEnvValue(env::FunctionNames, names);
}

}  // namespace

std::uint16_t FunctionNumber(StrDesc name) {
    if (StrCheck(name) || name.empty() || name.length > 16) return 0;
    if (StoreExists()) store_function_names();
    char upper[16];
    for (std::uint16_t i = 0; i < name.length; ++i) {
        const char c = name.data[i];
        upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    const std::string_view exact = name.view();
    const std::string_view up(upper, name.length);
    std::uint16_t number = 1;
    std::uint16_t found_upper = 0;
    for (std::size_t b = 0; b <= kFunctionList.size(); ++number) {
        std::size_t e = kFunctionList.find(',', b);
        if (e == std::string_view::npos) e = kFunctionList.size();
        const std::string_view item = kFunctionList.substr(b, e - b);
        if (item == exact) return number;
        if (!found_upper && item == up) found_upper = number;
        b = e + 1;
    }
    return found_upper;
}

Status CallFunction(std::uint16_t number, StrDesc args) {
    (void)args;
    if (number == 0 || number > kFunctionCount) return Raise(mod::ExpExec, st::SINTAXERROR);
    return Raise(mod::ExpExec, st::FEATUREREMOVED);
}

}  // namespace mq::lang
