// Choosing: the selection list, and the file and folder choosers.
#include "ui/choose.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/environ.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "lang/variables.h"
#include "platform/win/consts.h"
#include "platform/win/controls.h"
#include "platform/win/queue.h"
#include "ui/geometry.h"
#include "ui/keymap.h"
#include "ui/pump.h"
#include "ui/windows.h"
#include "ui/winstack.h"

namespace mq::ui {
namespace {

namespace pf = mq::platform;
using pf::LParam;
using pf::LResult;
using pf::WParam;

constexpr std::uint32_t kSelectionStyle = 0x80C80080;  // popup, caption, system menu, modal flag
constexpr std::uint32_t kListStyle = 0x50800401;       // child, visible, border, notify, wants keys

// STAT carries the selection's answer out of the window loop; ChooseFromList reads it after
// RunWindowLoop returns.
void set_stat(int value) { (void)lang::SysSet(lang::sys::STAT, value); }

// A failed descriptor becomes an empty string.
std::string text(StrDesc d) { return d.ok() ? std::string(d.view()) : std::string(); }

// The items of a comma list, surrounding blanks and quotes removed.
std::vector<std::string> list_items(StrDesc list) {
    std::vector<std::string> items;
    const int n = core::ListCount(list, ',');
    for (int i = 1; i <= n; ++i) {
        // A guard per item keeps each item's trimmed and unquoted temporaries to one iteration.
        core::AreaGuard guard;
        items.push_back(text(core::StrUnquote(core::StrTrim(core::ListItem(list, ',', i)))));
    }
    return items;
}

// --- Selection window ----------------------------------------------------------

// The pushed button of a selection window: its number (1-based), 0 when none.
int pushed_button(Hwnd h) {
    // Button ids run consecutively from kChooseButtonBase; the scan stops at the first id without
    // a child, and the pushed button's number is its offset plus 1.
    for (int id = kChooseButtonBase; id <= kChooseButtonLast; ++id) {
        const Hwnd b = pf::ChildById(h, id);
        if (!b) break;
        if (pf::SendMsg(b, pf::BM_GETSTATE, 0, 0) & pf::BST_PUSHED) return id - kChooseButtonBase + 1;
    }
    return 0;
}

// Counts consecutive ids from kChooseButtonBase until one has no child window.
int button_count(Hwnd h) {
    int n = 0;
    while (pf::ChildById(h, kChooseButtonBase + n)) ++n;
    return n;
}

// Moves the pushed look: Up to the previous button (from the first to the
// last), Down to the next (from the last to the first); with none pushed Up
// pushes the first and Down the last.
void move_pushed(Hwnd h, bool up) {
    const int n = button_count(h);
    if (n == 0) return;
    const int now = pushed_button(h);
    // With 3 buttons: pushed 1 and Up gives 3, pushed 3 and Down gives 1, none pushed and Down
    // gives 3.
    int next;
    if (now == 0)
        next = up ? 1 : n;
    else
        next = up ? (now == 1 ? n : now - 1) : (now == n ? 1 : now + 1);
    // The old button's pushed look is cleared before the new one is set, so only one button looks
    // pushed.
    if (now) (void)pf::SendMsg(pf::ChildById(h, kChooseButtonBase + now - 1), pf::BM_SETSTATE, 0, 0);
    (void)pf::SendMsg(pf::ChildById(h, kChooseButtonBase + next - 1), pf::BM_SETSTATE, 1, 0);
}

// Ends the selection loop with a choice (0 only records "none").
void choose_item(Hwnd h, int value) {
    // A value of 0 does not post a quit, so Enter with no button pushed records none and the loop
    // keeps waiting.
    set_stat(value);
    if (value != 0) PostQuit(h);
}

LResult selection_proc(Hwnd h, unsigned msg, WParam w, LParam l) {
    switch (msg) {
        // A destroyed selection window is taken off the window stack.
        case pf::WM_DESTROY:
            (void)PopWindow(h);
            return 0;
        case pf::WM_CLOSE:
            // The caller destroys the window: closing only gives up the choice.
            set_stat(0);
            PostQuit(h);
            return 0;
        // Keys on the window itself, and those its buttons forward, in button mode.
        case pf::WM_KEYDOWN:
            switch (LogicalKey(static_cast<unsigned>(w))) {
                case lk::Escape:
                    set_stat(0);
                    PostQuit(h);
                    return 0;
                // Enter takes the pushed button's number; with none pushed the window stays open.
                case lk::Enter: choose_item(h, pushed_button(h)); return 0;
                case lk::Up: move_pushed(h, true); return 0;
                case lk::Down: move_pushed(h, false); return 0;
                default: return 0;
            }
        // A list box key: LoWord is the key, HiWord the current item; -2 tells the list box the
        // key was handled, -1 lets it act by default, such as moving the selection.
        case pf::WM_VKEYTOITEM:
            switch (LogicalKey(pf::LoWord(w))) {
                case lk::Escape:
                    set_stat(0);
                    PostQuit(h);
                    return -2;
                // The current item is 0-based, so the answer is its index plus 1.
                case lk::Enter: choose_item(h, static_cast<int>(pf::HiWord(w)) + 1); return -2;
                default: return -1;
            }
        case pf::WM_COMMAND: {
            const int id = static_cast<int>(pf::LoWord(w));
            const unsigned code = pf::HiWord(w);
            // A double-click in the list chooses the current item, 1-based; a click on button id
            // kChooseButtonBase + k chooses k + 1.
            if (id >= kChooseListId && id <= kChooseListLast && code == pf::LBN_DBLCLK) {
                const Hwnd list = pf::ChildById(h, id);
                choose_item(h, static_cast<int>(pf::SendMsg(list, pf::LB_GETCURSEL, 0, 0)) + 1);
            } else if (id >= kChooseButtonBase && id <= kChooseButtonLast && code == pf::BN_CLICKED) {
                choose_item(h, id - (kChooseButtonBase - 1));
            }
            return 0;
        }
        default: return pf::DefaultProc(h, msg, w, l);
    }
}

// Buttons pass the keys the selection answers to their window.
LResult selection_button_proc(Hwnd h, unsigned msg, WParam w, LParam l) {
    // These four keys go to the selection window so they work with a button focused; every other
    // message goes to the standard button procedure.
    if (msg == pf::WM_KEYDOWN) {
        const std::uint8_t key = LogicalKey(static_cast<unsigned>(w));
        if (key == lk::Escape || key == lk::Enter || key == lk::Up || key == lk::Down)
            return pf::SendMsg(pf::WindowParent(h), msg, w, l);
    }
    return pf::CallProc(pf::WindowClassProc(pf::kButtonClass), h, msg, w, l);
}

// Where a new selection window goes: the given point, beside the focused
// control, or centred; always inside the work area.
pf::Point place(pf::Rect outer, std::optional<pf::Point> position, bool beside_focus) {
    // The centred position is the fallback when no point is given and the focus rule does not
    // apply.
    const pf::Rect work = pf::WorkArea();
    pf::Point at{work.left + (work.width() - outer.width()) / 2, work.top + (work.height() - outer.height()) / 2};
    const Hwnd focus = pf::FocusGet();
    if (position) {
        at = *position;
    } else if (beside_focus && focus && pf::WindowParent(focus)) {
        const pf::Rect r = pf::WindowRect(focus);
        at = {r.right, r.top};
    }
    // The max keeps the upper bound at least the lower one, so a window larger than the work area
    // sits at its left or top edge.
    at.x = std::clamp(at.x, work.left, std::max(work.left, work.right - outer.width()));
    at.y = std::clamp(at.y, work.top, std::max(work.top, work.bottom - outer.height()));
    // On whole cells, where the display draws.
    const Size cell = CellMetrics();
    // Rounds down to a cell boundary measured from the work area's origin: cell width 8 and x =
    // work.left + 21 gives work.left + 16; max(1, ...) guards against zero metrics.
    at.x -= (at.x - work.left) % std::max(1, cell.width);
    at.y -= (at.y - work.top) % std::max(1, cell.height);
    return at;
}

}  // namespace

std::uint16_t ChooseFromList(StrDesc title, StrDesc list, std::uint16_t flags, std::optional<pf::Point> position) {
    // A failed or empty title or list, or a list without items, answers kNoList.
    if (!title.ok() || !list.ok() || title.length == 0 || list.length == 0) return kNoList;
    const std::vector<std::string> items = list_items(list);
    const int n = static_cast<int>(items.size());
    if (n == 0) return kNoList;
    std::size_t longest = 0;
    for (const std::string& s : items) longest = std::max(longest, s.size());
    // Each item needs its longest text plus 5 cells.
    const int w = static_cast<int>(longest) + 5;
    const Size cell = CellMetrics();
    // The override layout is saved, since the list box mode replaces it and it is put back before
    // returning.
    const ScreenLayout saved = OverrideLayout();
    const pf::Rect work = pf::WorkArea();
    // The frame of an empty client rectangle is the frame's own size, subtracted to find how many
    // cell rows fit.
    const pf::Rect frame = pf::AdjustFrameRect(pf::Rect{0, 0, 0, 0}, kSelectionStyle, false);
    const int room_rows = std::max(1, (work.height() - frame.height()) / std::max(1, cell.height));
    const bool list_box = (flags & choose::ListBox) != 0;

    // The client area in cells: one row per item in a list box; buttons one
    // row each (with a row between them while there is room) in as many
    // columns as the work area needs.
    int client_cols, client_rows, per_column = n, button_cols = 1, button_width = 0;
    if (list_box) {
        // The list box has one row per item, capped by the rows of the layout in force when it has
        // any; the override layout is set to at least 15 columns.
        const int r = std::min<int>(n, LayoutInForce().rows ? LayoutInForce().rows : n);
        const int c = std::max<int>(w, static_cast<int>(title.length));
        SetOverrideLayout(static_cast<std::uint16_t>(std::max(15, c)), static_cast<std::uint16_t>(r));
        client_cols = c;
        // The client rows are also capped to what the work area holds.
        client_rows = std::min(r, room_rows);
    } else {
        button_width = std::max(w, 12);
        // Spaced when 2n+1 rows fit: room 20 and n = 5 gives 11 rows, one column; n = 30 is not
        // spaced, so 20 per column, 2 columns and 20 rows.
        const bool spaced = 2 * n + 1 <= room_rows;
        const int slots = spaced ? (room_rows - 1) / 2 : room_rows;
        per_column = std::max(1, std::min(n, slots));
        button_cols = (n + per_column - 1) / per_column;
        // Each button column takes button_width + 2 cells plus 2 overall, and the width is at
        // least the title plus 4.
        client_cols = std::max<int>(button_cols * (button_width + 2) + 2, static_cast<int>(title.length) + 4);
        client_rows = spaced ? 2 * per_column + 1 : per_column;
    }

    // Without NewWindow the list or buttons go into the current top window.
    Hwnd window = TopWindow();
    if (flags & choose::NewWindow) {
        const pf::Rect outer = pf::AdjustFrameRect(
            pf::Rect{0, 0, client_cols * cell.width, client_rows * cell.height}, kSelectionStyle, false);
        const pf::Point at = place(outer, position, (flags & choose::BesideFocus) != 0);
        // The window is cut at the work area's right and bottom edges.
        const pf::Rect fitted{at.x, at.y, std::min(at.x + outer.width(), work.right),
                              std::min(at.y + outer.height(), work.bottom)};
        const std::string name(title.view());
        window = CreateAppWindow(name, name, kSelectionStyle, fitted.left, fitted.top, fitted.width(), fitted.height(), 0,
                                 selection_proc);
    }
    // When no window is made, the override layout is restored and 0 returned.
    if (!window) {
        if (OverrideLayout() != saved) SetOverrideLayout(saved.columns, saved.rows);
        return 0;
    }
    if (list_box) {
        const pf::Rect client = pf::ClientRect(window);
        // The list box fills the client area; the first item is selected and focused, so arrows
        // move the selection and Enter chooses through WM_VKEYTOITEM.
        const Hwnd box = pf::WindowCreate(0, pf::kListBoxClass, "", kListStyle, 0, 0, client.width(), client.height(),
                                          window, kChooseListId);
        for (const std::string& s : items) (void)pf::SendMsg(box, pf::LB_ADDSTRING, 0, reinterpret_cast<LParam>(s.c_str()));
        (void)pf::SendMsg(box, pf::LB_SETCURSEL, 0, 0);
        (void)pf::FocusSet(box);
    } else {
        // Derived again from the rows: a spaced layout has 2 * per_column + 1 rows, more than
        // per_column.
        const bool spaced = client_rows > per_column;
        // No buttons are made beyond the id range, even when there are more items.
        for (int i = 0; i < n && i <= kChooseButtonLast - kChooseButtonBase; ++i) {
            const int col = i / per_column, row = i % per_column;
            // One cell of margin plus the column offset; when spaced, button rows fall on odd cell
            // rows, so row 2 sits at cell row 5.
            const int x = (1 + col * (button_width + 2)) * cell.width;
            const int y = (spaced ? 1 + 2 * row : row) * cell.height;
            const Hwnd b = pf::WindowCreate(0, pf::kButtonClass, items[static_cast<std::size_t>(i)],
                                            pf::WS_CHILD | pf::WS_VISIBLE | pf::BS_PUSHBUTTON, x, y,
                                            button_width * cell.width, cell.height, window,
                                            static_cast<std::uintptr_t>(kChooseButtonBase + i));
            if (b) (void)pf::WindowSetProc(b, selection_button_proc);
        }
        (void)pf::FocusSet(window);
    }
    // STAT is cleared so a window closed without a choice answers 0.
    set_stat(0);
    RunWindowLoop(window);
    const std::uint16_t result = static_cast<std::uint16_t>(lang::SysGet(lang::sys::STAT));
    // The changed override is cleared, and the saved one set again only when it had columns.
    if (OverrideLayout() != saved) {
        SetOverrideLayout(0, 0);
        if (saved.columns) SetOverrideLayout(saved.columns, saved.rows);
    }
    return result;
}

// --- File and folder choosers ----------------------------------------------------

FileDialogSetting FileDialogFor(std::uint16_t dialog_selector) {
    struct Kind {
        int selector;
        int message;
        int type;        // the definition file type of the extension
        bool own_name;   // the initial name is a file of its own, not a pattern
        const char* name;
    };
    // Per kind: its selector, the message holding the filter's label, the file type, and whether
    // the initial name is a fixed file; selector 10 shares type and message with 1 but opens with
    // a pattern.
    static constexpr auto kKinds = std::to_array<Kind>({
        {1, 61, core::ftype::Dictionary, true, "DICC.DAT"},
        {2, 62, core::ftype::Screen, false, ""},
        {3, 63, core::ftype::PrintDoc, false, ""},
        {4, 64, core::ftype::Script, false, ""},
        {5, 65, core::ftype::Selector, false, ""},
        {6, 66, core::ftype::Menu, true, "MENU.PPN"},
        {7, 67, core::ftype::Pdf, false, ""},
        {8, 68, core::ftype::Text, false, ""},
        {10, 61, core::ftype::Dictionary, false, ""},
    });
    static_assert(kKinds.size() == 9);
    core::AreaGuard guard;
    FileDialogSetting out;
    const int kind = dialog_selector & selector::KindMask;
    const std::string prefix =
        (dialog_selector & selector::Prefix) ? text(core::StrSub(core::EnvValue(core::env::AppName), 0, 2)) : "??";
    const Kind* found = nullptr;
    // There is no break, so the last match wins; the table's selectors are all distinct.
    for (const Kind& k : kKinds)
        if (k.selector == kind) found = &k;
    if (found) {
        out.extension = text(core::FileTypeExtension(found->type));
        const std::string pattern = "*." + out.extension;
        const StrDesc filter = core::Msg(found->message);
        // The filter's label is item 1 of the kind's message, formatted with the pattern twice;
        // the pattern itself is the filter's value.
        out.filters.emplace_back(text(core::StrFormat(200, core::ListItem(filter, ',', 1), {pattern.c_str(), pattern.c_str()})), pattern);
        // A fixed name goes after the prefix as it is; otherwise the prefix is followed by "*."
        // and the extension.
        out.initial = prefix + (found->own_name ? found->name : "*." + out.extension);
    } else {
        out.initial = prefix + "*";
    }
    // Every result ends with the all-files filter, so the filter list is never empty; ChooseFile
    // takes its front() on that basis.
    out.filters.emplace_back(text(core::StrFormat(200, core::ListItem(core::Msg(60), ',', 1), {"*.*", "*.*"})), "*.*");
    return out;
}

namespace {

// The file chooser's window: the folder shown, a name field, the filters
// and the entries of the folder (folders first, in brackets).
constexpr int kFolderLabel = 4001;
constexpr int kNameEdit = 2000;
constexpr int kFilterCombo = 2001;
constexpr int kEntryList = kChooseListId;
constexpr unsigned kChooserKey = pf::WM_USER + 0x61;  // a key from a child: wParam the logical key, lParam the child

// The state of the running chooser, reached by the window procedures through g_chooser;
// run_chooser saves the outer pointer and restores it after.
struct Chooser {
    bool folders_only = false;
    std::vector<std::pair<std::string, std::string>> filters;
    // Filters files only; folders are always listed.
    std::string pattern = "*";
    std::vector<std::string> entries;  // shown names; folders end with "/"
    std::string chosen;
    bool done = false;
};
Chooser* g_chooser = nullptr;

// * and ? over a name, without case, as names compare on the application's side.
bool wild_match(std::string_view pattern, std::string_view name) {
    // On a mismatch after a '*', the star absorbs one more character of the name and matching
    // resumes; '?' matches any one character, and trailing stars match an empty rest.
    std::size_t p = 0, n = 0, star = std::string_view::npos, back = 0;
    auto same = [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b)); };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            back = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++back;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string current_folder() {
    core::AreaGuard guard;
    return text(core::CurrentFolder());
}

// Lists the current folder into the list box.
void fill_entries(Hwnd window) {
    Chooser& c = *g_chooser;
    c.entries.clear();
    std::vector<std::string> folders, files;
    // Lists the process's current folder, which ChangeFolder moves; an entry that cannot be
    // stat-ed is skipped, and files are kept only outside folder mode and when the pattern
    // matches.
    if (DIR* dir = ::opendir(".")) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            struct stat st {};
            if (::stat(name.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode))
                folders.push_back(name + "/");
            else if (!c.folders_only && wild_match(c.pattern, name))
                files.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    // "../" comes first everywhere but the root, then sorted folders, then sorted files.
    if (current_folder() != "/") c.entries.push_back("../");
    c.entries.insert(c.entries.end(), folders.begin(), folders.end());
    c.entries.insert(c.entries.end(), files.begin(), files.end());
    const Hwnd list = pf::ChildById(window, kEntryList);
    (void)pf::SendMsg(list, pf::LB_RESETCONTENT, 0, 0);
    for (const std::string& s : c.entries) (void)pf::SendMsg(list, pf::LB_ADDSTRING, 0, reinterpret_cast<LParam>(s.c_str()));
    if (!c.entries.empty()) (void)pf::SendMsg(list, pf::LB_SETCURSEL, 0, 0);
    (void)pf::WindowSetText(pf::ChildById(window, kFolderLabel), current_folder());
}

// An empty chosen path means no choice; done is set before the loop is told to quit.
void finish(Hwnd window, std::string chosen) {
    g_chooser->chosen = std::move(chosen);
    g_chooser->done = true;
    PostQuit(window);
}

// Enter on an entry: a folder is opened, a file chosen.
void open_entry(Hwnd window, int index) {
    Chooser& c = *g_chooser;
    if (index < 0 || index >= static_cast<int>(c.entries.size())) return;
    const std::string entry = c.entries[static_cast<std::size_t>(index)];
    // Folder entries end with '/', dropped before ChangeFolder; the list is refilled only when the
    // change succeeds, and "../" moves to the parent.
    if (entry.back() == '/') {
        core::AreaGuard guard;
        if (core::ChangeFolder(core::StrMake(entry.data(), static_cast<std::uint16_t>(entry.size() - 1))) == 0)
            fill_entries(window);
        return;
    }
    finish(window, current_folder() + "/" + entry);
}

// Enter in the name field: a pattern filters the list, a folder is opened,
// anything else is the name chosen (in the folder shown).
void take_name(Hwnd window) {
    Chooser& c = *g_chooser;
    std::string name = pf::WindowText(pf::ChildById(window, kNameEdit));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    // An empty name chooses the folder shown in folder mode and does nothing in file mode.
    if (name.empty()) {
        if (c.folders_only) finish(window, current_folder());
        return;
    }
    // Any '*' or '?' makes the name the new pattern and refills the list.
    if (name.find_first_of("*?") != std::string::npos) {
        c.pattern = name;
        fill_entries(window);
        return;
    }
    struct stat st {};
    // In file mode an existing folder is entered (at most 380 characters of the name) and the
    // field shows the pattern again; in folder mode a folder name is chosen and any other name
    // ignored.
    if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && !c.folders_only) {
        core::AreaGuard guard;
        if (core::ChangeFolder(core::StrMake(name.data(), static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), 380)))) == 0) {
            (void)pf::WindowSetText(pf::ChildById(window, kNameEdit), c.pattern);
            fill_entries(window);
        }
        return;
    }
    if (c.folders_only && !(::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return;
    // An absolute name is kept; any other is joined to the folder shown.
    finish(window, name.front() == '/' ? name : current_folder() + "/" + name);
}

LResult chooser_child_proc(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (msg == pf::WM_KEYDOWN) {
        const std::uint8_t key = LogicalKey(static_cast<unsigned>(w));
        // These four keys go to the chooser with the child's handle in lParam, so it knows which
        // control had the key; other messages go to the procedure of the child's own class.
        if (key == lk::Escape || key == lk::Enter || key == lk::Tab || key == lk::ShiftTab)
            return pf::SendMsg(pf::WindowParent(h), kChooserKey, key, static_cast<LParam>(h));
    }
    return pf::CallProc(pf::WindowClassProc(pf::WindowClassName(h)), h, msg, w, l);
}

LResult chooser_proc(Hwnd h, unsigned msg, WParam w, LParam l) {
    switch (msg) {
        case pf::WM_DESTROY: (void)PopWindow(h); return 0;
        case pf::WM_CLOSE: finish(h, ""); return 0;
        // The list box handles every key itself; its Enter arrives through kChooserKey instead.
        case pf::WM_VKEYTOITEM: return -1;  // the list moves by itself
        case kChooserKey: {
            const auto from = static_cast<Hwnd>(l);
            const int id = pf::WindowControlId(from);
            switch (w) {
                case lk::Escape: finish(h, ""); break;
                case lk::Enter:
                    // Enter in the list opens the selected entry; Enter in the name field or the
                    // filter list takes the typed name.
                    if (id == kEntryList)
                        open_entry(h, static_cast<int>(pf::SendMsg(from, pf::LB_GETCURSEL, 0, 0)));
                    else
                        take_name(h);
                    break;
                default: {
                    // Tab and Shift+Tab go round the name field, the filters and the list.
                    static constexpr std::array<int, 3> kOrder = {kNameEdit, kFilterCombo, kEntryList};
                    // Only existing controls are stops, so without a filter list Tab alternates
                    // name field and list; Shift+Tab from the name field (index 0) of 3 stops goes
                    // to the list (2).
                    std::vector<Hwnd> stops;
                    for (const int stop : kOrder)
                        if (const Hwnd c = pf::ChildById(h, stop)) stops.push_back(c);
                    const auto at = std::find(stops.begin(), stops.end(), from);
                    const std::size_t i = at == stops.end() ? 0 : static_cast<std::size_t>(at - stops.begin());
                    const std::size_t next = w == lk::Tab ? (i + 1) % stops.size() : (i + stops.size() - 1) % stops.size();
                    (void)pf::FocusSet(stops[next]);
                }
            }
            return 0;
        }
        case pf::WM_COMMAND: {
            const int id = static_cast<int>(pf::LoWord(w));
            const unsigned code = pf::HiWord(w);
            if (id == kEntryList && code == pf::LBN_DBLCLK)
                open_entry(h, static_cast<int>(pf::SendMsg(pf::ChildById(h, id), pf::LB_GETCURSEL, 0, 0)));
            if (id == kFilterCombo && code == pf::CBN_SELCHANGE) {
                // A new filter becomes the pattern and refills the list; an index outside the
                // filters is ignored.
                const auto i = static_cast<std::size_t>(pf::SendMsg(pf::ChildById(h, id), pf::CB_GETCURSEL, 0, 0));
                if (i < g_chooser->filters.size()) {
                    g_chooser->pattern = g_chooser->filters[i].second;
                    fill_entries(h);
                }
            }
            return 0;
        }
        default: return pf::DefaultProc(h, msg, w, l);
    }
}

// Runs a chooser window; the chosen path, empty when none.
std::string run_chooser(Chooser& c, const std::string& title, const std::string& initial_name) {
    // The outer chooser is saved so a chooser run from within another leaves it intact.
    Chooser* outer = g_chooser;
    g_chooser = &c;
    const Size cell = CellMetrics();
    const pf::Rect work = pf::WorkArea();
    // Between 20 and 70 columns and 8 and 18 rows, each 4 fewer than the work area holds.
    const int cols = std::min(70, std::max(20, work.width() / std::max(1, cell.width) - 4));
    const int rows = std::min(18, std::max(8, work.height() / std::max(1, cell.height) - 4));
    const pf::Rect outer_rect =
        pf::AdjustFrameRect(pf::Rect{0, 0, cols * cell.width, rows * cell.height}, kSelectionStyle, false);
    // Centred, with the offset rounded down to whole cells.
    const int x = work.left + std::max(0, (work.width() - outer_rect.width()) / 2 / cell.width * cell.width);
    const int y = work.top + std::max(0, (work.height() - outer_rect.height()) / 2 / cell.height * cell.height);
    const Hwnd window = CreateAppWindow("FileChooser", title, kSelectionStyle, x, y,
                                        std::min(outer_rect.width(), work.width()),
                                        std::min(outer_rect.height(), work.height()), 0, chooser_proc);
    std::string result;
    if (window) {
        const int w = cols * cell.width;
        (void)pf::WindowCreate(0, pf::kStaticClass, current_folder(), pf::WS_CHILD | pf::WS_VISIBLE, 0, 0, w,
                               cell.height, window, kFolderLabel);
        const Hwnd edit = pf::WindowCreate(0, pf::kEditClass, initial_name,
                                           pf::WS_CHILD | pf::WS_VISIBLE | pf::WS_BORDER | pf::ES_AUTOHSCROLL, 0,
                                           cell.height, w, cell.height, window, kNameEdit);
        // Row 0 is the folder label, row 1 the name field, row 2 the filter list when there are
        // filters; the entry list takes the remaining rows.
        int list_top = 2;
        if (!c.filters.empty()) {
            const Hwnd combo = pf::WindowCreate(0, pf::kComboBoxClass, "",
                                                pf::WS_CHILD | pf::WS_VISIBLE | pf::CBS_DROPDOWNLIST, 0, 2 * cell.height,
                                                w, cell.height, window, kFilterCombo);
            for (const auto& f : c.filters)
                (void)pf::SendMsg(combo, pf::CB_ADDSTRING, 0, reinterpret_cast<LParam>(f.first.c_str()));
            (void)pf::SendMsg(combo, pf::CB_SETCURSEL, 0, 0);
            if (combo) (void)pf::WindowSetProc(combo, chooser_child_proc);
            list_top = 3;
        }
        const Hwnd list = pf::WindowCreate(0, pf::kListBoxClass, "", kListStyle, 0, list_top * cell.height, w,
                                           (rows - list_top) * cell.height, window, kEntryList);
        if (edit) (void)pf::WindowSetProc(edit, chooser_child_proc);
        if (list) (void)pf::WindowSetProc(list, chooser_child_proc);
        // Filled before the loop; focus starts in the name field, else the list.
        fill_entries(window);
        (void)pf::FocusSet(edit ? edit : list);
        RunWindowLoop(window);
        // The result is taken before the window is destroyed; the window may already be gone.
        result = c.chosen;
        if (pf::WindowExists(window)) (void)pf::WindowDestroy(window);
    }
    g_chooser = outer;
    return result;
}

StrDesc area_text(const std::string& s) {
    // Cut to kPathLimit - 1 characters before copying to the area.
    return core::StrCopy(core::StrMake(s.data(), static_cast<std::uint16_t>(std::min<std::size_t>(s.size(), core::kPathLimit - 1))));
}

}  // namespace

