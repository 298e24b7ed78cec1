// The one wiring of the runtime, and the one reset.
#include "shell/wiring.h"

#include "core/hooks.h"
#include "core/runtime.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strops.h"
#include "data/lang_services.h"
#include "data/services.h"
#include "db/multirow.h"
#include "db/records.h"
#include "db/services.h"
#include "lang/scripts.h"
#include "lang/services.h"
#include "output/report.h"
#include "output/services.h"
#include "platform/headless/headless.h"
#include "platform/msgbox.h"
#include "platform/win/backend.h"
#include "platform/term/terminal.h"
#include "platform/win/window.h"
#include "shell/actions.h"
#include "shell/config.h"
#include "shell/instances.h"
#include "shell/help.h"
#include "shell/keyfile.h"
#include "shell/logs.h"
#include "shell/options.h"
#include "shell/programs.h"
#include "transfer/relupdate.h"
#include "transfer/services.h"
#include "ui/accept.h"
#include "ui/acceptrun.h"
#include "ui/choose.h"
#include "ui/fieldvalues.h"
#include "ui/geometry.h"
#include "ui/progress.h"
#include "ui/screenrt.h"
#include "ui/screens.h"
#include "ui/services.h"
#include "ui/winstack.h"

namespace mq::shell {

namespace detail {
Services g_services;
}  // namespace detail

void InstallServices(const Services& services) { detail::g_services = services; }

namespace {

using core::Status;
using core::StrDesc;

// Command-line options for macros and ENVRON$: the value pushed, 1 when absent.
Status option_for_lang(StrDesc name) {
    if (!OptionPresent(name)) return 1;
    return core::AreaPush(OptionValue(name));
}

// The database layer's trace lines go to the application log.
void trace_to_log(int level, StrDesc line) { LogLine(line, level); }

// A terminal screen is drawn on standard output unless the program runs headless.
bool screen_owns_output() { return &platform::CurrentBackend() != &platform::Headless(); }

// The selection list of transactions in a window of its own, closed again.
int choose_for_transfer(StrDesc title, StrDesc items) {
    const std::uint16_t n = ui::ChooseFromList(title, items, ui::choose::NewWindow + ui::choose::ListBox);
    if (n != ui::kNoList) ui::DestroyTopWindow();
    return n == ui::kNoList ? 0 : n;
}

// The file chooser of transactions; the current folder stays.
StrDesc choose_file_for_transfer(bool save) { return ui::ChooseFile(save, ui::selector::KeepFolder); }

Status progress_step_for_transfer(std::uint32_t total, std::uint32_t step) {
    return ui::ProgressStep(total, step, core::Lit(""));
}

constexpr transfer::ProgressServices kTransferProgress = {&progress_step_for_transfer, &ui::ProgressTitle,
                                                          &ui::ProgressPoll, &ui::ProgressClose};

constexpr lang::ConfigServices kConfigFiles = {ConfigRun, ConfigMerge};

// The answer file of a confirmed dialog: the OUTPUT file, one line each.
Status write_answer(StrDesc line) {
    core::AreaGuard guard;
    const StrDesc output = OptionByPosition(opt::Output);
    if (output.length == 0) return 0;
    return core::FileWrite(output, core::kAtEnd, core::StrConcat(line, core::Lit("\r\n")));
}

Status show_help_topic(StrDesc file, int topic) { return HelpTopic(file, topic); }

// The connection prompt runs before any window: the display it needs is
// made ready first (the terminal, unless the run is headless or driven by
// a key file), with the start-up font and screen size. 162 when no input
// can answer it.
Status connection_prompt(StrDesc title, StrDesc fields, StrDesc& answers) {
    core::AreaGuard guard;
    if (!OptionPresent(core::Lit("HEADLESS")) && !DriverWanted()) {
        // The window system's state must exist before the terminal registers
        // its exit handler, so that it is still alive when the handler runs.
        (void)platform::WindowCount();
        (void)platform::ChooseBackend(false);
    }
    // Nobody could answer (a headless run without input): the failure of
    // the parameters stands, with its detail, instead of a dialog that
    // would end unanswered.
    if (platform::InputExhausted()) return core::st::SQLERROR;
    if (ui::FontCount() == 0) {
        (void)ui::FontPush(24, 12, 400, "Lucida Console");
        ui::SetDefaultLayout(80, 24);
    }
    const Status s = ui::AcceptConnectionPrompt(title, fields, answers);
    if (s == 0) answers = guard.Keep(answers);
    return s;
}

// The reports' limits dialog: the values and conditions stay in list 9.
Status report_accept(StrDesc title, StrDesc fields) {
    core::AreaGuard guard;
    return ui::Accept(title, fields).status;
}

// The reports' Accept-dialog runner: the window flags as their letter.
Status report_accept_run(StrDesc argument, StrDesc flags) {
    const std::uint16_t letter =
        flags.ok() && flags.length ? static_cast<unsigned char>(flags.data[0]) : ui::kAcceptRunFlags;
    return ui::AcceptRun(argument, letter);
}

// The transactions' dialogs (bounds, confirmation): the answer on the
// caller's area.
transfer::AcceptAnswer transfer_accept(StrDesc title, StrDesc fields) {
    const ui::AcceptResult r = ui::Accept(title, fields);
    transfer::AcceptAnswer answer;
    answer.key = r.key;
    answer.status = r.status;
    if (r.values.ok()) answer.values = r.values;
    if (r.conditions.ok()) answer.conditions = r.conditions;
    return answer;
}

}  // namespace

void WireRuntime() {
    // The core's hook slots.
    core::hook::ScreenField.Set(&ui::ScreenFieldHook);
    core::hook::Interpreter.Set(&lang::ScriptRun);
    core::hook::RelFile.Set(&transfer::RelFileOperation);

    // The language: record fields and built-ins from db, formats from data,
    // configuration files and options from the shell.
    lang::Services language;
    language.field_read = &db::RecordFieldRead;
    language.field_write = &db::RecordFieldWrite;
    for (const std::uint16_t number : db::kRecordFunctions) language.functions[number] = &db::RecordFunction;
    language.executors[output::kReportExecutorSlot] = &output::ReportStatement;  // REPORT
    language.formats = &data::LangFormats();
    language.config = &kConfigFiles;
    language.option_lookup = &option_for_lang;
    lang::InstallServices(language);

    data::Services definitions;
    definitions.file_defined = &db::RecordFileDefined;
    data::InstallServices(definitions);

    db::Services database;
    database.groups = &db::MultiRowGroups();
    database.unupdate = &transfer::RelupUnupdateLoaded;
    database.trace = &trace_to_log;
    database.connection_prompt = &connection_prompt;
    db::InstallServices(database);

    // Transactions: the log, the screen, the Accept dialogs, the selection
    // list, the file chooser and the progress window.
    transfer::Services transactions;
    transactions.accept = &transfer_accept;
    transactions.trace = &trace_to_log;
    transactions.screen_owns_output = &screen_owns_output;
    transactions.choose = &choose_for_transfer;
    transactions.choose_file = &choose_file_for_transfer;
    transactions.progress = &kTransferProgress;
    transfer::InstallServices(transactions);

    output::Services devices;
    devices.view_file = &ViewerRun;  // /VW: opens the printed file
    devices.accept = &report_accept;  // ACBOUND$: the limits dialog
    devices.accept_run = &report_accept_run;
    output::InstallServices(devices);

    // The Accept procedures.
    (void)core::hook::AcceptProcInstall(ui::kScriptAcceptProc, &ui::AcceptScriptProc);

    ui::Services windows;
    windows.field_event = &ui::FieldEvent;
    windows.select_screen = &ui::ScreenSelect;
    windows.screen_window = &ui::ScreenWindowOf;
    windows.record_answer = &write_answer;
    windows.show_help = &show_help_topic;
    windows.menu_command = &MenuCommand;
    windows.child_count = &ChildrenRunning;
    windows.main_opened = &ShowPendingAbout;  // the trace switch's about box
    windows.main_tick = &InstancesCheck;      // second instances that ended
    ui::InstallServices(windows);

    InstallServices(Services{});
}

void RuntimeReset() {
    InstallServices(Services{});
    ChildrenForget();
    InstancesForget();
    output::OutputReset();
    ui::UiReset();
    transfer::TransferReset();
    db::DbReset();
    data::DataReset();
    lang::LangReset();
    core::CoreReset();
    platform::SetBackend(nullptr);
    platform::WinReset();
    platform::Headless().Reset();
    platform::SetMessageBoxHandler(nullptr);
    platform::ResetMessageBoxes();
}

}  // namespace mq::shell
