// The modal message box on the window system: a framed window with the
// text, an icon mark and the buttons of the style, run on its own nested
// loop while its owner is disabled. Built from the ordinary window
// system pieces (STATIC and BUTTON children), so it draws on any backend.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/win/controls.h"
#include "platform/win/queue.h"
#include "platform/win/window.h"

namespace mq::platform {

namespace {

constexpr const char* kBoxClass = "#MessageBox";
constexpr int kButtonCols = 10;
constexpr int kButtonGap = 2;
constexpr int kMaxTextLines = 200;

struct ButtonDef {
    int id;
    const char* label;
    char letter;
};
constexpr std::array<ButtonDef, 7> kButtons{{
    {IDOK, "OK", 'o'},
    {IDCANCEL, "Cancel", 'c'},
    {IDABORT, "Abort", 'a'},
    {IDRETRY, "Retry", 'r'},
    {IDIGNORE, "Ignore", 'i'},
    {IDYES, "Yes", 'y'},
    {IDNO, "No", 'n'},
}};
static_assert(kButtons.size() == 7);

// The buttons of a style, left to right.
std::vector<int> ButtonsOf(unsigned style) {
    switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
        default: return {IDOK};
    }
}

const ButtonDef& DefOf(int id) {
    for (const ButtonDef& b : kButtons)
        if (b.id == id) return b;
    return kButtons[0];
}

// What Esc answers: Cancel, else No, else OK; 0 when Esc does nothing.
int EscapeAnswer(const std::vector<int>& ids) {
    for (const int want : {IDCANCEL, IDNO, IDOK})
        if (std::find(ids.begin(), ids.end(), want) != ids.end()) return want;
    return 0;
}

const char* IconMark(unsigned style) {
    switch (style & MB_ICONMASK) {
        case MB_ICONSTOP: return "(X)";
        case MB_ICONQUESTION: return "(?)";
        case MB_ICONEXCLAMATION: return "(!)";
        case MB_ICONINFORMATION: return "(i)";
        default: return nullptr;
    }
}

// The box being run (boxes nest: each run keeps its own record).
struct BoxRun {
    Hwnd box = 0;
    std::vector<Hwnd> buttons;
    std::vector<int> ids;
    int answer = 0;
    BoxRun* outer = nullptr;
};
BoxRun* g_run = nullptr;

LResult BoxProc(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (g_run && g_run->box == h) {
        if (msg == WM_COMMAND && HiWord(w) == BN_CLICKED) {
            const int id = static_cast<int>(LoWord(w));
            if (std::find(g_run->ids.begin(), g_run->ids.end(), id) != g_run->ids.end()) g_run->answer = id;
            return 0;
        }
        if (msg == WM_CLOSE) {
            if (const int esc = EscapeAnswer(g_run->ids)) g_run->answer = esc;
            return 0;
        }
    }
    return DefaultProc(h, msg, w, l);
}

int FocusedButton(const BoxRun& run) {
    const Hwnd f = FocusGet();
    for (std::size_t i = 0; i < run.buttons.size(); ++i)
        if (run.buttons[i] == f) return static_cast<int>(i);
    return -1;
}

// A key pressed in the box.
void BoxKey(BoxRun& run, unsigned vk, bool shift) {
    const int n = static_cast<int>(run.buttons.size());
    const int at = FocusedButton(run);
    switch (vk) {
        case VK_ESCAPE:
            if (const int esc = EscapeAnswer(run.ids)) run.answer = esc;
            return;
        case VK_RETURN:
        case VK_SPACE:
            run.answer = run.ids[static_cast<std::size_t>(std::max(0, at))];
            return;
        case VK_TAB:
        case VK_RIGHT:
        case VK_LEFT: {
            const int step = (vk == VK_LEFT || (vk == VK_TAB && shift)) ? -1 : 1;
            (void)FocusSet(run.buttons[static_cast<std::size_t>(((std::max(0, at) + step) % n + n) % n)]);
            return;
        }
        default:
            break;
    }
    for (std::size_t i = 0; i < run.ids.size(); ++i) {
        const char letter = DefOf(run.ids[i]).letter;
        if (vk == static_cast<unsigned>(letter - 'a' + 'A')) {
            run.answer = run.ids[i];
            return;
        }
    }
}

// Builds the box window centred on the screen; false when it cannot. On a
// small screen the text wraps to the screen's width and text lines that do
// not fit end with "..." above the buttons, which always stay visible.
bool BuildBox(BoxRun& run, const char* text, const char* caption, unsigned style, Hwnd owner) {
    if (!WindowClassExists(kBoxClass) && !RegisterWindowClass(kBoxClass, BoxProc)) return false;
    int screen_cols = 80, screen_rows = 24;
    CurrentBackend().Size(screen_cols, screen_rows);
    const char* icon = IconMark(style);
    const int n = static_cast<int>(run.ids.size());
    // Frame and one blank column each side (the smallest display leaves
    // room for three buttons).
    const int room = std::max(1, screen_cols - 4);
    const int buttons_cols = n * kButtonCols + (n - 1) * kButtonGap;
    const int icon_cols = icon ? 4 : 0;
    const int max_text = std::max(10, room - icon_cols);
    std::vector<std::string> lines = WrapText(text ? text : "", max_text, kMaxTextLines);
    // Rows: frame, blank, the text, blank, the buttons, frame.
    const int max_lines = std::max(1, screen_rows - 5);
    if (static_cast<int>(lines.size()) > max_lines) {
        lines.resize(static_cast<std::size_t>(max_lines));
        std::string& last = lines.back();
        if (static_cast<int>(last.size()) + 3 > max_text) last.resize(static_cast<std::size_t>(std::max(0, max_text - 3)));
        last += "...";
    }
    int text_cols = 0;
    for (const std::string& line : lines) text_cols = std::max(text_cols, static_cast<int>(line.size()));
    const std::string title = caption && *caption ? caption : "Error";
    // Client: one blank column each side; rows: blank, text, blank, buttons.
    const int client_cols = std::max({icon_cols + text_cols, buttons_cols, static_cast<int>(title.size()) + 2}) + 2;
    const int client_rows = static_cast<int>(lines.size()) + 3;
    const int cols = std::min(client_cols + 2, screen_cols);
    const int rows = std::min(client_rows + 2, screen_rows);
    const int col = std::max(0, (screen_cols - cols) / 2);
    const int row = std::max(0, (screen_rows - rows) / 2);
    const CellSize cell = CellMetrics();
    run.box = WindowCreate(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME, kBoxClass, title, WS_POPUP | WS_CAPTION | WS_VISIBLE,
                           col * cell.width, row * cell.height, cols * cell.width, rows * cell.height, owner, 0);
    if (!run.box) return false;
    if (icon)
        (void)WindowCreate(0, kStaticClass, icon, WS_CHILD | WS_VISIBLE, cell.width, cell.height, 3 * cell.width,
                           cell.height, run.box, 0xFFFF);
    for (std::size_t i = 0; i < lines.size(); ++i)
        (void)WindowCreate(0, kStaticClass, lines[i], WS_CHILD | WS_VISIBLE, (1 + icon_cols) * cell.width,
                           (1 + static_cast<int>(i)) * cell.height, static_cast<int>(lines[i].size()) * cell.width,
                           cell.height, run.box, 0xFFFF);
    const int first = std::max(0, 1 + (std::min(client_cols, cols - 2) - 2 - buttons_cols) / 2);
    // The buttons' row is inside the box however the screen cut it.
    const int button_row = std::min(static_cast<int>(lines.size()) + 2, std::max(0, rows - 3));
    int def = 0;
    if ((style & MB_DEFMASK) == MB_DEFBUTTON2) def = 1;
    if ((style & MB_DEFMASK) == MB_DEFBUTTON3) def = 2;
    if (def >= n) def = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t kind = i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        const Hwnd b = WindowCreate(0, kButtonClass, DefOf(run.ids[static_cast<std::size_t>(i)]).label,
                                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind,
                                    (first + i * (kButtonCols + kButtonGap)) * cell.width, button_row * cell.height,
                                    kButtonCols * cell.width, cell.height, run.box,
                                    static_cast<std::uintptr_t>(run.ids[static_cast<std::size_t>(i)]));
        run.buttons.push_back(b);
    }
    (void)FocusSet(run.buttons[static_cast<std::size_t>(def)]);
    return true;
}