StrDesc ChooseFile(bool save, std::uint16_t dialog_selector) {
    core::AreaGuard guard;
    const std::string folder = current_folder();
    const FileDialogSetting setting = FileDialogFor(dialog_selector);
    Chooser c;
    c.filters = setting.filters;
    // The first filter, the kind's own or all files, is the starting pattern.
    c.pattern = setting.filters.front().second;
    std::string chosen = run_chooser(c, save ? "Save As" : "Open", setting.initial);
    // A save without an extension gets the kind's.
    if (save && !chosen.empty() && !setting.extension.empty()) {
        const std::size_t slash = chosen.rfind('/');
        if (chosen.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) chosen += "." + setting.extension;
    }
    // Only with KeepFolder is the folder from before the dialog restored; otherwise the current
    // folder stays where the chooser left it.
    if (dialog_selector & selector::KeepFolder)
        (void)core::ChangeFolder(core::StrMake(folder.data(), static_cast<std::uint16_t>(folder.size())));
    return guard.Keep(area_text(chosen));
}

StrDesc ChooseFolder(StrDesc initial, StrDesc prompt) {
    core::AreaGuard guard;
    const std::string folder = current_folder();
    // A non-blank initial folder is entered first; the original folder is always restored
    // afterwards.
    if (initial.ok() && core::StrTrim(initial).length) (void)core::ChangeFolder(core::StrTrim(initial));
    Chooser c;
    c.folders_only = true;
    // The prompt is the title when given, else message 49.
    const std::string title = prompt.ok() && prompt.length ? text(prompt) : text(core::Msg(49));
    const std::string chosen = run_chooser(c, title, "");
    (void)core::ChangeFolder(core::StrMake(folder.data(), static_cast<std::uint16_t>(folder.size())));
    return guard.Keep(area_text(chosen));
}

}  // namespace mq::ui
