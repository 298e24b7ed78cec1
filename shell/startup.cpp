// Program start-up and exit: core creation, environment values, exit sequence.
#include "shell/startup.h"

#include <cstdio>
#include <string>

#include "core/messages.h"
#include "core/runtime.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "data/lang_services.h"
#include "db/connection.h"
#include "lang/macros.h"
#include "lang/variables.h"
#include "shell/options.h"

namespace mq::shell {
namespace {

using namespace mq::core;

// Environment value 0: the number and date locale texts read by the field
// formats, message 0019 and message 0117 each followed by a separator, then
// a blank.
Status set_locale_texts() {
    AreaGuard guard;
    const char sep_char = env::kLocaleSeparator;
    const StrDesc sep = StrMake(&sep_char, 1);
    StrDesc text = StrConcat(StrConcat(Msg(19), sep), StrConcat(Msg(117), sep));
    text = StrConcat(text, Lit(" "));
    if (const Status c = StrCheck(text)) return c;
    return SetEnvValue(env::Locale, text);
}

// The options as one text: the words after the program name joined by
// blanks, with words that hold blanks quoted again so that the line reads as
// it was typed. The program's own path is left out: its slashes would read
// as option starts.
std::string join_command_line(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i] ? argv[i] : "";
        if (i > 1) line += ' ';
        const bool quote = word.find(' ') != std::string::npos && word.find('\'') == std::string::npos &&
                           word.find('"') == std::string::npos;
        line += quote ? "\"" + word + "\"" : word;
    }
    return line;
}

// Environment value 1: the normalised command line.
Status store_command_line(const std::string& line) {
    AreaGuard guard;
    const StrDesc normal = NormaliseCommandLine(StrMake(line.data(), static_cast<std::uint16_t>(line.size())));
    if (const Status c = StrCheck(normal)) return c;
    return SetEnvValue(env::CommandLine, normal);
}

// _TRACE from the TRACE option, with bit value 1 always set.
Status set_trace() {
    AreaGuard guard;
    return lang::SysSet(lang::sys::TRACE, StrToInt(OptionByPosition(opt::Trace)) | 1);
}

// Environment value 2: APNAME when given, else the default application name.
Status set_app_name() {
    AreaGuard guard;
    // A copy: the value may be a view into the store that SetEnvValue moves.
    const StrDesc given = StrCopy(OptionByPosition(opt::AppName));
    if (const Status c = StrCheck(given)) return c;
    return SetEnvValue(env::AppName, given.length ? given : Lit(kDefaultAppName));
}

// Exit sequence of the core: free everything, check for leaks.
int exit_sequence(Status run_status) {
    db::DisconnectAll();
    lang::VarsShutdown();
    std::uint16_t owner = 0;
    const Status leak = CoreShutdown(&owner);
    if (leak != st::OK && run_status < 128) run_status = leak;
    return run_status >= 128 ? run_status : 0;
}

}  // namespace

// Command-line options for macros and ENVRON$: the value pushed, 1 when absent.
Status option_for_lang(StrDesc name) {
    if (!OptionPresent(name)) return 1;
    return AreaPush(OptionValue(name));
}

int RunProgram(int argc, char** argv) {
    if (CoreInit(kAreaUnits) != st::OK) {
        // Without the core there is no catalog and no area: report plainly.
        (void)ShowMessage(Lit("Unable to initialize String area"), Lit(""), box::Stop);
        return st::OUTOFMEMORY;
    }
    Status status = lang::VarsInit();
    data::RegisterLangServices();
    lang::RegisterOptionLookup(option_for_lang);
    if (status == st::OK) status = set_locale_texts();
    const std::string line = join_command_line(argc, argv);
    if (status == st::OK && line.size() > kNone) status = Raise(mod::STRINGINIT, st::BADCOMMANDLINE);
    if (status == st::OK) status = store_command_line(line);
    if (status == st::OK && StrIsYes(OptionByPosition(opt::Help))) {
        std::fputs(UsageText(), stdout);
        return exit_sequence(status);
    }
    if (status == st::OK && EnvValue(env::Language).empty()) status = SetEnvValue(env::Language, Lit("EN"));
    if (status == st::OK) status = set_trace();
    if (status == st::OK) status = set_app_name();
    if (status == st::OK) status = SetEnvValue(env::AppDescrip, Lit(kProductTitle));
    if (status > 121) ShowError(status);
    return exit_sequence(status);
}

}  // namespace mq::shell
