// Screen windows: their parameter list, the field controls and the window
// that shows a screen file.
#include "ui/screenwin.h"

#include <algorithm>

#include "core/lists.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "data/dictionary.h"
#include "data/formats.h"
#include "db/records.h"
#include "lang/sysflags.h"
#include "lang/variables.h"
#include "platform/win/consts.h"
#include "platform/win/controls.h"
#include "platform/win/queue.h"
#include "ui/controls.h"
#include "ui/fieldvalues.h"
#include "ui/geometry.h"
#include "ui/pump.h"
#include "ui/screenrt.h"
#include "ui/screens.h"
#include "ui/windows.h"
#include "ui/winprocs.h"
#include "ui/winstack.h"

namespace mq::ui {
namespace {

using namespace mq::core;
namespace pf = mq::platform;

// The list that ScreenSetWin's mode bit 1 empties.
constexpr std::uint16_t kControlQueue = core::lists::MenuQueue;

// Reads comma item n of the list, unquoted and trimmed, as a number from 0 to 65,535. An empty
// item returns true and leaves `out` as it was, so the caller's default stays. Any other
// character, a sign included, returns false. The limit is checked after each digit, so the 32-bit
// sum never overflows: " '42' " gives 42, while "70000" fails at its last digit.
bool number_item(StrDesc list, int n, std::uint16_t& out) {
    AreaGuard guard;
    const StrDesc item = StrTrim(StrUnquote(StrTrim(ListItem(list, ',', n))));
    if (item.empty()) return true;
    std::uint32_t v = 0;
    for (std::uint16_t i = 0; i < item.length; ++i) {
        const char c = item.data[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
        if (v > 0xFFFF) return false;
    }
    out = static_cast<std::uint16_t>(v);
    return true;
}

// The window procedure of a screen window: the instances that belong to
// the window are released when it goes.
pf::LResult screen_view_proc(Hwnd h, unsigned msg, pf::WParam w, pf::LParam l) {
    // Only destruction matters here; every message, this one included, then goes on to
    // ScreenWindowProc.
    if (msg == pf::WM_DESTROY) {
        // Counts down because ReleaseScreen removes the entry from table 5 and renumbers the later
        // ones; going from the newest keeps the lower numbers valid. `r` is read before the
        // release changes the table.
        for (std::uint16_t i = ScreenRunCount(); i-- > 0;)
            if (const ScreenRun* r = ScreenRunAt(i); r && r->window == h) (void)ReleaseScreen(i);
    }
    return ScreenWindowProc(h, msg, w, l);
}

}  // namespace

// Item layout: 1 file, 2 screen page, 3 x, 4 y, 5 data file, 6 index, 7 flags, 8 name, 9 focus.
// The slot at index 10 of `numbers` is max_rows. Null slots are text items or unused, and the
// numeric loop skips them. Any unreadable number rejects the whole text with BADINPUTDATA and the
// text as detail.
Status ParseScreenWindowParams(StrDesc text, ScreenWindowParams& out) {
    // Starts from the struct's defaults, which empty items leave in place.
    out = ScreenWindowParams{};
    if (const Status c = StrCheck(text)) return c;
    AreaGuard guard;
    out.file = StrTrim(StrUnquote(StrTrim(ListItem(text, ',', 1))));
    out.name = StrTrim(StrUnquote(StrTrim(ListItem(text, ',', 8))));
    out.focus = StrTrim(StrUnquote(StrTrim(ListItem(text, ',', 9))));
    std::uint16_t* numbers[] = {nullptr, nullptr, &out.screen, &out.x, &out.y, &out.data_file,
                                &out.index, &out.flags, nullptr, nullptr, &out.max_rows};
    for (int n = 2; n <= kScreenWindowItems; ++n)
        if (numbers[n] && !number_item(text, n, *numbers[n])) {
            (void)Raise(mod::Screens, st::BADINPUTDATA);
            return SetErrorDetail(st::BADINPUTDATA, text);
        }
    // Page 0, or no page item, means page 1.
    if (out.screen == 0) out.screen = 1;
    if (out.file.empty()) {
        (void)Raise(mod::Screens, st::BADINPUTDATA);
        return SetErrorDetail(st::BADINPUTDATA, text);
    }
    // The views may lie in area space the caller keeps: keep them together.
    return guard.KeepMany({&out.file, &out.name, &out.focus});
}

// q counts whole tens of cells, rounded up when the remainder is above 5, and each ten beyond the
// first takes half a cell off. With an 8-pixel cell, 26 cells gives q = 3 and 208 - 2*4 = 200.
// Below 6 cells q is 0, which adds half a cell: 5 cells gives 44. The result is never below 15.
int FieldControlWidth(std::uint16_t cells) {
    const int cell = CellMetrics().width;
    int q = cells / 10;
    if (cells % 10 > 5) ++q;
    return std::max(15, cells * cell - (q - 1) * (cell / 2));
}

// A hidden field gets no control and still returns OK with *made left 0.
Status CreateFieldControl(Hwnd window, std::uint16_t n, int x, int y, std::uint16_t flags, Hwnd* made) {
    if (made) *made = 0;
    const ScreenDef* def = CurrentScreenDef();
    FieldDef* f = FieldRecord(n);
    if (!def || !f || !window) return Raise(mod::Screens, st::BADINPUTDATA);
    if (f->edit_order == kHidden) return st::OK;
    const Size cell = CellMetrics();
    const bool over_grid = (flags & (placeflag::OverGrid | placeflag::OverGridRow)) != 0;
    // Over a grid the control is an eighth shorter, for example 16 pixels becomes 14. It keeps the
    // caller's x, while other controls move a quarter cell left but not below 1.
    const int height = over_grid ? cell.height - cell.height / 8 : cell.height;
    if (!over_grid) x = std::max(1, x - cell.width / 4);
    std::uint32_t style = pf::WS_CHILD | pf::WS_VISIBLE | pf::WS_TABSTOP | pf::ES_AUTOHSCROLL;
    // The read-only test comes first: a read-only or initial field of type 'P' gets no password
    // style and keeps its type. Otherwise 'P' is rewritten to 'A' in the field record itself.
    if (f->edit_order == kReadOnly || n == def->initial_field) {
        style |= pf::ES_READONLY;
    } else if (f->type == 'P') {
        style |= pf::ES_PASSWORD;
        f->type = 'A';
    } else if (f->type && data::kNumericTypes.find(f->type) != std::string_view::npos) {
        style |= pf::ES_RIGHT;
    }
    // Logical fields become 4-cell check boxes only while the AUXSTAT check-box bit is set; their
    // text is not limited.
    const bool check_box = f->type == 'L' && lang::SysTestBits(lang::sys::AUXSTAT, lang::auxstat::CheckBoxes);
    const std::uint32_t ex_style = (over_grid ? pf::WS_EX_TOPMOST : 0) | (check_box || over_grid ? 0 : pf::WS_EX_CLIENTEDGE);
    const int width = check_box ? 4 * cell.width : FieldControlWidth(f->display);
    const Hwnd h = pf::WindowCreate(ex_style, check_box ? pf::kButtonClass : pf::kEditClass, "",
                                    check_box ? style | pf::BS_CHECKBOX : style, x, y, width, height, window,
                                    static_cast<std::uintptr_t>(ctl::FieldBase + n));
    if (!h) return Raise(mod::Screens, st::WINDOWS_CONTROL_ERROR);
    if (check_box) {
        (void)SubclassControl(h, kSubclassCheckBox);
    } else {
        (void)SubclassControl(h, kSubclassEdit);
        (void)pf::SendMsg(h, pf::EM_LIMITTEXT, f->input, 0);
    }
    (void)SetControlFont(h, 2);
    // The record may have moved while the control was made: store by number.
    if (FieldDef* again = FieldRecord(n)) again->control = h;
    if (made) *made = h;
    return st::OK;
}

// Stores `mode` in the definition first, so the window layer can read it even for odd modes. An
// odd mode only empties the control queue and makes no controls. Otherwise each field gets a
// control at its cell position. The first failure returns at once and leaves the controls made so
// far.
Status ScreenSetWin(std::uint16_t mode) {
    ScreenDef* def = CurrentScreenDef();
    Assert(def != nullptr, "ScreenSetWin");
    const Hwnd window = TopWindow();
    if (!window) return Raise(mod::Screens, st::BADINPUTDATA);
    def->window_mode = static_cast<std::uint8_t>(mode);
    if (mode & 1) {
        StoreClear(kControlQueue);
        return st::OK;
    }
    for (std::uint16_t n = 1; n <= def->field_count; ++n) {
        // Skip the lines block: its grid makes those controls.
        if (def->lines_first && n >= def->lines_first && n <= def->lines_last) continue;
        const FieldDef* f = FieldRecord(n);
        if (!f) continue;
        if (const Status s = CreateFieldControl(window, n, CellX(f->column), CellY(f->row), 0)) return s;
    }
    return st::OK;
}

// Order matters: the window must exist before LoadScreen, which opens its instance for the top
// window. Every failure after that goes through `fail`, and destroying the window makes
// screen_view_proc release the instances opened for it.
Status OpenScreenWindow(StrDesc params, std::uint16_t default_flags, ScreenActionFn action) {
    AreaGuard guard;
    ScreenWindowParams p;
    if (const Status s = ParseScreenWindowParams(params, p)) return s;
    const std::uint16_t flags = p.flags ? p.flags : default_flags;
    (void)lang::SysSet(lang::sys::WMAXROW, p.max_rows);
    // The window takes the size of the screen's layout: its SCREENSIZE$
    // first (a missing file is reported by the load below).
    {
        // When no error was pending, anything the silent pre-read recorded is cleared, so only
        // LoadScreen reports a missing file.
        const bool quiet = (LastStatus() & 0xFFFF) == 0;
        ScreenSource sized;
        if (ReadScreenFiles(p.file, p.screen, sized, loadflag::Silent) == st::OK)
            ApplyScreenSize(StrMake(sized.params.data(), static_cast<std::uint16_t>(sized.params.size())), 0, 0);
        if (quiet) ClearLastError();
    }
    const Hwnd window = CreateScreenWindow(kKindMantDialog, 0, "", 0, kAll, kAll, screen_view_proc);
    if (!window) {
        const Status s = static_cast<Status>(LastStatus() & 0xFFFF);
        return s ? s : Raise(mod::Screens, st::WINDOWS_CONTROL_ERROR);
    }
    // With x and y both 0 the window keeps the position it was created at.
    if (p.x || p.y) {
        const pf::Rect r = pf::WindowRect(window);
        (void)pf::WindowSetPos(window, p.x, p.y, r.width(), r.height(), 0);
    }
    auto fail = [&](Status s) {
        DestroyTopWindow();
        return s;
    };
    if (const Status s = LoadScreen(p.file, p.name.empty() ? p.file : p.name, p.screen, 0, 0, p.focus)) return fail(s);
    ScreenActionSet(action ? action : ScreenViewAction, nullptr, nullptr);
    ScreenRun* run = CurrentScreenRun();
    const ScreenDef* def = CurrentScreenDef();
    // Zero items keep the values LoadScreen gave the instance.
    if (p.index) run->index = p.index;
    if (p.data_file) run->file = static_cast<std::uint8_t>(p.data_file);
    if (!(flags & wflag::NoControls))
        if (const Status s = ScreenSetWin(0)) return fail(s);
    // The first record of the data file, unless the window shows the buffer.
    const std::uint8_t file = run->file;
    if (file && def) {
        (void)data::DictSetCurrentFile(file);
        if (!(flags & wflag::OnBuffer)) {
            // When the file has no current record and cannot be initialised, nothing is read, but
            // the fields are still displayed.
            if (db::RecordCurrent(file).ok() || db::RecordInit(file) == st::OK) {
                (void)db::SetCurrentKey(file, run->index);
                // Only a failing status stops the open; any other result of the move falls through
                // to the display.
                const Status read = db::Move(file, db::move::First);
                if (IsFailure(read)) return fail(read);
            }
        }
        // Display with the ToFile, Perform and Update bits removed from the mask.
        if (const Status s = FieldOperation(ftext::Display & ~(ftext::ToFile | ftext::Perform | ftext::Update)))
            return fail(s);
    }
    // Shown, the window takes the focus: its first activation (event 95)
    // makes the first editable field current.
    ShowTopWindow(kShowAsStored);
    return st::OK;
}

}  // namespace mq::ui
