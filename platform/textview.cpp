// The text viewer on the window system: a framed window of STATIC lines
// whose texts follow the scroll position, run on its own nested loop.
#include "platform/textview.h"

#include <algorithm>

#include "platform/headless/headless.h"
#include "platform/win/controls.h"
#include "platform/win/queue.h"
#include "platform/win/window.h"

namespace mq::platform {

namespace {

// Registered by the first Build and reused by every later viewer.
constexpr const char* kViewClass = "#TextView";
constexpr int kMinCols = 50;
constexpr int kTabWidth = 8;
constexpr int kSideStep = 8;  // columns Left and Right move

// The state one viewer shares among Build, Refresh, Key and Run; `lines` points at the caller's
// vector, which must outlive ShowTextViewer.
struct ViewRun {
    Hwnd win = 0;
    // May hold fewer rows than Build planned when a STATIC could not be created; the page size
    // follows its length.
    std::vector<Hwnd> rows;  // one STATIC per text row
    Hwnd status = 0;
    const std::vector<std::string>* lines = nullptr;
    int top = 0;
    int left = 0;
    int width = 0;  // text columns
    bool done = false;
};

int LongestLine(const std::vector<std::string>& lines) {
    std::size_t n = 0;
    for (const std::string& l : lines) n = std::max(n, l.size());
    return static_cast<int>(n);
}

// Shows the lines from `top` and the status line.
void Refresh(ViewRun& run) {
    const auto& lines = *run.lines;
    const int count = static_cast<int>(lines.size());
    const int page = static_cast<int>(run.rows.size());
    for (int i = 0; i < page; ++i) {
        const int at = run.top + i;
        std::string text;
        // Rows past the last line, or lines shorter than the horizontal offset, get empty text so
        // that a row's old content is cleared.
        if (at < count && run.left < static_cast<int>(lines[static_cast<std::size_t>(at)].size()))
            text = lines[static_cast<std::size_t>(at)].substr(static_cast<std::size_t>(run.left),
                                                              static_cast<std::size_t>(run.width));
        (void)WindowSetText(run.rows[static_cast<std::size_t>(i)], text);
    }
    const int last = std::min(count, run.top + page);
    std::string status = count == 0 ? std::string("(no lines)")
                                    : "Lines " + std::to_string(run.top + 1) + "-" + std::to_string(last) + " of " +
                                          std::to_string(count);
    status += " | Up Down PgUp PgDn | Enter closes";
    (void)WindowSetText(run.status, status.substr(0, static_cast<std::size_t>(run.width)));
    InvalidateDisplay();
}

void Key(ViewRun& run, unsigned vk) {
    const int count = static_cast<int>(run.lines->size());
    const int page = std::max(1, static_cast<int>(run.rows.size()));
    // Example: 100 lines on a page of 20 give 80, so the last page is full rather than mostly
    // empty.
    const int max_top = std::max(0, count - page);
    const int max_left = std::max(0, LongestLine(*run.lines) - run.width);
    switch (vk) {
        case VK_RETURN:
        case VK_ESCAPE: run.done = true; return;
        case VK_UP: run.top -= 1; break;
        case VK_DOWN: run.top += 1; break;
        case VK_PRIOR: run.top -= page; break;
        case VK_NEXT: run.top += page; break;
        case VK_HOME: run.top = 0; run.left = 0; break;
        case VK_END: run.top = max_top; break;
        case VK_LEFT: run.left -= kSideStep; break;
        case VK_RIGHT: run.left += kSideStep; break;
        default: return;
    }
    // Every move is clamped afterwards, so Up at the top or PgDn near the end just stops at the
    // limit.
    run.top = std::clamp(run.top, 0, max_top);
    run.left = std::clamp(run.left, 0, max_left);
    Refresh(run);
}

bool Build(ViewRun& run, std::string_view caption, Hwnd owner) {
    if (!WindowClassExists(kViewClass) && !RegisterWindowClass(kViewClass, DefaultProc)) return false;
    int screen_cols = 80, screen_rows = 24;
    CurrentBackend().Size(screen_cols, screen_rows);
    const auto& lines = *run.lines;
    // Frame and one blank column each side; the text rows and the status row.
    const int want_cols = std::max({LongestLine(lines), static_cast<int>(caption.size()) + 4, kMinCols}) + 4;
    const int cols = std::max(4, std::min(want_cols, screen_cols - 2));
    const int want_rows = static_cast<int>(std::max<std::size_t>(lines.size(), 1)) + 3;
    // Example: 100 lines on a 24-row screen want 103 rows and get 22, which leaves 19 text rows
    // above the status row.
    const int rows = std::max(4, std::min(want_rows, screen_rows - 2));
    const int col = std::max(0, (screen_cols - cols) / 2);
    const int row = std::max(0, (screen_rows - rows) / 2);
    const CellSize cell = CellMetrics();
    run.win = WindowCreate(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME, kViewClass, caption,
                           WS_POPUP | WS_CAPTION | WS_VISIBLE, col * cell.width, row * cell.height,
                           cols * cell.width, rows * cell.height, owner, 0);
    if (!run.win) return false;
    run.width = std::max(1, cols - 4);
    const int text_rows = std::max(1, rows - 3);
    for (int i = 0; i < text_rows; ++i) {
        // Each row starts one cell in, after the blank column, and lies i rows down; all the
        // children share the id 0xFFFF.
        const Hwnd r = WindowCreate(0, kStaticClass, "", WS_CHILD | WS_VISIBLE, cell.width, i * cell.height,
                                    run.width * cell.width, cell.height, run.win, 0xFFFF);
        if (r) run.rows.push_back(r);
    }
    run.status = WindowCreate(0, kStaticClass, "", WS_CHILD | WS_VISIBLE, cell.width, text_rows * cell.height,
                              run.width * cell.width, cell.height, run.win, 0xFFFF);
    Refresh(run);
    return true;
}

void Run(ViewRun& run, Hwnd owner) {
    while (!run.done && WindowExists(run.win)) {
        Msg m;
        if (!PeekMsg(m)) {
            // Whenever the queue is empty, the owner is told, as a dialog box would tell it, that
            // the viewer waits for input.
            if (owner) (void)SendMsg(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, static_cast<LParam>(run.win));
            // The owner's handling may post messages, so the queue is checked again before
            // waiting.
            if (QueuedMessageCount() > 0) continue;
            // Ends the loop when a headless script has run out, which is how ShowTextViewer
            // returns at once when no more input can come.
            if (InputExhausted() || !WaitMsg(-1)) break;
            continue;
        }
        switch (m.message) {
            case WM_QUIT:
                // WM_QUIT is posted again so that the outer loop also ends after the viewer
                // closes.
                PostQuit(static_cast<int>(m.wparam));
                run.done = true;
                break;
            case WM_KEYDOWN:
                // Keys are handled here instead of being dispatched, since the viewer's class only
                // has DefaultProc.
                Key(run, static_cast<unsigned>(m.wparam));
                break;
            // Other keyboard and mouse input is dropped, so it reaches neither the rows nor the
            // disabled owner.
            case WM_KEYUP:
            case WM_CHAR:
            case WM_SYSKEYDOWN:
            case WM_SYSKEYUP:
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
            case WM_LBUTTONUP:
            case WM_RBUTTONDOWN:
            case WM_RBUTTONUP:
                break;
            default:
                DispatchMsg(m);
                break;
        }
    }
}

}  // namespace

std::vector<std::string> ViewerLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
        } else if (c == '\t') {
            // Pads to the next multiple of 8, counted in the line's bytes so far: a line of 3
            // bytes gets 5 spaces.
            line.append(static_cast<std::size_t>(kTabWidth - static_cast<int>(line.size()) % kTabWidth), ' ');
        } else if (c == 0x1B) {
            // A CSI sequence (colours, cursor moves) up to its final letter.
            if (i + 1 < text.size() && text[i + 1] == '[') {
                // Skips ESC and '[', then the parameter bytes up to a final byte in '@'..'~'; the
                // loop's ++i steps past that final byte. An ESC without '[' is dropped alone, and
                // an unterminated sequence runs to the end.
                i += 2;
                while (i < text.size() && !(text[i] >= '@' && text[i] <= '~')) ++i;
            }
        } else if (c >= 32 && c != 127) {
            // This filter drops CR, which is what removes the CR of a CR LF; bytes 128 and above
            // are kept.
            line += static_cast<char>(c);
        }
    }
    // A last line without LF is kept: "a" and "a\n" each give one line, "\n" gives one empty line,
    // and "" gives none.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

bool ShowTextViewer(std::string_view caption, const std::vector<std::string>& lines) {
    if (!ModalEnter()) return false;
    const Hwnd owner = ActiveWindow();
    const Hwnd old_focus = FocusGet();
    const bool owner_was_enabled = owner && WindowIsEnabled(owner);
    // The owner is disabled only when it was enabled, and it is re-enabled below only in that
    // case.
    if (owner_was_enabled) (void)WindowEnable(owner, false);
    ViewRun run;
    run.lines = &lines;
    const bool shown = Build(run, caption, owner);
    if (shown) Run(run, owner);
    // This cleanup runs whether Build failed or the loop ended: the viewer is destroyed before the
    // owner is re-enabled and focus restored, and ModalLeave comes last to pair with ModalEnter.
    if (WindowExists(run.win)) (void)WindowDestroy(run.win);
    if (owner_was_enabled && WindowExists(owner)) (void)WindowEnable(owner, true);
    if (old_focus && WindowExists(old_focus)) (void)FocusSet(old_focus);
    InvalidateDisplay();
    ModalLeave();
    return shown;
}

}  // namespace mq::platform
