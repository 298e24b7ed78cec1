// Labels, statics, control texts and fonts, the key subclasses of edit
// controls, push buttons and check boxes, scanner input and bitmaps.
#include "ui/controls.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string>

#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "data/locale.h"
#include "lang/variables.h"
#include "platform/win/consts.h"
#include "platform/win/controls.h"
#include "platform/win/queue.h"
#include "ui/geometry.h"
#include "ui/keymap.h"
#include "ui/pump.h"
#include "ui/windows.h"

namespace mq::ui {
namespace {

namespace pf = mq::platform;
using pf::LParam;
using pf::LResult;
using pf::WParam;

// The procedures the subclasses pass messages on to, one per type.
pf::WindowProc g_saved_edit = nullptr;
pf::WindowProc g_saved_button = nullptr;
pf::WindowProc g_saved_check = nullptr;

std::array<char, kScannerBufferSize> g_scanner{};
int g_scanner_length = 0;
bool g_image_shown = false;

bool CompatNoSubclass() { return (lang::SysGet(lang::sys::COMPAT) & 512) != 0; }

void SetLastKey(std::uint8_t key) { (void)lang::SysSet(lang::sys::LASTKEY, key); }

// Ends scanner input: the text goes onto list 30 and the buffer is emptied
// (kept when the push fails), then event 24.
void ScannerFinish(Hwnd control) {
    const StrDesc text = core::StrMake(g_scanner.data(), static_cast<std::uint16_t>(g_scanner_length));
    if (core::StorePush(kScannerList, text) == core::st::OK) g_scanner_length = 0;
    ModifierSet(kScannerInput, false);
    (void)RaiseEvent(control, MakeEvent(ev::ScannerDone));
}

// A key reaching a subclassed field control: the modifier bits, then the
// logical key (Shift+Tab and Ctrl+End by the modifiers held) stored in
// _LASTKEY. Keys the control handles itself (logical key 4) go on to it
// (true); any other is swallowed, and its keymap event is raised.
bool FieldKeyDown(Hwnd h, WParam w) {
    if (w == pf::VK_SHIFT) ModifierSet(kHeldShift, true);
    if (w == pf::VK_CONTROL) ModifierSet(kHeldCtrl, true);
    if (Modifiers() & kScannerInput) return true;
    const std::uint8_t held = Modifiers() & (kHeldShift | kHeldCtrl);
    std::uint8_t key = LogicalKey(static_cast<unsigned>(w));
    if (w == pf::VK_TAB && held == kHeldShift) key = lk::ShiftTab;
    if (w == pf::VK_END && held == kHeldCtrl) key = lk::CtrlEnd;
    SetLastKey(key);
    if (key == lk::None) return true;
    if (const ScreenEvent e = KeyEvent(key)) {
        // The event may open a window that takes the Ctrl release.
        ModifierSet(kHeldCtrl, false);
        (void)RaiseEvent(h, e);
    }
    return false;
}

LResult EditSubclass(Hwnd h, unsigned msg, WParam w, LParam l) {
    const pf::WindowProc saved = g_saved_edit ? g_saved_edit : pf::DefaultProc;
    switch (msg) {
        case pf::WM_SETFOCUS:
            if (RaiseEvent(h, MakeEvent(ev::FocusIn)) == core::st::BAD_USER_DATA) return 0;
            break;
        case pf::WM_KILLFOCUS:
            (void)RaiseEvent(h, MakeEvent(ev::FocusOut));
            break;
        case pf::WM_LBUTTONDOWN:
        case pf::WM_LBUTTONDBLCLK:
            // A click is no key: the field it leaves is checked at the focus loss.
            SetLastKey(lk::None);
            break;
        case pf::WM_KEYDOWN:
            if (!FieldKeyDown(h, w)) return 0;
            break;
        case pf::WM_KEYUP:
            if (w == pf::VK_SHIFT) ModifierSet(kHeldShift, false);
            if (w == pf::VK_CONTROL) ModifierSet(kHeldCtrl, false);
            break;
        case pf::WM_CHAR: {
            const auto ch = static_cast<unsigned char>(w);
            if (ch == 29) {
                ModifierSet(kScannerInput, true);
                g_scanner_length = 0;
            } else if (Modifiers() & kScannerInput) {
                if (ch < 32) {
                    // The character reaches the control before the event.
                    const LResult r = pf::CallProc(saved, h, msg, w, l);
                    ScannerFinish(h);
                    return r;
                }
                // Beyond 19 characters the rest of the code is dropped.
                if (g_scanner_length < kScannerBufferSize - 1) g_scanner[static_cast<std::size_t>(g_scanner_length++)] = static_cast<char>(ch);
            }
            break;
        }
        case pf::MSG_FIELD_LOOKUP:
            (void)RaiseEvent(h, MakeEvent(ev::FieldLookup));
            break;
        default:
            break;
    }
    return pf::CallProc(saved, h, msg, w, l);
}

LResult ButtonSubclass(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (msg == pf::WM_KEYDOWN && w == pf::VK_RETURN) {
        (void)pf::SendMsg(pf::WindowParent(h), pf::WM_COMMAND, pf::MakeWParam(ctl::Accept, 0), static_cast<LParam>(h));
    } else if (msg == pf::WM_KEYDOWN && w == pf::VK_ESCAPE) {
        if (const ScreenEvent e = KeyEvent(lk::Escape)) (void)RaiseEvent(h, e);
    }
    return pf::CallProc(g_saved_button ? g_saved_button : pf::DefaultProc, h, msg, w, l);
}

// Toggles a check box: the mark off with an empty text, or on with the
// display word of the logical value true.
void CheckToggle(Hwnd h) {
    const bool checked = pf::SendMsg(h, pf::BM_GETCHECK, 0, 0) == pf::BST_CHECKED;
    (void)pf::SendMsg(h, pf::BM_SETCHECK, checked ? pf::BST_UNCHECKED : pf::BST_CHECKED, 0);
    core::AreaGuard guard;
    const StrDesc word = checked ? core::Lit("") : core::StrTrim(data::LocaleLogicalWord(data::LocaleGet(), 3));
    (void)pf::WindowSetText(h, word.ok() ? word.view() : std::string_view{});
}

// A logical field shown as a check box. Its keys go through the keymap as
// an edit control's do: Enter and Tab move to the next field, Shift+Tab to
// the previous one, Esc cancels; the space bar and a click toggle the mark.
// It reports its focus like an edit control, so a check box entered by
// mouse or Tab becomes the current field.
LResult CheckSubclass(Hwnd h, unsigned msg, WParam w, LParam l) {
    const pf::WindowProc saved = g_saved_check ? g_saved_check : pf::DefaultProc;
    switch (msg) {
        case pf::WM_SETFOCUS:
            if (RaiseEvent(h, MakeEvent(ev::FocusIn)) == core::st::BAD_USER_DATA) return 0;
            break;
        case pf::WM_KILLFOCUS:
            (void)RaiseEvent(h, MakeEvent(ev::FocusOut));
            break;
        case pf::WM_KEYDOWN:
            if (w == pf::VK_SPACE) {
                SetLastKey(lk::None);
                CheckToggle(h);
                return 0;
            }
            if (!FieldKeyDown(h, w)) return 0;
            break;
        case pf::WM_KEYUP:
            if (w == pf::VK_SHIFT) ModifierSet(kHeldShift, false);
            if (w == pf::VK_CONTROL) ModifierSet(kHeldCtrl, false);
            break;
        case pf::WM_LBUTTONDOWN:
            SetLastKey(lk::None);
            CheckToggle(h);
            break;
        default:
            break;
    }
    return pf::CallProc(saved, h, msg, w, l);
}

// Places an image static; only the first image of the run is set into it.
// The application's name for the logo: the part of environment value 2
// after its colon, else the code.
std::string AppNameText() {
    std::string_view name = core::EnvValue(core::env::AppName).view();
    if (const std::size_t colon = name.find(':'); colon != std::string_view::npos && colon + 1 < name.size())
        name.remove_prefix(colon + 1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return std::string(name);
}

Status PlaceImage(Hwnd window, int x, int y, int width, int height, std::string_view text = {}) {
    const Hwnd st = pf::WindowCreate(0, pf::kStaticClass, text,
                                     pf::WS_CHILD | pf::WS_VISIBLE | pf::SS_SUNKEN | pf::SS_CENTERIMAGE | pf::SS_BITMAP,
                                     x, y, std::max(0, width), std::max(0, height), window, kLogoControl);
    if (st == 0) return core::Raise(core::mod::Screens, core::st::BADINPUTDATA);
    if (!g_image_shown) {
        (void)pf::SendMsg(st, pf::STM_SETIMAGE, 0, 1);
        g_image_shown = true;
    }
    return core::st::OK;
}

}  // namespace

StrDesc GetControlText(Hwnd control, std::uint16_t maximum) {
    if (control == 0 || !pf::WindowExists(control)) return core::StrError(core::st::BADINPUTDATA);
    core::AreaGuard guard;
    const std::size_t limit = maximum == 0xFFFF ? 384 : maximum;
    const std::string text = pf::WindowText(control);
    const std::size_t n = std::min(text.size(), limit);
    if (core::AreaPush(core::StrMake(text.data(), static_cast<std::uint16_t>(n))) != core::st::OK)
        return core::StrError(core::st::BADINPUTDATA);
    const StrDesc r = core::StrTrim(core::AreaTop());
    if (!r.ok()) return core::StrError(core::st::BADINPUTDATA);
    return guard.Keep(r);
}

Hwnd CreateLabel(Hwnd window, std::uint16_t row, std::uint16_t column, StrDesc text) {
    if (window == 0 || !text.ok()) return 0;
    const Size cell = CellMetrics();
    const int id = ctl::LabelBase + column + row * LayoutInForce().columns;
    if (const Hwnd old = pf::ChildById(window, id)) (void)pf::WindowDestroy(old);
    const Hwnd h = pf::WindowCreate(0, pf::kStaticClass, text.view(), pf::WS_CHILD | pf::WS_VISIBLE | pf::SS_RIGHT,
                                    CellX(column), CellY(row), text.length * cell.width, cell.height, window,
                                    static_cast<std::uintptr_t>(id));
    if (h) (void)SetControlFont(h, 2);
    return h;
}

Hwnd CreateStatic(Hwnd window, int y, int x, int width, int height, StrDesc text) {
    if (window == 0 || !text.ok()) return 0;
    return pf::WindowCreate(0, pf::kStaticClass, text.view(), pf::WS_CHILD | pf::WS_VISIBLE, x, y, width, height,
                            window, 0);
}

Status SetControlFont(Hwnd control, int which) {
    std::uintptr_t font = 0;
    if (which == 0)
        font = kSystemFont;
    else if (which == 2)
        font = ControlFontNow().oem ? kOemFixedFont : kCreatedFont;
    else
        return core::Raise(core::mod::Screens, core::st::BADINPUTDATA);
    (void)pf::SendMsg(control, pf::WM_SETFONT, font, 1);
    return core::st::OK;
}

Status SubclassControl(Hwnd control, int type) {
    if (CompatNoSubclass()) return core::st::OK;
    if (!pf::WindowExists(control)) return core::Raise(core::mod::Screens, core::st::BADINPUTDATA);
    pf::WindowProc proc = nullptr;
    pf::WindowProc* saved = nullptr;
    switch (type) {
        case kSubclassEdit: proc = EditSubclass; saved = &g_saved_edit; break;
        case kSubclassButton: proc = ButtonSubclass; saved = &g_saved_button; break;
        case kSubclassCheckBox: proc = CheckSubclass; saved = &g_saved_check; break;
        default: return core::Raise(core::mod::Screens, core::st::BADINPUTDATA);
    }
    // A second subclassing would save the subclass as its own successor.
    if (pf::WindowProcOf(control) == proc) return core::st::OK;
    const pf::WindowProc old = pf::WindowSetProc(control, proc);
    if (old && !*saved) *saved = old;
    return core::st::OK;
}

std::string_view ScannerBuffer() { return std::string_view(g_scanner.data(), static_cast<std::size_t>(g_scanner_length)); }

Status ShowBitmapResource(Hwnd window, int resource, int x, int y, int width, int height) {
    if (window == 0 || !pf::WindowExists(window) || resource != kLogoResource)
        return core::Raise(core::mod::Screens, core::st::BADINPUTDATA);
    if (width <= 0 || height <= 0) {
        const Size c = ClientSize(window);
        x = 3;
        y = 3;
        width = c.width - 6;
        height = c.height - 6;
    }
    // The terminal shows no bitmaps: the logo is the application's name.
    return PlaceImage(window, x, y, width, height, AppNameText());
}

Status ShowBitmapFile(Hwnd window, StrDesc file_name) {
    if (window == 0 || !pf::WindowExists(window) || !file_name.ok() || file_name.length == 0)
        return core::Raise(core::mod::Screens, core::st::BADINPUTDATA);
    {
        std::ifstream in(std::string(file_name.view()), std::ios::binary);
        if (!in) return core::Raise(core::mod::Screens, core::st::BADINPUTDATA);
    }
    const Size c = ClientSize(window);
    return PlaceImage(window, 3, 3, c.width - 6, c.height - 6);
}

void ControlsReset() {
    g_saved_edit = g_saved_button = g_saved_check = nullptr;
    g_scanner_length = 0;
    g_image_shown = false;
}

}  // namespace mq::ui
