// The PrcExec action: configuration files, libraries, the script run and
// the wildcard selection of scripts.
#include "shell/prcexec.h"

#include "core/lists.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/streams.h"
#include "core/strstore.h"
#include "lang/scripts.h"
#include "shell/config.h"
#include "shell/wiring.h"

namespace mq::shell {
namespace {

using namespace mq::core;


// One run of the action with a main script name free of wildcards.
Status run_one(StrDesc scripts, StrDesc entry, StrDesc args) {
    // Items 3 and up of the argument are configuration files: for "M;L,START,a.cfg,b.cfg" the
    // count is 4, so a.cfg then b.cfg run, and empty items are skipped. The first one that fails
    // returns before any library is compiled.
    AreaGuard guard;
    const int configs = ListCount(args, ',');
    for (int i = 3; i <= configs; ++i) {
        const StrDesc conf = StrTrim(ListItem(args, ',', i));
        if (conf.empty()) continue;
        if (const Status c = ConfigRun(conf, 0)) return c;
    }
    const StrDesc main = StrTrim(ListItem(scripts, ';', 1));
    const int libraries = ListCount(scripts, ';');
    // The script count is taken before compiling so that the libraries compiled here can be freed
    // afterwards, whether or not the run succeeded.
    const std::uint16_t before = lang::ScriptCount();
    Status c = 0;
    // Libraries compile from the last to the second item: for "M;A;B", B is compiled first, then
    // A. Compiling stops at the first error, and the main script then does not run.
    for (int i = libraries; i >= 2 && c == 0; --i) {
        const StrDesc lib = StrTrim(ListItem(scripts, ';', i));
        if (!lib.empty()) c = lang::ScriptCompile(lib);
    }
    if (c == 0) c = lang::ScriptRun(entry, main, lang::runflag::Local);
    // The libraries are the records compiled above the count before them.
    while (lang::ScriptCount() > before) (void)lang::ScriptFree(static_cast<std::uint16_t>(lang::ScriptCount() - 1));
    return c;
}

bool has_wildcard(StrDesc name) { return StrFindAny(name, 0, Lit("*?")) != kNone; }

}  // namespace

Status PrcExec(StrDesc argument) {
    if (const Status c = StrCheck(argument)) return c;
    AreaGuard guard;
    const StrDesc scripts = StrTrim(ListItem(argument, ',', 1));
    const StrDesc entry = StrTrim(ListItem(argument, ',', 2));
    const StrDesc main = StrTrim(ListItem(scripts, ';', 1));
    // A main name that is empty while an entry is given still goes on to run_one.
    if (main.empty() && entry.empty()) {
        // Nothing names what to run: say what the action needs.
        const bool first = LastStatus() == 0;
        (void)Raise(mod::ExecRunTime, st::SINTAXERROR);
        return SetErrorDetail(st::SINTAXERROR,
                              Lit("PrcExec without a script file: PrcExec FILE[;LIBRARY...][,ENTRY[,CONFIG...]]"),
                              !first);
    }
    // The whole argument is passed, so its configuration items run for this one script.
    if (!has_wildcard(main)) return run_one(scripts, entry, argument);

    // A wildcard is matched only in the default folder, whatever folder the name itself holds.
    const StrDesc found = FileFind(PathJoin(EnvValue(env::DefaultFolder), main));
    if (StrCheck(found)) {
        const bool first = LastStatus() == 0;
        (void)RaiseStatus(1, mod::Streams, st::FILE_NOT_FOUND, 0);
        return SetErrorDetail(st::FILE_NOT_FOUND, Msg(31), !first);
    }
    ChooseFilesFn* const chooser = InstalledServices().choose_files;
    if (!chooser) {
        (void)FileFail(st::FEATUREREMOVED, Lit("PrcExec"));
        return st::FEATUREREMOVED;
    }
    const StrDesc chosen = chooser(Msg(88), found);
    if (const Status c = StrCheck(chosen)) return c;
    // The libraries after the main name are appended to each chosen name. The configuration files
    // run again for every chosen script.
    const StrDesc rest = ListRest(scripts, ';');
    // This walks NUL-separated names: "A\0B" gives A (b=0, e=1), then B (b=2, e=kNone becomes 3).
    // An empty name is skipped, and the first failing run stops the rest.
    for (std::uint16_t b = 0; b < chosen.length;) {
        std::uint16_t e = StrFindChar(chosen, b, '\0');
        if (e == kNone) e = chosen.length;
        AreaGuard one;
        const StrDesc name = StrSub(chosen, b, static_cast<std::uint16_t>(e - b));
        b = static_cast<std::uint16_t>(e + 1);
        if (name.empty()) continue;
        const StrDesc with_libs = rest.empty() ? name : StrJoin(name, Lit(";"), rest);
        if (const Status c = StrCheck(with_libs)) return c;
        if (const Status c = run_one(with_libs, entry, argument)) return c;
    }
    return 0;
}

}  // namespace mq::shell
