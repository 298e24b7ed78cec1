// The window stack: slots, order list and the operations on the top window.
#include "ui/winstack.h"

#include <array>

#include "platform/win/queue.h"

namespace mq::ui {
namespace {

using namespace mq::platform;

struct Slot {
    Hwnd window = 0;
    std::uint16_t tag = kNoTag;
    std::uint16_t show_mode = 0;
};

struct WindowStack {
    std::array<Slot, kStackSlots> slots{};
    std::array<std::uint16_t, kStackSlots> order{};
    std::uint16_t count = 0xFFFF;  // not initialised yet
};

WindowStack g_stack;

// Clears the stack on first use.
WindowStack& Stack() {
    if (g_stack.count == 0xFFFF) {
        g_stack.slots.fill(Slot{});
        g_stack.order.fill(0);
        g_stack.count = 0;
    }
    return g_stack;
}

std::uint16_t FindSlot(Hwnd h) {
    if (h == 0) return kNoSlot;
    const WindowStack& s = Stack();
    for (std::uint16_t i = 0; i < kStackSlots; ++i)
        if (s.slots[i].window == h) return i;
    return kNoSlot;
}

// Removes a slot number from the order list, keeping the others in order.
void RemoveFromOrder(WindowStack& s, std::uint16_t slot) {
    std::uint16_t out = 0;
    for (std::uint16_t i = 0; i < s.count; ++i)
        if (s.order[i] != slot) s.order[out++] = s.order[i];
}

}  // namespace

Hwnd PushWindow(Hwnd h, std::uint16_t tag) {
    if (h == 0) return 0;
    WindowStack& s = Stack();
    std::uint16_t slot = FindSlot(h);
    if (slot != kNoSlot) {
        s.slots[slot].tag = tag;
        RemoveFromOrder(s, slot);
        s.order[s.count - 1] = slot;
        return h;
    }
    for (slot = 0; slot < kStackSlots && s.slots[slot].window != 0; ++slot) {
    }
    if (slot == kStackSlots || s.count >= kStackSlots) return 0;
    s.slots[slot] = Slot{h, tag, 0};
    s.order[s.count++] = slot;
    return h;
}

bool PopWindow(Hwnd h) {
    WindowStack& s = Stack();
    const std::uint16_t slot = FindSlot(h);
    if (slot == kNoSlot) return s.count == 0;
    // The destroyed window is normally the top one; should another one go
    // first, its own entry leaves the order list, so the stack never keeps
    // an entry for a dead window.
    RemoveFromOrder(s, slot);
    s.slots[slot] = Slot{};
    --s.count;
    if (s.count == 0) return true;
    ActivateWindow(TopWindow());
    return false;
}

Hwnd TopWindow() {
    const WindowStack& s = Stack();
    if (s.count == 0) return 0;
    return s.slots[s.order[s.count - 1]].window;
}

std::uint16_t WindowTag(Hwnd h) {
    const std::uint16_t slot = FindSlot(h);
    return slot == kNoSlot ? kNoTag : Stack().slots[slot].tag;
}

std::uint16_t WindowSlot(Hwnd h) { return FindSlot(h); }

std::uint16_t WindowShowMode(Hwnd h) {
    const std::uint16_t slot = FindSlot(h);
    return slot == kNoSlot ? 0 : Stack().slots[slot].show_mode;
}

std::uint16_t StackCount() { return Stack().count; }

Hwnd StackWindowAt(std::uint16_t position) {
    const WindowStack& s = Stack();
    return position < s.count ? s.slots[s.order[position]].window : 0;
}

void ShowTopWindow(std::uint16_t mode) {
    WindowStack& s = Stack();
    if (s.count == 0) return;
    Slot& top = s.slots[s.order[s.count - 1]];
    switch (mode) {
        case kShowStoreNormal: top.show_mode = 0; break;
        case kShowNormalNow: (void)WindowShow(top.window, SW_SHOWNORMAL); break;
        case kShowAsStored:
            (void)WindowShow(top.window, top.show_mode == kShowMaximised ? SW_SHOWMAXIMIZED : SW_SHOW);
            // A window shown by the loop is the active one: it takes the
            // focus unless the focus is inside it already.
            if (WindowTopLevel(FocusGet()) != top.window) (void)FocusSet(top.window);
            InvalidateDisplay();
            break;
        default: top.show_mode = mode; break;
    }
}

void ActivateWindow(Hwnd h) {
    if (h == 0) return;
    (void)WindowEnable(h, true);
    (void)FocusSet(h);
}

void DestroyTopWindow() {
    if (const Hwnd top = TopWindow()) (void)WindowDestroy(top);
}

void StackReset() { g_stack.count = 0xFFFF; }

}  // namespace mq::ui
