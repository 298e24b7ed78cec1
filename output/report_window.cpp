// The report window: reading the temporary file, the window with its
// buttons and text, and the modal wait until a button or Esc closes it.
#include "output/report_window.h"

#include <algorithm>
#include <cstdio>

#include "core/lists.h"
#include "core/messages.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "lang/variables.h"
#include "output/devices.h"
#include "output/outfile.h"
#include "platform/win/consts.h"
#include "platform/win/controls.h"
#include "platform/win/queue.h"
#include "platform/win/window.h"
#include "ui/controls.h"
#include "ui/pump.h"
#include "ui/windows.h"
#include "ui/winstack.h"

namespace mq::output {
namespace {

namespace pf = mq::platform;
using pf::Hwnd;
using pf::LParam;
using pf::LResult;
using pf::WParam;

// Shows a report file in a modal window. ReadCapped loads at most kReportWindowCap bytes of it.
// ReportWindowShow then sizes a popup from the column and line counts, clipped to the work area
// and centred, and lays a row of buttons from ReportButtons above a read-only multiline edit. It
// runs the modal loop until the window is gone. ReportProc turns a click into the button's
// position in _CUREDFLD and destroys the window. TextProc subclasses the edit so Esc closes the
// parent, chaining other messages to the procedure kept in g_text_proc.
constexpr std::size_t kPiece = 1024;
// Room beside and below the text for the frame and the button row.
constexpr int kExtraWidth = 24;
constexpr int kExtraHeight = 48;
// Five extra cell widths are added to the requested column count.
constexpr int kExtraColumns = 5;

// The edit's procedure from before subclassing, which TextProc hands unhandled messages to.
pf::WindowProc g_text_proc = nullptr;

// Appends until the cap is reached or a short read marks the end, e.g. a 2,500-byte file reads
// 1,024, 1,024, then 452 bytes and stops; false when the file cannot be opened or a read error
// occurred.
bool ReadCapped(const std::string& path, std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char piece[kPiece];
    for (;;) {
        // Room is measured against text's current size, so any text already present counts toward
        // the cap.
        const std::size_t room = kReportWindowCap - text.size();
        if (room == 0) break;
        const std::size_t n = std::fread(piece, 1, std::min(room, kPiece), f);
        text.append(piece, n);
        if (n < kPiece) break;
    }
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Esc in the text closes the window.
LResult TextProc(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (msg == pf::WM_KEYDOWN && w == pf::VK_ESCAPE) {
        (void)pf::PostMsg(pf::WindowParent(h), pf::WM_CLOSE, 0, 0);
        return 0;
    }
    // Falls back to the default procedure when no earlier procedure was recorded.
    return pf::CallProc(g_text_proc ? g_text_proc : pf::DefaultProc, h, msg, w, l);
}

LResult ReportProc(Hwnd h, unsigned msg, WParam w, LParam l) {
    switch (msg) {
        case pf::WM_COMMAND: {
            const int id = static_cast<int>(pf::LoWord(w));
            // Only ids above kReportButtonBase count, e.g. a click from id 3002 stores 2 in
            // _CUREDFLD before the window is destroyed.
            if (pf::HiWord(w) == pf::BN_CLICKED && id > kReportButtonBase) {
                (void)lang::SysSet(lang::sys::CUREDFLD, id - kReportButtonBase);
                (void)pf::WindowDestroy(h);
                return 0;
            }
            break;
        }
        case pf::WM_KEYDOWN:
            if (w == pf::VK_ESCAPE) {
                (void)pf::PostMsg(h, pf::WM_CLOSE, 0, 0);
                return 0;
            }
            break;
        case pf::WM_DESTROY:
            // When PopWindow reports the window was on the stack, a quit is posted to end the
            // modal wait.
            if (ui::PopWindow(h)) ui::PostQuit(h);
            break;
        default: break;
    }
    return pf::DefaultProc(h, msg, w, l);
}

}  // namespace

std::string ReportButtons() {
    core::AreaGuard guard;
    const StrDesc labels = core::EnvValue(core::env::ButtonLabels);
    // An ENV value of length 0 falls back to message 20.
    return std::string(labels.length ? labels.view() : core::Msg(20).view());
}

Status ReportWindowShow(const std::string& path, int width, int lines) {
    std::string text;
    if (!ReadCapped(path, text)) return DeviceFail(core::st::DISK_IO, path);
    const pf::CellSize cell = pf::CellMetrics();
    const pf::Rect work = pf::WorkArea();
    // Width is (columns, at least 1, plus 5) cells plus frame room, capped at the work area, e.g.
    // 80 columns of 8-pixel cells give 85*8+24 = 704.
    const int w = std::min((std::max(width, 1) + kExtraColumns) * cell.width + kExtraWidth, work.width());
    // Height is lines (at least 1) cells plus room for frame and buttons, capped at the work area
    // height.
    const int h = std::min(std::max(lines, 1) * cell.height + kExtraHeight, work.height());
    const Hwnd owner = ui::TopWindow();
    const Hwnd win = ui::CreateAppWindow(kReportClass, kReportTitle,
                                         pf::WS_POPUP | pf::WS_CAPTION | pf::WS_SYSMENU | ui::kModalFlag,
                                         work.left + (work.width() - w) / 2, work.top + (work.height() - h) / 2, w,
                                         h, 0, ReportProc);
    if (!win) return core::st::WINDOWS_CONTROL_ERROR;
    const pf::Rect client = pf::ClientRect(win);
    // The button row is two cells high and the text starts below it.
    const int row = 2 * cell.height;
    core::AreaGuard guard;
    const std::string captions = ReportButtons();
    const int count = core::ListCount(View(captions), ',');
    int x = 0;
    for (int i = 1; i <= count; ++i) {
        const std::string caption(core::ListItem(View(captions), ',', i).view());
        // Each button is its caption plus four cells wide, and one cell separates neighbouring
        // buttons.
        const int bw = (static_cast<int>(caption.size()) + 4) * cell.width;
        const Hwnd b = pf::WindowCreate(0, pf::kButtonClass, caption,
                                        pf::WS_CHILD | pf::WS_VISIBLE | pf::WS_TABSTOP | pf::BS_PUSHBUTTON, x, 0,
                                        bw, row, win, static_cast<std::uintptr_t>(kReportButtonBase + i));
        (void)ui::SetControlFont(b, 2);
        x += bw + cell.width;
    }
    // The edit fills the client area below the button row but is never less than one cell high.
    const Hwnd edit = pf::WindowCreate(
        0, pf::kEditClass, text,
        pf::WS_CHILD | pf::WS_VISIBLE | pf::WS_VSCROLL | pf::WS_HSCROLL | pf::ES_MULTILINE | pf::ES_READONLY, 0,
        row, client.width(), std::max(cell.height, client.height() - row), win,
        static_cast<std::uintptr_t>(kReportTextId));
    if (edit) {
        (void)ui::SetControlFont(edit, 2);
        const pf::WindowProc old = pf::WindowSetProc(edit, TextProc);
        // The old procedure is kept only when it is not TextProc itself, so a second window does
        // not make TextProc chain to itself.
        if (old != TextProc) g_text_proc = old;
        (void)pf::FocusSet(edit);
    }
    (void)pf::WindowShow(win, pf::SW_SHOW);
    ui::RunModal(owner, win);
    // A run without input (a batch run) leaves the window open: close it.
    if (pf::WindowExists(win)) (void)pf::WindowDestroy(win);
    return core::st::OK;
}

}  // namespace mq::output
