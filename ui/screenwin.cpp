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
#include "lang/variables.h"
#include "platform/win/consts.h"
#include "platform/win/controls.h"
#include "platform/win/queue.h"
#include "ui/controls.h"
#include "ui/fieldvalues.h"
#include "ui/geometry.h"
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

// The control of the first editable field of the window's screen, or 0.
Hwnd first_field_control(Hwnd window) {
    for (std::uint16_t i = ScreenRunCount(); i-- > 0;) {
        const ScreenRun* r = ScreenRunAt(i);
        const ScreenDef* d = r && r->window == window ? ScreenDefAt(r->definition) : nullptr;
        if (!d) continue;
        for (std::uint16_t n = 0; n < d->field_count; ++n) {
            const FieldDef& f = d->fields[n];
            if (f.control && f.edit_order != kReadOnly && f.edit_order != kHidden) return f.control;
        }
    }
    return 0;
}

// The window procedure of a screen window: the focus goes on to the first
// editable field; the instances that belong to the window are released
// when it goes.
pf::LResult screen_view_proc(Hwnd h, unsigned msg, pf::WParam w, pf::LParam l) {
    if (msg == pf::WM_DESTROY) {
        for (std::uint16_t i = ScreenRunCount(); i-- > 0;)
            if (const ScreenRun* r = ScreenRunAt(i); r && r->window == h) (void)ReleaseScreen(i);
    }
    const pf::LResult result = ScreenWindowProc(h, msg, w, l);
    if (msg == pf::WM_SETFOCUS)
        if (const Hwnd control = first_field_control(h)) (void)pf::FocusSet(control);
    return result;
}

}  // namespace

Status ParseScreenWindowParams(StrDesc text, ScreenWindowParams& out) {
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
    if (out.screen == 0) out.screen = 1;
    if (out.file.empty()) {
        (void)Raise(mod::Screens, st::BADINPUTDATA);
        return SetErrorDetail(st::BADINPUTDATA, text);
    }
    // The views may lie in area space the caller keeps: keep them together.
    return guard.KeepMany({&out.file, &out.name, &out.focus});
}

int FieldControlWidth(std::uint16_t cells) {
    const int cell = CellMetrics().width;
    int q = cells / 10;
    if (cells % 10 > 5) ++q;
    return std::max(15, cells * cell - (q - 1) * (cell / 2));
}

Status ScreenSetWin(std::uint16_t mode) {
    ScreenDef* def = CurrentScreenDef();
    const Hwnd window = TopWindow();
    if (!def || !window) return Raise(mod::Screens, st::BADINPUTDATA);
    def->window_mode = static_cast<std::uint8_t>(mode);
    if (mode & 1) {
        StoreClear(kControlQueue);
        return st::OK;
    }
    const Size cell = CellMetrics();
    for (std::uint16_t n = 1; n <= def->field_count; ++n) {
        // Skip the lines block: its grid makes those controls.
        if (def->lines_first && n >= def->lines_first && n <= def->lines_last) continue;
        FieldDef* f = FieldRecord(n);
        if (!f || f->edit_order == kHidden) continue;
        std::uint32_t style = pf::WS_CHILD | pf::WS_VISIBLE | pf::WS_TABSTOP | pf::ES_AUTOHSCROLL;
        if (f->edit_order == kReadOnly || n == def->initial_field) {
            style |= pf::ES_READONLY;
        } else if (f->type == 'P') {
            style |= pf::ES_PASSWORD;
            f->type = 'A';
        } else if (data::kNumericTypes.find(f->type) != std::string_view::npos && f->type) {
            style |= pf::ES_RIGHT;
        }
        const int x = std::max(1, CellX(f->column) - cell.width / 4);
        const Hwnd h = pf::WindowCreate(pf::WS_EX_CLIENTEDGE, pf::kEditClass, "", style, x, CellY(f->row),
                                        FieldControlWidth(f->display), cell.height, window,
                                        static_cast<std::uintptr_t>(ctl::FieldBase + n));
        if (!h) return Raise(mod::Screens, st::WINDOWS_CONTROL_ERROR);
        (void)pf::SendMsg(h, pf::EM_LIMITTEXT, f->input, 0);
        (void)SetControlFont(h, 2);
        f->control = h;
    }
    return st::OK;
}

Status OpenScreenWindow(StrDesc params, std::uint16_t default_flags) {
    AreaGuard guard;
    ScreenWindowParams p;
    if (const Status s = ParseScreenWindowParams(params, p)) return s;
    const std::uint16_t flags = p.flags ? p.flags : default_flags;
    (void)lang::SysSet(lang::sys::WMAXROW, p.max_rows);
    // The window takes the size of the screen's layout: its SCREENSIZE$
    // first (a missing file is reported by the load below).
    {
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
    if (p.x || p.y) {
        const pf::Rect r = pf::WindowRect(window);
        (void)pf::WindowSetPos(window, p.x, p.y, r.width(), r.height(), 0);
    }
    auto fail = [&](Status s) {
        DestroyTopWindow();
        return s;
    };
    if (const Status s = LoadScreen(p.file, p.name.empty() ? p.file : p.name, p.screen, 0, 0, p.focus)) return fail(s);
    ScreenRun* run = CurrentScreenRun();
    const ScreenDef* def = CurrentScreenDef();
    if (p.index) run->index = p.index;
    if (p.data_file) run->file = static_cast<std::uint8_t>(p.data_file);
    if (!(flags & wflag::NoControls))
        if (const Status s = ScreenSetWin(0)) return fail(s);
    // The first record of the data file, unless the window shows the buffer.
    const std::uint8_t file = run->file;
    if (file && def) {
        (void)data::DictSetCurrentFile(file);
        if (!(flags & wflag::OnBuffer)) {
            if (db::RecordCurrent(file).ok() || db::RecordInit(file) == st::OK) {
                (void)db::SetCurrentKey(file, run->index);
                const Status read = db::Move(file, db::move::First);
                if (IsFailure(read)) return fail(read);
            }
        }
        if (const Status s = FieldOperation(ftext::Display & ~(ftext::ToFile | ftext::Perform | ftext::Update)))
            return fail(s);
    }
    ShowTopWindow(kShowAsStored);
    if (const Hwnd control = first_field_control(window)) (void)pf::FocusSet(control);
    return st::OK;
}

}  // namespace mq::ui