// The nested loop: keys go to the box, clicks to its buttons, everything
// else is dispatched as usual; other windows take no input meanwhile.
void RunBox(BoxRun& run, Hwnd owner) {
    while (!run.answer && WindowExists(run.box)) {
        Msg m;
        if (!PeekMsg(m)) {
            if (owner) (void)SendMsg(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, static_cast<LParam>(run.box));
            if (run.answer || QueuedMessageCount() > 0) continue;
            if (InputExhausted() || !WaitMsg(-1)) {
                run.answer = run.ids.front();
                break;
            }
            continue;
        }
        switch (m.message) {
            case WM_QUIT:
                PostQuit(static_cast<int>(m.wparam));
                run.answer = EscapeAnswer(run.ids) ? EscapeAnswer(run.ids) : run.ids.front();
                break;
            case WM_KEYDOWN:
                if (m.wparam != VK_SHIFT && m.wparam != VK_CONTROL) BoxKey(run, static_cast<unsigned>(m.wparam), KeyIsDown(VK_SHIFT));
                break;
            case WM_KEYUP:
            case WM_CHAR:
            case WM_SYSKEYDOWN:
            case WM_SYSKEYUP:
                break;
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
            case WM_LBUTTONUP:
            case WM_RBUTTONDOWN:
            case WM_RBUTTONUP:
                // Only the box's own windows take clicks.
                if (WindowTopLevel(m.hwnd) == run.box) DispatchMsg(m);
                break;
            default:
                DispatchMsg(m);
                break;
        }
    }
}

}  // namespace

int ModalMessageBox(const char* text, const char* caption, unsigned style) {
    if (!ModalEnter()) return 0;
    const Hwnd owner = ActiveWindow();
    const Hwnd old_focus = FocusGet();
    const bool owner_was_enabled = owner && WindowIsEnabled(owner);
    if (owner_was_enabled) (void)WindowEnable(owner, false);
    BoxRun run;
    run.ids = ButtonsOf(style);
    run.outer = g_run;
    g_run = &run;
    if (BuildBox(run, text, caption, style, owner)) {
        RunBox(run, owner);
        // Closed by someone else: answered as Esc would, else the first button.
        if (!run.answer) run.answer = EscapeAnswer(run.ids) ? EscapeAnswer(run.ids) : run.ids.front();
    }
    if (WindowExists(run.box)) (void)WindowDestroy(run.box);
    g_run = run.outer;
    if (owner_was_enabled && WindowExists(owner)) (void)WindowEnable(owner, true);
    if (old_focus && WindowExists(old_focus)) (void)FocusSet(old_focus);
    InvalidateDisplay();
    ModalLeave();
    return run.answer;
}

}  // namespace mq::platform
