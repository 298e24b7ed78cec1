// Program start-up and exit: core creation, environment values, exit sequence.
#include "shell/startup.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/environ.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/runtime.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "data/dictionary.h"
#include "data/dictload.h"
#include "db/connect_params.h"
#include "db/connection.h"
#include "db/reorg.h"
#include "lang/scripts.h"
#include "lang/services.h"
#include "lang/variables.h"
#include "platform/text.h"
#include "shell/actions.h"
#include "shell/config.h"
#include "shell/help.h"
#include "shell/instances.h"
#include "shell/keyfile.h"
#include "shell/logs.h"
#include "shell/menus.h"
#include "shell/options.h"
#include "shell/programs.h"
#include "shell/wiring.h"
#include "ui/fontfile.h"
#include "ui/pump.h"
#include "ui/screens.h"
#include "ui/winprocs.h"
#include "ui/winstack.h"

namespace mq::shell {
namespace {

using namespace mq::core;

// The menu generated for an application without one, removed at exit.
std::string g_generated_menu;

// Shows a failure of the run (a second instance also keeps it for its
// report to the program that started it).
void show_failure(Status status) {
    InstanceNoteFailure(status);
    ShowError(status);
}

// True when the run will take the terminal for its full-screen display:
// the start menu in the main window (no RUN), with a terminal on both
// standard input and output, not asked to run headless.
bool display_ahead() {
    AreaGuard guard;
    return OptionByPosition(opt::Run).length == 0 && !OptionPresent(Lit("HEADLESS")) && !DriverWanted() &&
           ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
}

// The font file's first line becomes the screen font. A missing file is
// usual (the built-in font serves); a bad one is logged, never fatal.
void load_font_file() {
    const Status s = ui::FontFileLoad();
    if (s != st::OK && s != st::FILE_NOT_FOUND) {
        AreaGuard guard;
        LogLine(ErrorText(s), 1);
    }
    ClearLastError();
}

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

// The command line as one text, as the system hands it to a program: the
// program's path, then its words, joined by blanks, with words that hold
// blanks quoted again so that the line reads as it was typed. The run
// folder is taken from the program's path. The words arrive in the
// locale's encoding and are converted to 1252 here, once; a word holding a
// character 1252 lacks stops the start with 158 naming it.
Status join_command_line(int argc, char** argv, std::string& line) {
    line.clear();
    for (int i = 0; i < argc; ++i) {
        std::string word;
        char32_t bad = 0;
        if (!platform::ArgumentToCp1252(argv[i] ? argv[i] : "", word, bad)) {
            AreaGuard guard;
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(bad));
            const StrDesc detail = StrFormat(kNone, Lit("argument %d holds the character %s, which Windows-1252 lacks"),
                                             {i, StrFromZ(code)});
            SetErrorDetail(st::BADCOMMANDLINE, StrCheck(detail) ? Lit("") : detail);
            return Raise(mod::STRINGINIT, st::BADCOMMANDLINE);
        }
        if (i) line += ' ';
        const bool quote = word.find(' ') != std::string::npos && word.find('\'') == std::string::npos &&
                           word.find('"') == std::string::npos;
        line += quote ? "\"" + word + "\"" : word;
    }
    return st::OK;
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

// The default folder and the help folder, unless the environment already
// set them. The default folder is the folder the program starts in: one
// installed program serves every application, and an application is the
// folder of definition files it is started from.
Status set_folders() {
    AreaGuard guard;
    if (EnvValue(env::DefaultFolder).empty()) {
        const StrDesc run = StrCopy(CurrentFolder());
        if (const Status s = StrCheck(run)) return s;
        if (const Status s = SetEnvValue(env::DefaultFolder, run)) return s;
    }
    if (EnvValue(env::HelpFolder).empty()) {
        const StrDesc help = StrCopy(AppFolder(folder::Help));
        if (const Status s = StrCheck(help)) return s;
        if (const Status s = SetEnvValue(env::HelpFolder, help)) return s;
    }
    return st::OK;
}

// A host or database name as one folder name: separators and drive colons
// become underscores, so a socket path such as /run/db cannot send the
// working folders elsewhere in the file system.
StrDesc folder_name(StrDesc name) {
    return StrTranslate(StrUnquote(StrTrim(name)), Lit("/\\:"), Lit("___"));
}

// The working folders of a database: host/database/datas below the current
// folder becomes current (created with its sibling ../data when missing),
// and the default folder becomes that data folder.
Status choose_working_folders() {
    AreaGuard guard;
    const StrDesc values = EnvValue(env::Connection);
    const StrDesc host = folder_name(ListItem(values, ',', 1));
    const StrDesc database = folder_name(ListItem(values, ',', 2));
    if (host.length == 0 && database.length == 0) return st::OK;
    const StrDesc datas = PathJoin(PathJoin(host, database), Lit("datas"));
    if (const Status s = StrCheck(datas)) return s;
    if (!PathExists(datas)) {
        if (const Status s = FolderCreate(datas)) return s;
        if (const Status s = FolderCreate(PathJoin(datas, Lit("../data")))) return s;
    }
    if (const Status s = ChangeFolder(datas)) return s;
    const StrDesc data = StrCopy(PathResolve(CurrentFolder(), Lit("../data")));
    if (const Status s = StrCheck(data)) return s;
    if (const Status s = SetEnvValue(env::DefaultFolder, data)) return s;
    lang::SysSetBits(lang::sys::AUXSTAT, 1024, true);
    return st::OK;
}

// The application's dictionary from the default folder; when it is not
// there, once more from DPATH (or ../APPS beside the current folder), which
// then becomes the default folder. A dictionary that exists but is wrong
// stops the start with its error: looking elsewhere would hide it. A
// missing dictionary is no error (start flag value 4 is always set: the
// catalog serves an application without one), and the default folder then
// stays where it was.
Status load_dictionary() {
    AreaGuard guard;
    ClearLastError();
    const StrDesc prefix = StrCopy(AppPrefix());
    if (prefix.length < 2) return st::OK;  // 156, which start flag value 4 accepts
    const StrDesc folder = StrCopy(EnvValue(env::DefaultFolder));
    Status status = data::DictLoad(folder, prefix, folder);
    if (status == st::FILE_NOT_FOUND) {
        data::DictReset();
        const StrDesc dpath = StrCopy(OptionByPosition(opt::DPath));
        const StrDesc other = dpath.length ? dpath : StrCopy(PathResolve(CurrentFolder(), Lit("../APPS")));
        if (const Status s = StrCheck(other)) return s;
        status = data::DictLoad(other, prefix, other);
        if (status == st::OK) status = SetEnvValue(env::DefaultFolder, other);
    }
    if (status == st::FILE_NOT_FOUND) {
        data::DictReset();
        ClearLastError();
        return st::OK;
    }
    return status;
}

// Environment value 7 after the connection: the run folder's help folder
// for the language, help/<language in lower case>.
Status set_language_help_folder() {
    AreaGuard guard;
    const StrDesc folder = StrCopy(PathJoin(PathJoin(AppFolder(folder::RunPath), Lit("help")),
                                            StrCase(EnvValue(env::Language), false)));
    if (const Status s = StrCheck(folder)) return s;
    return SetEnvValue(env::HelpFolder, folder);
}

// Start phase 2: connect (asking while the parameters fail, once dialogs
// exist), then choose the working folders.
Status start_phase2() {
    AreaGuard guard;
    if (const Status s = db::ConnectionDialog(Lit(db::kDefaultParamsFile), db::cflag::CatalogFull, Msg(90))) return s;
    if (const Status s = choose_working_folders()) return s;
    if (const Status s = ConfigRunList(Lit(kStartupConfigList))) return s;
    lang::SysSetBits(lang::sys::UPSTAT, 64, true);
    return set_language_help_folder();
}

// The start menu: APSTART's first item (else the prefix followed by MENU)
// with extension PMT in the current folder, then the default folder, then
// the same with PPN. The name found (without extension) on the area; empty
// when there is none.
StrDesc start_menu_name() {
    AreaGuard guard;
    StrDesc name = ListItem(OptionByPosition(opt::AppStart), ',', 1);
    if (name.length == 0) name = StrConcat(AppPrefix(), Lit("MENU"));
    return guard.Keep(name);
}

StrDesc start_menu() {
    AreaGuard guard;
    const StrDesc name = start_menu_name();
    for (const char* extension : {".PMT", ".PPN"}) {
        const StrDesc file = StrConcat(name, StrFromZ(extension));
        if (PathExists(file) || PathExists(PathJoin(EnvValue(env::DefaultFolder), file)))
            return guard.Keep(StrCopy(name));
    }
    return Lit("");
}

// No start menu: which files were looked for where, recorded as the
// detail of 164 (a typo in /APNAME or the working folders of the
// connection are the usual causes). The start then generates a menu.
Status no_start_menu() {
    AreaGuard guard;
    const StrDesc name = start_menu_name();
    const StrDesc here = StrCopy(CurrentFolder());
    const StrDesc fallback = StrCopy(EnvValue(env::DefaultFolder));
    StrDesc folders = here;
    if (fallback.length && !StrEquals(StrTrim(here, 2, Lit("/")), StrTrim(fallback, 2, Lit("/"))))
        folders = StrJoin(here, Lit(" and "), fallback);
    const StrDesc detail = StrFormat(kNone, Lit("no start menu: %s.PMT or %s.PPN was looked for in %s"),
                                     {name, name, folders});
    SetErrorDetail(st::FILE_NOT_FOUND, StrCheck(detail) ? name : detail);
    return Raise(mod::StructFuncs, st::FILE_NOT_FOUND);
}

// The INPUT option: each line of the file is run as an action, until the
// end of the file or the first failure; dialogs meanwhile read their
// answers from the same stream (_INHND).
Status run_input_file(StrDesc name) {
    AreaGuard guard;
    const std::uint16_t slot = StreamOpen(name, oflag::NoUpdate + oflag::Definition);
    if (StreamFailed(slot)) return slot;
    lang::SysSet(lang::sys::INHND, slot);
    Status status = st::OK;
    for (;;) {
        AreaGuard line_guard;
        const StrDesc line = StreamReadLine(slot);
        if (!line.data) break;  // the end of the file (130)
        if (StrTrim(line).length == 0) continue;
        status = ActionRun(line);
        if (status >= 122) break;
        status = st::OK;
    }
    (void)StreamClose(slot);
    lang::SysSet(lang::sys::INHND, 0);
    return status;
}

// Runs what the command line asks once the application is set up: the
// INPUT actions, then the RUN action (or, without RUN, the start menu in
// the main window, which the window layer opens). A failure is shown.
Status run_start() {
    AreaGuard guard;
    const StrDesc run = StrCopy(OptionByPosition(opt::Run));
    StrDesc menu = start_menu();
    if (run.length == 0 && menu.length == 0) {
        // No menu of its own: the application gets the generated one, and
        // the log says which menu files were looked for where.
        (void)no_start_menu();
        LogLine(ErrorDetail(), 1);
        ClearLastError();
        const StrDesc generated = StrCopy(MenuGenerate(menugen::AtStart, Lit("")));
        if (const Status c = StrCheck(generated)) {
            show_failure(c);
            return c;
        }
        g_generated_menu.assign(generated.view());
        menu = StrSub(generated, 0, static_cast<std::uint16_t>(generated.length - 4));  // without ".PMT"
    }
    if (run.length == 0) {
        // The menu is read before the display comes: one that cannot be
        // read stops the start saying why.
        if (const Status s = MenuLoad(menu)) {
            show_failure(s);
            return s;
        }
    }
    Status status = st::OK;
    const StrDesc input = StrCopy(OptionByPosition(opt::Input));
    if (input.length) status = run_input_file(input);
    if (status < 122) {
        if (OptionByPosition(opt::Output).length) lang::SysSet(lang::sys::OUTHND, 1);
        if (run.length) {
            lang::SysSetBits(lang::sys::SCRSTAT, 8, true);
            status = ActionRun(run);
            // The window the action opened is served until it is closed.
            if (status < 122 && ui::TopWindow() != 0) ui::RunWindowLoop(0);
        } else {
            lang::SysSetBits(lang::sys::SCRSTAT, 2, true);
            status = ui::RunMainWindow(menu, !OptionPresent(Lit("HEADLESS")) && !DriverWanted());
        }
    }
    if (status >= 122) show_failure(status);
    return status < 122 ? st::OK : status;
}

// The REORG option: the missing tables and navigation indexes of every
// file are made, each finding written to standard output; then the run ends.
Status run_reorganization() {
    int missing = 0;
    const Status status = db::ReorganizeIndexes(
        0, true,
        [](StrDesc line) { std::fputs((platform::Cp1252ToUtf8(line.view()) + "\n").c_str(), stdout); },
        &missing);
    if (status == st::OK && missing == 0) std::fputs("Every table and navigation index is present\n", stdout);
    std::fflush(stdout);
    return status;
}

// A leak of the runtime's own blocks or files: message 0003 with the
// owner's module, in the log and on standard error.
void report_leak(std::uint16_t owner) {
    AreaGuard guard;
    StrDesc text = Msg(3);
    if (owner >= 1 && owner <= kModuleNames.size()) text = StrConcat(text, StrWrap(Lit(kModuleNames[owner - 1u]), '('));
    if (StrCheck(text)) text = Lit("Memory Leaks Detected");
    (void)LogErrorBlock(text);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.length), text.data);
}

}  // namespace

