// Window procedures and their event mappings, scrolling, the popup menu,
// the main window's menu bar, the main window and its exit confirmation.
#include "ui/winprocs.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "lang/variables.h"
#include "platform/headless/headless.h"
#include "platform/term/terminal.h"
#include "platform/win/backend.h"
#include "platform/win/consts.h"
#include "platform/win/controls.h"
#include "platform/win/queue.h"
#include "ui/caption.h"
#include "ui/controls.h"
#include "ui/geometry.h"
#include "ui/pump.h"
#include "ui/services.h"
#include "ui/windows.h"
#include "ui/winstack.h"

namespace mq::ui {
namespace {

namespace pf = mq::platform;

// The main window while RunMainWindow's loop runs, and 0 otherwise; MainWindowTickStart starts the
// timer only while it is set.
Hwnd g_main_window = 0;

// The main window's own messages: it is open and its loop runs (posted
// once), and the timer of the periodic check.
constexpr unsigned kMainOpenedMsg = pf::WM_USER + 0x51;
constexpr unsigned kMainTickTimer = 0x51;
constexpr unsigned kMainTickMs = 1000;

// Mouse and menu commands set _LASTKEY to lk::None, which FieldPopupPosition reads to choose where
// a popup opens.
void SetLastKey(int key) { (void)lang::SysSet(lang::sys::LASTKEY, key); }

// The built-in main window handler.
Status MainWindowDefault(ScreenEvent event) {
    // Returns 1 to let the window go on, or to close it for MainClose, and 0 to keep it open;
    // MainWindowProc looks only at the low byte.
    switch (EventClass(event)) {
        case ev::MainClose: return ConfirmExit() ? 1 : 0;
        case ev::MenuItem: {
            core::AreaGuard guard;
            // The event parameter indexes kMenuActionList, where BuildMenuBarFromLines stored the
            // action of menu command n under index n.
            const StrDesc action = core::StrCopy(core::StoreGet(kMenuActionList, EventParam(event)));
            const MenuCommandFn run = InstalledServices().menu_command;
            // An empty action, a failed lookup or a missing runner does nothing. Statuses above
            // 121 are shown as errors, and the event always counts as handled.
            if (!action.ok() || action.length == 0 || !run) return 1;
            const Status s = run(action);
            if (s > 121) core::ShowError(s);
            return 1;
        }
        default: return 1;
    }
}

Status MainAction(ScreenEvent event) {
    const MainActionFn action = InstalledServices().main_action;
    // An installed main handler replaces the built-in one entirely, the exit confirmation
    // included.
    return action ? action(event) : MainWindowDefault(event);
}

std::vector<std::string_view> SplitComma(std::string_view list) {
    // An empty list gives one empty item, and "a,,b" gives three items with an empty middle one.
    std::vector<std::string_view> items;
    for (;;) {
        const std::size_t comma = list.find(',');
        items.push_back(list.substr(0, comma));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return items;
}

std::uint32_t Pack(int x, int y) {
    // x goes in the high 16 bits and y in the low, each clamped to 0 .. 65535, as PopupMenuChoice
    // unpacks them.
    return (static_cast<std::uint32_t>(std::clamp(x, 0, 0xFFFF)) << 16) |
           static_cast<std::uint32_t>(std::clamp(y, 0, 0xFFFF));
}

// Without a position function: the focused control's right bottom corner,
// else the centre of the top window (or of the work area). The terminal has
// no mouse pointer between clicks, so this stands in for the cursor.
std::uint32_t DefaultPoint() {
    const Hwnd focus = pf::FocusGet();
    // A focus with a parent is a control inside a window; a top-level focus falls through to the
    // window centre.
    if (focus && pf::WindowParent(focus)) {
        const pf::Rect r = pf::WindowRect(focus);
        return Pack(r.right, r.bottom);
    }
    const Hwnd top = TopWindow();
    const pf::Rect r = top ? pf::WindowRect(top) : pf::WorkArea();
    return Pack(r.left + r.width() / 2, r.top + r.height() / 2);
}

// The first comma of a menu line outside quotes; npos when none.
std::size_t QuotedComma(std::string_view line) {
    // An unclosed quote hides every later comma, so such a line returns npos and opens a popup.
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ',') {
            return i;
        }
    }
    return std::string_view::npos;
}

// A label trimmed and without one pair of enclosing quotes.
std::string_view Unquoted(std::string_view text) {
    while (!text.empty() && (text.front() == ' ')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ')) text.remove_suffix(1);
    // Only spaces are trimmed, and the quotes are removed only when the same quote character opens
    // and closes the label.
    if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return text;
}

// The menu file: name.PMT as written or in the default folder; empty when
// neither exists.
std::string FindMenuFile(StrDesc menu) {
    core::AreaGuard guard;
    std::string name(core::StrTrim(menu).view());
    // Only the text before the first comma names the menu: "MAIN,2" looks for MAIN.PMT.
    name = name.substr(0, name.find(','));
    if (name.empty()) return {};
    const std::string file = name + ".PMT";
    const StrDesc here = core::PathLocate(core::StrMake(file.data(), static_cast<std::uint16_t>(file.size())));
    // The name as located is tried first, then the default folder, with a separator added when it
    // lacks one; that path is cut to 4000 characters.
    if (here.ok() && core::PathExists(here)) return std::string(here.view());
    std::string folder(core::EnvValue(core::env::DefaultFolder).view());
    if (folder.empty()) return {};
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    const std::string there = folder + file;
    const StrDesc found = core::PathLocate(core::StrMake(there.data(), static_cast<std::uint16_t>(std::min<std::size_t>(there.size(), 4000))));
    if (found.ok() && core::PathExists(found)) return std::string(found.view());
    return {};
}

}  // namespace

// --- Procedures ----------------------------------------------------------------

ScreenEvent CommandEvent(unsigned id) {
    // Accept and Companion are checked first. The ranges then give the id's offset as a one-byte
    // parameter, and an id in none of them gives event 0, which DialogProc does not raise.
    if (id == ctl::Accept) return MakeEvent(ev::Button, kButtonAccept);
    if (id == ctl::Companion) return MakeEvent(ev::Button, kButtonCompanion);
    if (id >= ctl::ButtonBase && id <= ctl::ButtonLast) return MakeEvent(ev::Button, static_cast<std::uint8_t>(id - ctl::ButtonBase));
    if (id >= ctl::MenuBase && id <= ctl::MenuLast) return MakeEvent(ev::MenuItem, static_cast<std::uint8_t>(id - ctl::MenuBase));
    if (id >= ctl::PopupBase && id <= ctl::PopupLast) return MakeEvent(ev::PopupItem, static_cast<std::uint8_t>(id - ctl::PopupBase));
    if (id >= ctl::GridBase && id < ctl::LinesBase) return MakeEvent(ev::Grid, static_cast<std::uint8_t>(id - ctl::GridBase));
    // The parameter is one byte: lines commands beyond 255 are not mapped.
    if (id >= ctl::LinesBase && id - ctl::LinesBase <= 0xFF) return MakeEvent(ev::Lines, static_cast<std::uint8_t>(id - ctl::LinesBase));
    return 0;
}

int ScrollWindowBy(Hwnd h, int bar, unsigned code) {
    // Returns 0 when the bar has no scroll information, the unchanged position for codes it
    // ignores, and otherwise the result of storing the new position.
    pf::ScrollInfo info;
    info.mask = pf::SIF_ALL;
    if (!pf::ScrollInfoGet(h, bar, info)) return 0;
    const Size cell = CellMetrics();
    const int step = bar == pf::SB_VERT ? cell.height : cell.width;
    int pos = info.pos;
    switch (code) {
        // Line steps move two pixels and page steps one cell: the cell height for the vertical bar
        // and the width for the horizontal one.
        case pf::SB_LINEUP: pos -= 2; break;
        case pf::SB_LINEDOWN: pos += 2; break;
        case pf::SB_PAGEUP: pos -= step; break;
        case pf::SB_PAGEDOWN: pos += step; break;
        case pf::SB_THUMBTRACK: pos = info.track_pos; break;
        case pf::SB_TOP: pos = info.min; break;
        case pf::SB_BOTTOM: pos = info.max; break;
        default: return info.pos;
    }
    // The new position is kept within min .. max, where a max below min counts as min.
    pos = std::clamp(pos, info.min, std::max(info.min, info.max));
    // The children move by the old position minus the new one: scrolling down 16 pixels moves them
    // up 16, bringing the content below into view.
    const int delta = info.pos - pos;
    if (delta != 0) {
        if (bar == pf::SB_VERT)
            pf::ScrollChildren(h, 0, delta);
        else
            pf::ScrollChildren(h, delta, 0);
    }
    pf::ScrollInfo set;
    set.mask = pf::SIF_POS;
    set.pos = pos;
    return pf::ScrollInfoSet(h, bar, set);
}

LResult ScreenWindowProc(Hwnd h, unsigned msg, WParam w, LParam l) {
    switch (msg) {
        case pf::WM_DESTROY:
            // When PopWindow returns true, PostQuit is called for this window.
            if (PopWindow(h)) PostQuit(h);
            break;
        case pf::WM_SETFOCUS: {
            // A window already tagged with a screen is pushed again on the stack when SelectScreen
            // selects that screen.
            std::uint16_t tag = WindowTag(h);
            if (tag != kNoTag && SelectScreen(tag) == tag) (void)PushWindow(h, tag);
            // Only the screen opened for this window binds it: a screen
            // still current from a dialog that just closed must not.
            const std::uint16_t current = SelectScreen(kNoScreen);
            const ScreenWindowFn window_of = InstalledServices().screen_window;
            // An untagged window is bound to the current screen on its first focus, provided no
            // screen_window service is installed or that service names this window. The binding
            // raises FirstFocus; every other focus raises FocusIn.
            if (tag == kNoTag && current != kNoScreen && (!window_of || window_of(current) == h)) {
                (void)PushWindow(h, current);
                (void)RaiseEvent(h, MakeEvent(ev::FirstFocus));
            } else {
                (void)RaiseEvent(h, MakeEvent(ev::FocusIn));
            }
            break;
        }
        case pf::WM_KEYDOWN:
            // Escape goes through WM_CLOSE, so in a dialog the screen's ScreenClose handler can
            // still refuse.
            if (w == pf::VK_ESCAPE) (void)pf::SendMsg(h, pf::WM_CLOSE, 0, 0);
            break;
        case pf::MSG_SERIAL_DATA:
            (void)RaiseEvent(h, MakeEvent(ev::SerialData, static_cast<std::uint8_t>(w & 0xFF)));
            break;
        case pf::WM_HSCROLL:
            (void)ScrollWindowBy(h, pf::SB_HORZ, pf::LoWord(w));
            return 0;
        case pf::WM_VSCROLL:
            (void)ScrollWindowBy(h, pf::SB_VERT, pf::LoWord(w));
            return 0;
        default:
            break;
    }
    return pf::DefaultProc(h, msg, w, l);
}

LResult DialogProc(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (msg == pf::WM_COMMAND) {
        const unsigned id = pf::LoWord(w);
        switch (pf::HiWord(w)) {
            // A double click in a combo box acts as the Accept button.
            case pf::CBN_DBLCLK:
                (void)pf::SendMsg(h, pf::WM_COMMAND, pf::MakeWParam(ctl::Accept, 0), 0);
                return 0;
            case pf::CBN_SELENDOK:
                // Clearing _LASTKEY marks the event as coming from the mouse or a menu, so
                // FieldPopupPosition places a popup at the default point.
                SetLastKey(lk::None);
                (void)RaiseEvent(h, MakeEvent(ev::ComboOk));
                return 0;
            // Notification 0 is a button or menu command.
            case 0:
                if (const ScreenEvent e = CommandEvent(id)) {
                    SetLastKey(lk::None);
                    (void)RaiseEvent(h, e);
                }
                return 0;
            // Other notifications are swallowed and never reach the default procedure.
            default:
                return 0;
        }
    }
    if (msg == pf::WM_CLOSE) {
        // A ScreenClose result of 0 keeps the dialog open; any other result lets ScreenWindowProc
        // close it.
        if (RaiseEvent(h, MakeEvent(ev::ScreenClose)) == 0) return 0;
    }
    return ScreenWindowProc(h, msg, w, l);
}

LResult MainWindowProc(Hwnd h, unsigned msg, WParam w, LParam l) {
    // RunMainWindow posts this once after the window is up, so the hook runs inside the message
    // loop.
    if (msg == kMainOpenedMsg) {
        if (const MainHookFn opened = InstalledServices().main_opened) opened();
        return 0;
    }
    if (msg == pf::WM_TIMER && w == kMainTickTimer) {
        const MainTickFn tick = InstalledServices().main_tick;
        // The timer stops when no tick service is installed or the service returns false.
        if (!tick || !tick()) (void)pf::TimerKill(h, kMainTickTimer);
        return 0;
    }
    if (msg == pf::WM_SIZE) {
        // The logo fills the window, whatever its size.
        if (const Hwnd logo = pf::ChildById(h, kLogoControl)) {
            const Size c = ClientSize(h);
            (void)pf::WindowSetPos(logo, 3, 3, std::max(0, c.width - 6), std::max(0, c.height - 6));
        }
    }
    if (msg == pf::WM_COMMAND && pf::HiWord(w) == 0) {
        const unsigned id = pf::LoWord(w);
        (void)MainAction(static_cast<ScreenEvent>(((id - ctl::MenuBase) << 8) | ev::MenuItem));
        return 0;
    }
    if (msg == pf::WM_CLOSE) {
        // Only the low byte of the handler's result decides: 0 keeps the main window open.
        if ((MainAction(MakeEvent(ev::MainClose)) & 0xFF) == 0) return 0;
    }
    return ScreenWindowProc(h, msg, w, l);
}

// --- Popup menu ----------------------------------------------------------------

int PopupMenuChoice(Hwnd owner, StrDesc items, PopupPositionFn position) {
    // Returns 0 for an empty or failed list, a menu that cannot be made, or a popup closed without
    // a choice; otherwise it returns the chosen item's 1-based position.
    if (!items.ok() || items.length == 0) return 0;
    const Hmenu menu = pf::MenuCreatePopup();
    if (menu == 0) return 0;
    unsigned pos = 0;
    for (const std::string_view item : SplitComma(items.view())) {
        // At most 250 items are inserted, with ids 1700 to 1949; the rest are dropped.
        if (pos > static_cast<unsigned>(ctl::PopupLast - ctl::PopupBase)) break;
        (void)pf::MenuInsert(menu, pos, pf::MF_BYPOSITION | pf::MF_STRING, ctl::PopupBase + pos, item);
        ++pos;
    }
    const std::uint32_t at = position ? position() : DefaultPoint();
    Hwnd temp = 0;
    // Without an owner, a zero-sized topmost popup window owns the menu and is destroyed after the
    // menu closes.
    if (owner == 0) {
        temp = pf::WindowCreate(pf::WS_EX_TOPMOST, pf::kStaticClass, "", pf::WS_POPUP | pf::WS_DLGFRAME, 0, 0, 0, 0, 0, 0);
        owner = temp;
    }
    if (owner) (void)pf::WindowBringToTop(owner);
    const unsigned cmd = pf::MenuTrackPopup(menu, pf::TPM_RETURNCMD | pf::TPM_BOTTOMALIGN, static_cast<int>(at >> 16),
                                            static_cast<int>(at & 0xFFFF), owner);
    (void)pf::MenuDestroy(menu);
    if (temp) (void)pf::WindowDestroy(temp);
    // Id 1700 maps to 1 and 1701 to 2. A cancelled popup returns command 0, which is below
    // PopupBase and gives 0.
    return cmd >= static_cast<unsigned>(ctl::PopupBase) ? static_cast<int>(cmd) - (ctl::PopupBase - 1) : 0;
}

std::uint32_t FieldPopupPosition() {
    // After a key, the popup opens at the bottom right corner of the current field's control.
    // After a mouse command (_LASTKEY none), or without such a control, it opens at DefaultPoint.
    const int field = lang::SysGet(lang::sys::CUREDFLD);
    const Hwnd top = TopWindow();
    const Hwnd control = top ? pf::ChildById(top, ctl::FieldBase + field) : 0;
    if (lang::SysGet(lang::sys::LASTKEY) != lk::None && control) {
        const pf::Rect r = pf::WindowRect(control);
        return Pack(r.right, r.bottom);
    }
    return DefaultPoint();
}

// --- Menu bar ------------------------------------------------------------------

Hmenu BuildMenuBarFromLines(std::string_view text, std::string_view source) {
    // A popup still taking items; it is appended to its parent, under its caption, only when it is
    // closed.
    struct Open {
        Hmenu menu;
        std::string caption;
        int level;
    };
    const Hmenu root = pf::MenuCreateBar();
    if (root == 0) return 0;
    // The action list is emptied first, so action index n always matches command id MenuBase + n
    // of this bar.
    core::StoreClear(kMenuActionList);
    std::vector<Open> open;
    int leaves = 0;
    Status failure = core::st::OK;
    // Closes the popups at `level` or deeper, each into its parent.
    auto close_to = [&](int level) {
        // A popup that cannot be appended is destroyed rather than left behind.
        while (!open.empty() && open.back().level >= level) {
            const Open o = open.back();
            open.pop_back();
            const Hmenu parent = open.empty() ? root : open.back().menu;
            if (!pf::MenuAppend(parent, pf::MF_POPUP, o.menu, o.caption)) (void)pf::MenuDestroy(o.menu);
        }
    };
    while (!text.empty() && failure == core::st::OK) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        int level = 0;
        while (level < static_cast<int>(line.size()) && line[static_cast<std::size_t>(level)] == '\t') ++level;
        line.remove_prefix(static_cast<std::size_t>(level));
        // Lines that are empty or hold only spaces are skipped and close no popups.
        if (line.find_first_not_of(' ') == std::string_view::npos) continue;
        close_to(level);
        // A comma inside quotes belongs to the label ('Sales, North'), whose
        // quotes are not shown.
        const std::size_t comma = QuotedComma(line);
        if (comma == std::string_view::npos) {
            const Hmenu popup = pf::MenuCreatePopup();
            // A popup that cannot be made ends the reading, and what was built so far is still
            // closed into the bar.
            if (popup == 0) break;
            open.push_back(Open{popup, std::string(Unquoted(line)), level});
            continue;
        }
        // Commands beyond the menu-bar id range would collide with popup ids.
        if (leaves > ctl::MenuLast - ctl::MenuBase) {
            core::AreaGuard guard;
            const std::string detail = std::string(source.empty() ? std::string_view("the menu") : source) +
                                       ": more than " + std::to_string(ctl::MenuLast - ctl::MenuBase + 1) +
                                       " menu commands (the limit); the commands after it are left out";
            (void)core::SetErrorDetail(core::st::DATAOUTBOUND,
                                       core::StrMake(detail.data(), static_cast<std::uint16_t>(std::min<std::size_t>(detail.size(), 4000))));
            failure = core::Raise(core::mod::Screens, core::st::DATAOUTBOUND);
            break;
        }
        // The action is everything after the first unquoted comma, untrimmed, cut to 65534
        // characters.
        const std::string_view label = Unquoted(line.substr(0, comma));
        const std::string_view action = line.substr(comma + 1);
        const Hmenu parent = open.empty() ? root : open.back().menu;
        (void)pf::MenuAppend(parent, pf::MF_STRING, static_cast<std::uintptr_t>(ctl::MenuBase + leaves), label);
        const Status s = core::StoreSet(kMenuActionList, static_cast<std::uint16_t>(leaves),
                                        core::StrMake(action.data(), static_cast<std::uint16_t>(std::min<std::size_t>(action.size(), 0xFFFE))));
        // A failed store stops the loop after this command; the error is shown at the end when it
        // is above 121, and the bar is returned all the same.
        if (s != core::st::OK) failure = s;
        ++leaves;
    }
    // Closing to level 0 appends every popup still open, innermost first.
    close_to(0);
    if (failure > 121) core::ShowError(failure);
    return root;
}

