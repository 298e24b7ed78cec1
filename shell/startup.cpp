// Program start-up and exit: core creation, environment values, exit sequence.
#include "shell/startup.h"

#include <string>

#include "core/messages.h"
#include "core/runtime.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "lang/variables.h"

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

// The command line as one text: the words joined by blanks, with words that
// hold blanks quoted again so that the line reads as it was typed.
std::string join_command_line(int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        std::string word = argv[i] ? argv[i] : "";
        if (i) line += ' ';
        const bool quote = word.find(' ') != std::string::npos && word.find('\'') == std::string::npos &&
                           word.find('"') == std::string::npos;
        line += quote ? "\"" + word + "\"" : word;
    }
    return line;
}

// Exit sequence of the core: free everything, check for leaks.
int exit_sequence(Status run_status) {
    lang::VarsShutdown();
    std::uint16_t owner = 0;
    const Status leak = CoreShutdown(&owner);
    if (leak != st::OK && run_status < 128) run_status = leak;
    return run_status >= 128 ? run_status : 0;
}

}  // namespace

int RunProgram(int argc, char** argv) {
    if (CoreInit(kAreaUnits) != st::OK) {
        // Without the core there is no catalog and no area: report plainly.
        (void)ShowMessage(Lit("Unable to initialize String area"), Lit(""), box::Stop);
        return st::OUTOFMEMORY;
    }
    Status status = lang::VarsInit();
    if (status == st::OK) status = set_locale_texts();
    const std::string line = join_command_line(argc, argv);
    if (status == st::OK && line.size() > kNone) status = Raise(mod::STRINGINIT, st::BADCOMMANDLINE);
    if (status == st::OK)
        status = SetEnvValue(env::CommandLine, StrMake(line.data(), static_cast<std::uint16_t>(line.size())));
    if (status == st::OK && EnvValue(env::Language).empty()) status = SetEnvValue(env::Language, Lit("EN"));
    if (status == st::OK) status = SetEnvValue(env::AppName, Lit(kDefaultAppName));
    if (status == st::OK) status = SetEnvValue(env::AppDescrip, Lit(kProductTitle));
    if (status > 121) ShowError(status);
    return exit_sequence(status);
}

}  // namespace mq::shell
