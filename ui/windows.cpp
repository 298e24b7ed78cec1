// Window kinds and creation: classes, styles, fitting, placing and scroll
// bars of screen windows, and the top window's size, title and item texts.
#include "ui/windows.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/lists.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "lang/variables.h"
#include "platform/win/consts.h"
#include "platform/win/queue.h"
#include "ui/winstack.h"

namespace mq::ui {
namespace {

namespace pf = mq::platform;

// The outer size each screen window's cells need, for the scroll bars that
// a later resize sets up again.
struct ContentEntry {
    Hwnd window = 0;
    Size content;
};
// Sixty-four slots. An entry whose window no longer exists is reused, and when every slot holds a
// live window a new window's size is not stored, so a later ResizeTopWindow sets its scroll bars
// from the new size alone.
std::array<ContentEntry, 64> g_content{};

// Updates the entry of h when one exists; otherwise it takes the first slot that is empty or whose
// window is gone, found during the same pass.
void RememberContent(Hwnd h, Size content) {
    ContentEntry* free_entry = nullptr;
    for (ContentEntry& e : g_content) {
        if (e.window == h) {
            e.content = content;
            return;
        }
        if (!free_entry && (e.window == 0 || !pf::WindowExists(e.window))) free_entry = &e;
    }
    if (free_entry) *free_entry = ContentEntry{h, content};
}

// Leaves `content` untouched when h is 0 or has no entry, so the caller's value stands as the
// default.
bool ContentOf(Hwnd h, Size& content) {
    for (const ContentEntry& e : g_content) {
        if (e.window == h && h != 0) {
            content = e.content;
            return true;
        }
    }
    return false;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Item n (1-based) of a comma list.
std::string_view CommaItem(std::string_view list, int n) {
    // An n of 1 or less gives the first item, and an n past the last item gives an empty view. For
    // the class-name list, kind 2 asks for item 3, "Mant".
    for (int i = 1; i < n; ++i) {
        const std::size_t comma = list.find(',');
        if (comma == std::string_view::npos) return {};
        list.remove_prefix(comma + 1);
    }
    return list.substr(0, list.find(','));
}

}  // namespace

std::uint32_t KindStyle(std::uint16_t kind) {
    // Kinds 3 and 9 get set B, kinds 4 to 7 and 10 set C, and kind 11 set D; every other kind, the
    // main window 0 among them, gets set A.
    switch (kind) {
        case 3: case 9: return kStyleB;
        case 4: case 5: case 6: case 7: case 10: return kStyleC;
        case 11: return kStyleD;
        default: return kStyleA;
    }
}

std::string KindClassName(std::uint16_t kind, std::string_view fallback) {
    // Kind 0 and kinds 8 to 11 have empty items in the list, so they take the application name or
    // the fallback.
    std::string_view name = kind < kKindCount ? CommaItem(kKindClassNames, kind + 1) : std::string_view{};
    if (!name.empty()) return std::string(name);
    const StrDesc app = core::EnvValue(core::env::AppName);
    std::string_view a = app.view();
    // Only the part before the first colon counts: an application name "Shop:2" gives the class
    // "Shop".
    a = Trimmed(a.substr(0, a.find(':')));
    if (!a.empty()) return std::string(a);
    return std::string(Trimmed(fallback));
}

Hwnd CreateAppWindow(std::string_view class_name, std::string_view title, std::uint32_t style, int x, int y,
                     int width, int height, std::uintptr_t menu, WindowProc proc) {
    // Registration is skipped when a class of that name exists, so the first procedure registered
    // under a name stays for every later window of that class.
    if (!pf::WindowClassExists(class_name) &&
        !pf::RegisterWindowClass(class_name, proc ? proc : pf::DefaultProc, pf::CS_HREDRAW | pf::CS_VREDRAW))
        return 0;
    const Hwnd owner = TopWindow();
    const bool modal = (style & kModalFlag) != 0;
    // The owner is disabled before creation so the modal window comes up over an inactive top
    // window. was_disabled keeps what WindowEnable returned, so a failure undoes only this call's
    // change.
    const bool was_disabled = modal && owner ? pf::WindowEnable(owner, false) : false;
    const int w = width == 0xFFFF ? pf::CW_USEDEFAULT : width;
    const int h = height == 0xFFFF ? pf::CW_USEDEFAULT : height;
    // kModalFlag is the layer's own bit and is removed before the style reaches the window system.
    const Hwnd win = pf::WindowCreate(pf::WS_EX_DLGMODALFRAME, class_name, title, style & ~kModalFlag, x, y, w, h,
                                      owner, menu);
    if (win == 0) {
        if (modal && owner && !was_disabled) (void)pf::WindowEnable(owner, true);
        // The detail names the class and the window system's error code, cut to 1000 characters.
        core::AreaGuard guard;
        const std::string detail = std::string(class_name) + " (" + std::to_string(pf::WinLastError()) + ")";
        (void)core::SetErrorDetail(core::st::WINDOWS_CONTROL_ERROR,
                                   core::StrMake(detail.data(), static_cast<std::uint16_t>(std::min<std::size_t>(detail.size(), 1000))));
        (void)core::Raise(core::mod::Screens, core::st::WINDOWS_CONTROL_ERROR);
        return 0;
    }
    (void)PushWindow(win, kNoTag);
    return win;
}

Placement PlaceScreenWindow(std::uint16_t kind, std::uint16_t flags, bool has_menu, std::uint16_t columns,
                            std::uint16_t rows) {
    const pf::Rect work = pf::WorkArea();
    const Size W{work.width(), work.height()};
    const Size cell = CellMetrics();
    const Size O = OuterSize(ClientSizeForCells(columns, rows), kind, has_menu);
    Placement p;
    p.content = O;
    Size size = O;
    // When the needed outer size is within one cell of the work area in both directions, the
    // window takes the work area exactly. Otherwise each direction that overflows is cut to the
    // work area and the other grows by a scroll bar: with a 1024 x 768 work area, content of 1100
    // x 700 and cells smaller than those gaps, the width becomes 1024 and the height 724.
    if (std::abs(W.height - O.height) < cell.height && std::abs(W.width - O.width) < cell.width) {
        size = W;
    } else {
        // Height is checked first, so a window cut in height can then overflow in width by the
        // added scroll bar and be cut there as well.
        if (size.height > W.height) {
            size.height = W.height;
            size.width += kScrollBarPixels;
        }
        if (size.width > W.width) {
            size.width = W.width;
            size.height += kScrollBarPixels;
        }
    }
    p.size = size;

    const Hwnd top = TopWindow();
    const Hwnd focus = pf::FocusGet();
    int x = 0;
    int y = 0;
    // _SCRSTAT bit 8 makes even the first window cascade from 100, 60 instead of being centred.
    const bool cascade_first = (lang::SysGet(lang::sys::SCRSTAT) & 8) != 0;
    if (top == 0 && !cascade_first) {
        // The first window is centred by the size of the whole cell layout, not by its fitted
        // size.
        x = std::max(0, W.width - CellsWidth(kAll)) / 2;
        y = std::max(0, W.height - CellsHeight(kAll)) / 2;
    } else if (top != 0 && (flags & kPlaceBesideFocus) && focus != 0 && pf::WindowParent(focus) != 0) {
        const pf::Rect fr = pf::WindowRect(focus);
        x = fr.left + pf::ClientRect(focus).width();
        y = fr.top;
        const int max_row = lang::SysGet(lang::sys::WMAXROW);
        if (max_row != 0) {
            const int limit = pf::WindowRect(top).top + max_row * cell.height;
            if (limit < y) y = limit;
        }
    } else if (top != 0) {
        const pf::Rect tr = pf::WindowRect(top);
        x = tr.left + 100;
        y = tr.top + 60;
    } else {
        x = 100;
        y = 60;
    }
    // The offsets are clamped so the fitted window stays inside the work area, then made absolute
    // by adding the work area's origin.
    x = std::clamp(x, 0, std::max(0, W.width - size.width));
    y = std::clamp(y, 0, std::max(0, W.height - size.height));
    p.x = work.left + x;
    p.y = work.top + y;

    // Scroll bars are judged by comparing the needed outer size with the fitted one.
    const ScrollNeed need = ScrollBarsFor(O, size);
    if (need.horizontal) p.scroll_style |= pf::WS_HSCROLL;
    if (need.vertical) p.scroll_style |= pf::WS_VSCROLL;
    return p;
}

void SetUpScrollBars(Hwnd h, Size content, Size visible) {
    // A window that is already gone is left alone. Only the needed bars are shown and given a
    // range; a bar that is not needed is not hidden here.
    if (!pf::WindowExists(h)) return;
    const ScrollNeed need = ScrollBarsFor(content, visible);
    if (need.horizontal) {
        (void)pf::ScrollBarShow(h, pf::SB_HORZ, true);
        pf::ScrollInfo info;
        info.mask = pf::SIF_RANGE;
        // The maximum is the range less the visible width, never below 0.
        info.max = std::max(0, need.range.width - visible.width);
        (void)pf::ScrollInfoSet(h, pf::SB_HORZ, info);
    }
    if (need.vertical) {
        (void)pf::ScrollBarShow(h, pf::SB_VERT, true);
        pf::ScrollInfo info;
        info.mask = pf::SIF_RANGE;
        info.max = std::max(0, need.range.height - visible.height);
        (void)pf::ScrollInfoSet(h, pf::SB_VERT, info);
    }
}

Hwnd CreateScreenWindow(std::uint16_t kind, std::uint16_t flags, std::string_view title, std::uintptr_t menu,
                        std::uint16_t columns, std::uint16_t rows, WindowProc proc, std::string_view class_name) {
    // A kind past the table and an empty class name both record 163 and create nothing.
    if (kind >= kKindCount) {
        (void)core::Raise(core::mod::Screens, core::st::BADINPUTDATA);
        return 0;
    }
    const std::string cls = KindClassName(kind, class_name);
    if (cls.empty()) {
        (void)core::Raise(core::mod::Screens, core::st::BADINPUTDATA);
        return 0;
    }
    const Placement p = PlaceScreenWindow(kind, flags, menu != 0, columns, rows);
    const Hwnd h = CreateAppWindow(cls, title, KindStyle(kind) | p.scroll_style, p.x, p.y, p.size.width,
                                   p.size.height, menu, proc);
    if (h == 0) return 0;
    // The window is shown only when it is the top of the stack, which CreateAppWindow's push makes
    // it: kind 11 maximised, every other kind with the stored-normal show mode.
    if (TopWindow() == h) ShowTopWindow(kind == kKindMaximised ? kShowMaximised : kShowStoreNormal);
    // The needed size is kept for ResizeTopWindow, which sets the scroll bars up again from it.
    RememberContent(h, p.content);
    SetUpScrollBars(h, p.content, p.size);
    return h;
}

void ResizeTopWindow(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height) {
    const Hwnd top = TopWindow();
    if (top == 0) return;
    const pf::Rect work = pf::WorkArea();
    const pf::Rect now = pf::WindowRect(top);
    const int w = width == 0xFFFF ? now.width() : width;
    // Width 0xFFFF keeps both the current width and the current height, and the height argument is
    // then unused.
    const int h = width == 0xFFFF ? now.height() : height;
    int nx = x;
    int ny = y;
    // x 0 centres the window and ignores y. x 0xFFFF keeps the current position, pulled back
    // inside the work area where the window fits. Any other x and y are used as given.
    if (x == 0) {
        nx = work.left + std::max(0, work.width() - w) / 2;
        ny = work.top + std::max(0, work.height() - h) / 2;
    } else if (x == 0xFFFF) {
        nx = std::clamp(now.left, work.left, std::max(work.left, work.right - w));
        ny = std::clamp(now.top, work.top, std::max(work.top, work.bottom - h));
    }
    // Without a stored content size the new size counts as the content.
    Size content{w, h};
    (void)ContentOf(top, content);
    SetUpScrollBars(top, content, Size{w, h});
    (void)pf::WindowSetPos(top, nx, ny, w, h, pf::SWP_FRAMECHANGED);
}

void SetWindowTitle(Hwnd h, StrDesc text) {
    // A failed text descriptor changes nothing.
    if (h == 0 || !text.ok()) return;
    (void)pf::WindowSetText(h, text.view());
}

bool SetItemText(int id, StrDesc text) {
    const Hwnd top = TopWindow();
    // Returns false when there is no top window, no control with that id, a failed text, or when
    // the window system refuses the text.
    const Hwnd item = top ? pf::ChildById(top, id) : 0;
    if (item == 0 || !text.ok()) return false;
    return pf::WindowSetText(item, text.view());
}

// Clears every slot, so no window keeps a content size.
void WindowsReset() { g_content.fill(ContentEntry{}); }

}  // namespace mq::ui