Hmenu BuildMenuBar(StrDesc menu) {
    core::AreaGuard guard;
    // Lines the shell's menu reader queued (a PMT or PPN menu) come first.
    const std::string file = menu.ok() && core::StoreCount(kMenuLineQueue) == 0 ? FindMenuFile(menu) : std::string();
    if (!file.empty()) {
        const StrDesc text = core::FileReadJoined(core::StrMake(file.data(), static_cast<std::uint16_t>(file.size())), core::Lit("\n"));
        // An unreadable file shows its error and gives no bar.
        if (!text.ok()) {
            core::ShowError(core::StrCheck(text));
            return 0;
        }
        return BuildMenuBarFromLines(text.view(), file);
    }
    // Lines a menu reader queued already (list 38).
    const std::uint16_t n = core::StoreCount(kMenuLineQueue);
    if (n == 0) return 0;
    std::string lines;
    for (std::uint16_t i = 0; i < n; ++i) {
        lines += core::StoreGet(kMenuLineQueue, i).view();
        lines += '\n';
    }
    // The queue is emptied once its lines are joined, so the next call looks for a file again.
    core::StoreClear(kMenuLineQueue);
    return BuildMenuBarFromLines(lines, menu.ok() ? menu.view() : std::string_view{});
}

// --- Main window ---------------------------------------------------------------

