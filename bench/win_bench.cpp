// The window system's hot paths on an 80 x 24 screen holding a data-entry
// window with 40 controls: a full redraw of the cell surface, the redraw
// after one edit changes with the cells a terminal would be sent, a key
// through post, peek, translate and dispatch to a subclassed edit, and a
// SendMsg. Each is set against a floor in the same run (filling and copying
// the same surface; a direct function call) and printed as a ratio after
// the table, with the absolute CPU times. Before the benchmarks, the CPU a
// waiting loop uses with no input (and with a 100 ms timer) is measured
// with getrusage and printed.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/term/cells.h"
#include "platform/win/backend.h"
#include "platform/win/controls.h"
#include "platform/win/menu.h"
#include "platform/win/queue.h"
#include "platform/win/window.h"

namespace {

using namespace mq::platform;

constexpr int kCols = 80;
constexpr int kRows = 24;
constexpr int kCellW = 12;
constexpr int kCellH = 24;

struct Screen {
    Hwnd top = 0;
    Hwnd edit = 0;  // the subclassed edit the key benchmarks type into
    std::vector<Hwnd> controls;
};

Screen g_screen;
WindowProc g_edit_proc = nullptr;
int g_edit_keys = 0;

// The subclass: counts key-downs and passes everything on.
LResult SubclassedEdit(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (msg == WM_KEYDOWN) ++g_edit_keys;
    return CallProc(g_edit_proc, h, msg, w, l);
}

Hwnd Child(Screen& s, const char* cls, const char* text, std::uint32_t style, int col, int row, int cols,
           int rows) {
    const int id = 100 + static_cast<int>(s.controls.size());
    const Hwnd h = WindowCreate(0, cls, text, WS_CHILD | WS_VISIBLE | style, col * kCellW, row * kCellH,
                                cols * kCellW, rows * kCellH, s.top, static_cast<std::uintptr_t>(id));
    if (h) s.controls.push_back(h);
    return h;
}

// A customer form: a captioned window with a menu bar and a vertical
// scroll bar over the whole work area, twelve labelled edits, check boxes,
// combo boxes, a list view, two list boxes, a progress bar, buttons and an
// image: 40 controls.
bool BuildScreen(Screen& s) {
    WinReset();
    Headless().Reset();
    Headless().SetSize(kCols, kRows);
    SetCellMetrics(CellSize{kCellW, kCellH});
    const Hmenu bar = MenuCreateBar();
    for (const char* item : {"&File", "&Edit", "&Records", "&Help"}) {
        const Hmenu popup = MenuCreatePopup();
        (void)MenuAppend(popup, MF_STRING, 1, "&Open");
        (void)MenuAppend(bar, MF_POPUP, popup, item);
    }
    s = Screen{};
    (void)RegisterWindowClass("BenchForm", nullptr);
    s.top = WindowCreate(0, "BenchForm", "Customers", WS_POPUP | WS_CAPTION | WS_VISIBLE | WS_VSCROLL, 0, 0,
                         kCols * kCellW, kRows * kCellH, 0, bar);
    if (!s.top) return false;
    static const char* const kLabels[] = {"Number", "Name", "Street", "Town", "Postcode", "Country",
                                          "Phone",  "Fax",  "E-mail", "Credit", "Terms",   "Balance"};
    for (int i = 0; i < 12; ++i) {
        const int col = i < 6 ? 0 : 39;
        const int row = i % 6;
        (void)Child(s, "STATIC", kLabels[i], 0, col, row, 10, 1);
        const Hwnd e = Child(s, "EDIT", "Abcdefghij klmnop", WS_BORDER | WS_TABSTOP | (i == 11 ? ES_RIGHT : 0),
                             col + 11, row, 24, 1);
        if (i == 0) s.edit = e;
    }
    for (int i = 0; i < 4; ++i) {
        const Hwnd c = Child(s, "BUTTON", "Option", BS_AUTOCHECKBOX | WS_TABSTOP, i * 15, 6, 14, 1);
        (void)SendMsg(c, BM_SETCHECK, i % 2 ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    for (int i = 0; i < 2; ++i) {
        const Hwnd c = Child(s, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_TABSTOP, 60, 6 + i, 17, 1);
        for (const char* t : {"Net 30", "Net 60", "Cash"}) (void)SendMsg(c, CB_ADDSTRING, 0, reinterpret_cast<LParam>(t));
        (void)SendMsg(c, CB_SETCURSEL, 1, 0);
    }
    const Hwnd lv = Child(s, kListViewClass, "", LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER, 0, 8, 48, 9);
    for (int c = 0; c < 4; ++c) {
        LvColumn col{LVCF_TEXT | LVCF_WIDTH | LVCF_FMT, c == 3 ? LVCFMT_RIGHT : LVCFMT_LEFT, 11 * kCellW,
                     c == 0 ? "Invoice" : c == 1 ? "Date" : c == 2 ? "Text" : "Amount"};
        (void)SendMsg(lv, LVM_INSERTCOLUMNA, static_cast<WParam>(c), reinterpret_cast<LParam>(&col));
    }
    (void)SendMsg(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    for (int r = 0; r < 30; ++r) {
        const std::string no = std::to_string(10000 + r);
        LvItem item{};
        item.mask = LVIF_TEXT;
        item.item = r;
        item.text = no.c_str();
        (void)SendMsg(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LParam>(&item));
        for (int c = 1; c < 4; ++c) {
            LvItem sub{};
            sub.item = r;
            sub.sub_item = c;
            sub.text = c == 1 ? "2024-03-01" : c == 2 ? "Delivery" : "1,234.50";
            (void)SendMsg(lv, LVM_SETITEMTEXTA, static_cast<WParam>(r), reinterpret_cast<LParam>(&sub));
        }
    }
    for (int i = 0; i < 2; ++i) {
        const Hwnd lb = Child(s, "LISTBOX", "", LBS_NOTIFY | WS_BORDER, 49 + i * 15, 8, 14, 9);
        for (int k = 0; k < 20; ++k) {
            const std::string t = "Entry " + std::to_string(k);
            (void)SendMsg(lb, LB_ADDSTRING, 0, reinterpret_cast<LParam>(t.c_str()));
        }
        (void)SendMsg(lb, LB_SETCURSEL, 3, 0);
    }
    const Hwnd bar_ctl = Child(s, kProgressClass, "", 0, 0, 17, 48, 1);
    (void)SendMsg(bar_ctl, PBM_SETPOS, 40, 0);
    for (int i = 0; i < 5; ++i)
        (void)Child(s, "BUTTON", i == 0 ? "OK" : "Cancel", (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP,
                    i * 12, 19, 11, 1);
    (void)Child(s, "STATIC", "", SS_BITMAP, 70, 17, 6, 2);
    ScrollInfo info;
    info.mask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.max = 100;
    info.page = 20;
    info.pos = 30;
    (void)ScrollInfoSet(s.top, SB_VERT, info);
    g_edit_proc = WindowSetProc(s.edit, SubclassedEdit);
    (void)FocusSet(s.edit);
    return s.controls.size() == 40 && g_edit_proc != nullptr;
}

bool Ready(benchmark::State& state) {
    if (!g_screen.top || !WindowExists(g_screen.top)) {
        if (!BuildScreen(g_screen)) {
            state.SkipWithError("the screen could not be built");
            return false;
        }
    }
    return true;
}

// --- Redraw ------------------------------------------------------------------

void BM_RedrawFull(benchmark::State& state) {
    if (!Ready(state)) return;
    CellSurface surface;
    for (auto _ : state) {
        RenderDisplay(surface);
        benchmark::DoNotOptimize(surface.cells.data());
    }
    state.counters["cells"] = static_cast<double>(surface.cells.size());
}
BENCHMARK(BM_RedrawFull);

// The floor for a full redraw: every cell written once and the frame copied
// once, with no windows, clipping or text.
void BM_SurfaceFillCopy(benchmark::State& state) {
    CellSurface surface;
    surface.Resize(kCols, kRows);
    CellSurface copy = surface;
    char32_t ch = U'a';
    for (auto _ : state) {
        std::fill(surface.cells.begin(), surface.cells.end(), Cell{ch, CellRole::Window});
        std::memcpy(copy.cells.data(), surface.cells.data(), surface.cells.size() * sizeof(Cell));
        benchmark::DoNotOptimize(copy.cells.data());
        ch = ch == U'a' ? U'b' : U'a';
    }
}
BENCHMARK(BM_SurfaceFillCopy);

// One edit's text changes, the screen is redrawn and compared with the
// frame the terminal shows; the changed runs are what a terminal is sent.
void BM_RedrawOneChange(benchmark::State& state) {
    if (!Ready(state)) return;
    CellSurface shown;
    CellSurface surface;
    RenderDisplay(shown);
    const Hwnd edit = g_screen.controls[3];  // the second edit
    bool flip = false;
    std::size_t changed = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        flip = !flip;
        (void)WindowSetText(edit, flip ? "Zyxwvutsrq ponmlk" : "Abcdefghij klmnop");
        RenderDisplay(surface);
        const std::vector<CellRun> diff = ChangedRuns(shown, surface);
        changed = 0;
        for (const CellRun& r : diff) changed += static_cast<std::size_t>(r.count);
        runs = diff.size();
        std::swap(shown, surface);
        benchmark::DoNotOptimize(diff.data());
    }
    state.counters["changed_cells"] = static_cast<double>(changed);
    state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_RedrawOneChange);

// --- Message dispatch --------------------------------------------------------

// A key-down posted to the subclassed edit, taken with PeekMsg, translated
// and dispatched: the subclass, then the edit's own procedure (caret moves).
void BM_PostPeekDispatchKey(benchmark::State& state) {
    if (!Ready(state)) return;
    Msg msg;
    bool home = false;
    for (auto _ : state) {
        home = !home;
        (void)PostMsg(g_screen.edit, WM_KEYDOWN, home ? VK_HOME : VK_END, 1);
        if (!PeekMsg(msg, true)) {
            state.SkipWithError("the posted key was not taken");
            break;
        }
        (void)TranslateMsg(msg);
        benchmark::DoNotOptimize(DispatchMsg(msg));
    }
    state.counters["keys_seen"] = g_edit_keys > 0 ? 1 : 0;
}
BENCHMARK(BM_PostPeekDispatchKey);

void BM_SendMsg(benchmark::State& state) {
    if (!Ready(state)) return;
    for (auto _ : state) benchmark::DoNotOptimize(SendMsg(g_screen.edit, WM_GETTEXTLENGTH, 0, 0));
}
BENCHMARK(BM_SendMsg);

[[gnu::noinline]] LResult DirectProc(Hwnd h, unsigned msg, WParam w, LParam l) {
    benchmark::ClobberMemory();
    return static_cast<LResult>(h + msg + w) + l;
}

// The floor for dispatch: a call of a procedure that cannot be inlined.
void BM_DirectCall(benchmark::State& state) {
    WindowProc proc = DirectProc;
    benchmark::DoNotOptimize(proc);
    Hwnd h = 7;
    for (auto _ : state) {
        benchmark::DoNotOptimize(proc(h, WM_GETTEXTLENGTH, 0, 0));
    }
}
BENCHMARK(BM_DirectCall);

// --- Idle CPU ----------------------------------------------------------------

// A display whose input is a pipe nobody writes to: Wait sleeps in poll as
// the terminal backend does on standard input.
class PipeBackend final : public Backend {
public:
    PipeBackend() {
        if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    }
    ~PipeBackend() override {
        if (fds_[0] >= 0) close(fds_[0]);
        if (fds_[1] >= 0) close(fds_[1]);
    }
    PipeBackend(const PipeBackend&) = delete;
    PipeBackend& operator=(const PipeBackend&) = delete;
    void Size(int& cols, int& rows) override {
        cols = kCols;
        rows = kRows;
    }
    bool Wait(int timeout_ms, InputEvent&, bool& exhausted) override {
        exhausted = fds_[0] < 0;
        if (timeout_ms != 0) ++sleeps;  // zero: a look for input without waiting
        pollfd fd{fds_[0], POLLIN, 0};
        (void)poll(&fd, 1, timeout_ms);
        return false;
    }
    void Present(const CellSurface&) override { ++presents; }
    std::uint64_t NowMs() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    }
    int sleeps = 0;
    int presents = 0;

private:
    int fds_[2] = {-1, -1};
};

double CpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

int g_timer_ticks = 0;
LResult TickProc(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (msg == WM_TIMER) ++g_timer_ticks;
    return SubclassedEdit(h, msg, w, l);
}

// Runs the program's message loop on the screen for `ms` milliseconds of
// wall time with no input and prints the CPU it used.
void MeasureIdle(const char* what, int ms, unsigned timer_ms) {
    PipeBackend backend;
    SetBackend(&backend);
    if (!BuildScreen(g_screen)) {
        std::printf("idle CPU (%s): the screen could not be built\n", what);
        SetBackend(nullptr);
        return;
    }
    g_timer_ticks = 0;
    if (timer_ms) {
        (void)WindowSetProc(g_screen.edit, TickProc);
        (void)TimerSet(g_screen.edit, 1, timer_ms);
    }
    const std::uint64_t end = backend.NowMs() + static_cast<std::uint64_t>(ms);
    const double cpu0 = CpuSeconds();
    Msg msg;
    for (std::uint64_t now = backend.NowMs(); now < end; now = backend.NowMs()) {
        while (PeekMsg(msg, true)) {
            (void)TranslateMsg(msg);
            (void)DispatchMsg(msg);
        }
        if (!WaitMsg(static_cast<int>(end - now))) break;
    }
    const double cpu = CpuSeconds() - cpu0;
    std::printf("idle CPU (%s): %.3f ms over %d ms of waiting = %.4f%% of a core; %d sleeps, %d timer ticks, %d frames\n",
                what, cpu * 1e3, ms, cpu * 1e3 * 100.0 / ms, backend.sleeps, g_timer_ticks, backend.presents);
    WinReset();
    SetBackend(nullptr);
    g_screen = Screen{};
}

struct Figure {
    const char* name;
    double cpu_ns = 0;
};
Figure g_figures[] = {{"BM_RedrawFull"},          {"BM_SurfaceFillCopy"}, {"BM_RedrawOneChange"},
                      {"BM_PostPeekDispatchKey"}, {"BM_SendMsg"},         {"BM_DirectCall"}};

// Keeps each benchmark's CPU time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations == 0) continue;
            const std::string name = r.benchmark_name();
            for (Figure& f : g_figures)
                if (name == f.name) f.cpu_ns = r.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

double Ns(const char* name) {
    for (const Figure& f : g_figures)
        if (std::strcmp(f.name, name) == 0) return f.cpu_ns;
    return 0;
}

void PrintRatio(const char* what, const char* ours, const char* floor) {
    const double a = Ns(ours);
    const double b = Ns(floor);
    if (a <= 0 || b <= 0) return;
    std::printf("%-34s %10.1f ns CPU (%.3f us, %.4f ms); floor %8.1f ns; ratio %.1f\n", what, a, a / 1e3, a / 1e6, b, a / b);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MeasureIdle("no input, no timer", 1500, 0);
    MeasureIdle("no input, 100 ms timer", 1500, 100);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio("full redraw, 80x24, 40 controls", "BM_RedrawFull", "BM_SurfaceFillCopy");
    PrintRatio("redraw + diff after one change", "BM_RedrawOneChange", "BM_SurfaceFillCopy");
    PrintRatio("key post+peek+dispatch", "BM_PostPeekDispatchKey", "BM_DirectCall");
    PrintRatio("SendMsg through a subclass", "BM_SendMsg", "BM_DirectCall");
    benchmark::Shutdown();
    return 0;
}