int ExitSequence(Status run_status) {
    DriverFinish();
    if (!g_generated_menu.empty()) {
        (void)std::remove(g_generated_menu.c_str());
        g_generated_menu.clear();
    }
    ui::ScreensReset();
    // An about box still kept (the display never came) is shown as it can be.
    ShowPendingAbout();
    InstancesCleanup();
    db::DisconnectAll();
    lang::LangShutdown();
    if (const std::uint16_t leaked = CoreLeakOwner()) report_leak(leaked);
    std::uint16_t owner = 0;
    const Status leak = CoreShutdown(&owner);
    if (leak != st::OK && run_status < 128) run_status = leak;
    return run_status >= 128 ? run_status : 0;
}

namespace {

int run_program(int argc, char** argv) {
    if (CoreInit(kAreaUnits) != st::OK) {
        // Without the core there is no catalog and no area: report plainly.
        (void)ShowMessage(Lit("Unable to initialize String area"), Lit(""), box::Stop);
        return st::OUTOFMEMORY;
    }
    WireRuntime();
    Status status = lang::VarsInit();
    if (status == st::OK) status = set_locale_texts();
    std::string line;
    if (status == st::OK) status = join_command_line(argc, argv, line);
    if (status == st::OK && line.size() > kNone) status = Raise(mod::STRINGINIT, st::BADCOMMANDLINE);
    if (status == st::OK) status = store_command_line(line);
    if (status == st::OK && StrIsYes(OptionByPosition(opt::Help))) {
        std::fputs(UsageText(), stdout);
        return ExitSequence(status);
    }
    if (status == st::OK) status = DriverStart();
    if (status == st::OK && EnvValue(env::Language).empty()) status = SetEnvValue(env::Language, Lit("EN"));
    if (status == st::OK) status = set_trace();
    if (status == st::OK) status = set_app_name();
    if (status == st::OK) status = SetEnvValue(env::AppDescrip, Lit(kProductTitle));
    if (status == st::OK) status = set_folders();
    // The screen font of the font file, when the application has one.
    if (status == st::OK) load_font_file();
    // The trace switch may end the run here with 121, which is the exit code.
    if (status == st::OK && TraceSwitch(display_ahead()) == st::UNNAMED) {
        const int code = ExitSequence(st::OK);
        return code ? code : st::UNNAMED;
    }
    if (status == st::OK) status = load_dictionary();
    if (status == st::OK) status = start_phase2();
    if (status == st::OK && OptionPresent(Lit("REORG"))) {
        status = run_reorganization();
        if (status > 121) ShowError(status);
        return ExitSequence(status);
    }
    // What the reorganization would make is logged, never made here.
    if (status == st::OK) (void)db::ReportMissingIndexes();
    if (status == st::OK) ClearLastError();
    if (status > 121) {
        show_failure(status);
        return ExitSequence(status);
    }
    if (status == st::OK) status = run_start();
    return ExitSequence(status);
}

}  // namespace

int RunProgram(int argc, char** argv) {
    // A second instance takes the environment its parent handed over
    // before anything reads one.
    InstanceTakeHandOver();
    // --keys and --screen-dump take paths, which stay out of the options
    // (and out of a second instance's command line).
    argc = TakeDriverOptions(argc, argv);
    InstanceSetStart(argc, argv);
    const int code = run_program(argc, argv);
    InstanceFinish(code);
    return code;
}

}  // namespace mq::shell