void MainWindowTickStart() {
    // Starts only with a tick service and a live main window; MainWindowProc's WM_TIMER branch
    // then runs every second.
    if (InstalledServices().main_tick && g_main_window && pf::WindowExists(g_main_window))
        (void)pf::TimerSet(g_main_window, kMainTickTimer, kMainTickMs);
}

bool ConfirmExit() {
    core::AreaGuard guard;
    const ChildCountFn count = InstalledServices().child_count;
    const int children = count ? count() : 0;
    // With children running, the user is told the count (message 32 formatted with it twice, or
    // the bare text if formatting fails) and the exit is refused.
    if (children != 0) {
        const StrDesc text = core::StrFormat(1024, core::Msg(32), {children, children});
        (void)core::ShowMessage(text.ok() ? text : core::Msg(32), core::Lit(""), core::box::Warning);
        return false;
    }
    // _AUXSTAT bit 32 exits without asking.
    if (lang::SysGet(lang::sys::AUXSTAT) & 32) return true;
    const StrDesc text = core::StrFormat(1024, core::Msg(33), {0, 0});
    return core::Confirm(text.ok() ? text : core::Msg(33));
}

Status RunMainWindow(StrDesc menu, bool take_terminal) {
    // A terminal taken already (by the connection dialog at start-up) is
    // kept: opening it again would lose its input.
    if (take_terminal && &pf::CurrentBackend() == &pf::Headless()) {
        // The window system's state must exist before the terminal registers
        // its exit handler, so that it is still alive when the handler runs.
        (void)pf::WindowCount();
        // The headless backend is replaced by a terminal only when take_terminal is set. A failed
        // choice with no stated problem goes on with the current backend.
        if (!pf::ChooseBackend(false)) {
            // A terminal that cannot show the display: saying why beats a
            // run that ends at once without a word.
            const std::string problem = pf::TerminalProblem();
            if (!problem.empty()) {
                core::AreaGuard guard;
                (void)core::SetErrorDetail(core::st::SCREEN_ENVIRON, core::StrMake(problem.data(), static_cast<std::uint16_t>(std::min<std::size_t>(problem.size(), 1000))));
                return core::Raise(core::mod::Screens, core::st::SCREEN_ENVIRON);
            }
        }
    }
    // A font and an 80 x 24 layout are supplied when none are set, so the main window has cells to
    // size itself by.
    if (FontCount() == 0) (void)FontPush(24, 12, 400, "Lucida Console");
    if (DefaultLayout().columns == 0) SetDefaultLayout(80, 24);
    core::AreaGuard guard;
    // A bar is built only from a non-empty menu name, and it is destroyed if the window cannot be
    // made.
    const Hmenu bar = menu.ok() && menu.length ? BuildMenuBar(menu) : 0;
    const StrDesc title = CaptionText(core::Lit(""));
    const Hwnd main = CreateScreenWindow(kKindMain, 0, title.ok() ? title.view() : std::string_view{}, bar, kAll,
                                         kAll, MainWindowProc);
    if (main == 0) {
        if (bar) (void)pf::MenuDestroy(bar);
        // Returns the status CreateScreenWindow recorded, or 179 when none was recorded.
        const Status s = static_cast<Status>(core::LastStatus() & 0xFFFF);
        return s ? s : core::st::WINDOWS_CONTROL_ERROR;
    }
    // The main window is the whole display (on a terminal of 80 x 24 the
    // frame, caption and menu bar leave less than the layout's cells, and
    // scroll bars would take the rest) and follows its size.
    (void)pf::WindowShow(main, pf::SW_SHOWMAXIMIZED);
    (void)pf::ScrollBarShow(main, pf::SB_HORZ, false);
    (void)pf::ScrollBarShow(main, pf::SB_VERT, false);
    (void)ShowBitmapResource(main, kLogoResource, 0, 0, 0, 0);
    // g_main_window is set only while the loop runs. The opened message is posted before the loop,
    // so the hook runs once the loop is going.
    g_main_window = main;
    if (InstalledServices().main_opened) (void)pf::PostMsg(main, kMainOpenedMsg, 0, 0);
    RunWindowLoop(0);
    g_main_window = 0;
    // No input can come any more (a run without a terminal whose input
    // ended): the windows still open are closed without asking.
    for (int i = 0; TopWindow() != 0 && i < 2 * kStackSlots; ++i) {
        const Hwnd top = TopWindow();
        DestroyTopWindow();
        // A window whose procedure does not pop the stack is taken off here.
        if (TopWindow() == top) (void)PopWindow(top);
    }
    pf::Msg m;
    // Messages left in the queue are read and dropped.
    while (pf::PeekMsg(m)) {
    }
    return core::st::OK;
}

}  // namespace mq::ui
