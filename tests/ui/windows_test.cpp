// The window stack and window creation: order and tags, the 33rd window,
// modality unwinding with the stack, show modes, screen windows fitted,
// snapped, centred, cascaded and placed beside a field, scroll bars, kinds
// and class names.
#include <gtest/gtest.h>

#include <vector>

#include "core/status.h"
#include "core/strstore.h"
#include "lang/variables.h"
#include "platform/win/consts.h"
#include "platform/win/controls.h"
#include "tests/ui/ui_fixture.h"
#include "ui/geometry.h"
#include "ui/windows.h"
#include "ui/winprocs.h"
#include "ui/winstack.h"

namespace mq::ui::test {
namespace {

namespace pf = mq::platform;

// Cells are 12 × 24 pixels with an 80 × 24 default layout. Plain makes a 240 × 120 application
// window at the origin, with kStyleA unless given another style.
class WindowsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(FontPush(24, 12, 400, "Lucida Console"));
        SetDefaultLayout(80, 24);
    }
    static Hwnd Plain(const char* title, std::uint32_t style = kStyleA) {
        return CreateAppWindow("Plain", title, style, 0, 0, 240, 120, 0, ScreenWindowProc);
    }
};

// Each new window becomes the top and is owned by the window that was on top before it. It carries
// kNoTag until it is pushed with a tag.
TEST_F(WindowsTest, StackOrderTagsAndRePush) {
    EXPECT_EQ(TopWindow(), 0u);
    EXPECT_EQ(StackCount(), 0);
    const Hwnd a = Plain("a");
    const Hwnd b = Plain("b");
    const Hwnd c = Plain("c");
    EXPECT_EQ(TopWindow(), c);
    EXPECT_EQ(WindowTag(b), kNoTag);
    EXPECT_EQ(pf::WindowOwner(c), b) << "owned by the window that was on top";
    // Pushing a window that is already on the stack moves it to the top with the new tag and
    // returns it.
    EXPECT_EQ(PushWindow(a, 7), a);
    EXPECT_EQ(TopWindow(), a);
    EXPECT_EQ(WindowTag(a), 7);
    const std::vector<Hwnd> order = {StackWindowAt(0), StackWindowAt(1), StackWindowAt(2)};
    EXPECT_EQ(order, (std::vector<Hwnd>{b, c, a})) << "the others keep their order";
    // Handles that are not on the stack give kNoTag and kNoSlot rather than failing.
    EXPECT_EQ(WindowTag(12345), kNoTag);
    EXPECT_EQ(WindowSlot(12345), kNoSlot);
}

// A kStyleC window shown over another disables the window beneath it. The modal flag is kept by
// the layer and never reaches the platform style.
TEST_F(WindowsTest, DestroyingTheTopReEnablesAndFocusesTheOneBelow) {
    const Hwnd main = Plain("main");
    ShowTopWindow(kShowAsStored);
    const Hwnd dialog = Plain("dialog", kStyleC);
    ShowTopWindow(kShowAsStored);
    EXPECT_FALSE(pf::WindowIsEnabled(main)) << "the modal flag disables the top window";
    EXPECT_TRUE(pf::WindowIsEnabled(dialog));
    EXPECT_EQ(pf::WindowStyle(dialog) & kModalFlag, 0u) << "the modal flag is the layer's own";
    (void)pf::WindowDestroy(dialog);
    // Destroying the modal top re-enables the window below, makes it the top and gives it focus.
    EXPECT_EQ(TopWindow(), main);
    EXPECT_TRUE(pf::WindowIsEnabled(main));
    EXPECT_EQ(pf::FocusGet(), main);
    EXPECT_EQ(pf::QueuedMessageCount(), 0u) << "no quit while a window is left";
    (void)pf::WindowDestroy(main);
    EXPECT_EQ(StackCount(), 0);
    pf::Msg m;
    ASSERT_TRUE(pf::PeekMsg(m));
    // Only the last window's destruction posts WM_QUIT.
    EXPECT_EQ(m.message, pf::WM_QUIT) << "the last window posts the quit";
}

TEST_F(WindowsTest, TheThirtyThirdWindowIsNotOnTheStack) {
    std::vector<Hwnd> windows;
    // kStackSlots windows fill every slot.
    for (int i = 0; i < kStackSlots; ++i) windows.push_back(Plain("w"));
    EXPECT_EQ(StackCount(), kStackSlots);
    // A window made when the stack is full still exists, but it has no slot and cannot be pushed,
    // since PushWindow returns 0.
    const Hwnd extra = Plain("extra");
    ASSERT_NE(extra, 0u) << "created all the same";
    EXPECT_EQ(TopWindow(), windows.back());
    EXPECT_EQ(WindowSlot(extra), kNoSlot);
    EXPECT_EQ(PushWindow(extra, 1), 0u);
    (void)pf::WindowDestroy(extra);
    EXPECT_EQ(StackCount(), kStackSlots) << "destroying it changes nothing";
}

TEST_F(WindowsTest, PoppingAWindowBelowTheTopKeepsTheStackSound) {
    const Hwnd a = Plain("a");
    const Hwnd b = Plain("b");
    const Hwnd c = Plain("c");
    // PopWindow on a window below the top returns false, yet the window is still removed. The
    // windows above it move down one slot.
    EXPECT_FALSE(PopWindow(b));
    EXPECT_EQ(TopWindow(), c);
    EXPECT_EQ(StackWindowAt(0), a);
    EXPECT_EQ(StackWindowAt(1), c);
    EXPECT_EQ(WindowSlot(b), kNoSlot);
}

// Only kind 11 is stored maximised and fills the work area when shown. Kinds 0, 2, 5 and 10 are
// stored with mode 0 and keep their own size.
TEST_F(WindowsTest, ShowModesAndKindElevenMaximised) {
    struct Case {
        std::uint16_t kind;
        bool maximised;
    };
    // The application name is set so that kinds whose class name comes from it can be created.
    ASSERT_EQ(core::SetEnvValue(core::env::AppName, core::Lit("MRQ27K:Marlinq")), 0);
    const Case cases[] = {{0, false}, {2, false}, {5, false}, {10, false}, {11, true}};
    const pf::Rect work = pf::WorkArea();
    for (const Case& c : cases) {
        const Hwnd h = CreateScreenWindow(c.kind, 0, "w", 0, 30, 8, ScreenWindowProc);
        ASSERT_NE(h, 0u) << "kind " << c.kind;
        EXPECT_EQ(WindowShowMode(h), c.maximised ? kShowMaximised : 0) << "kind " << c.kind;
        ShowTopWindow(kShowAsStored);
        EXPECT_TRUE(pf::WindowIsVisible(h));
        EXPECT_EQ(pf::WindowRect(h) == work, c.maximised) << "kind " << c.kind;
        (void)pf::WindowDestroy(h);
    }
    const Hwnd h = CreateScreenWindow(2, 0, "w", 0, 30, 8, ScreenWindowProc);
    // An explicit show mode such as 9 is stored on the window, and kShowStoreNormal stores 0
    // again.
    ShowTopWindow(9);
    EXPECT_EQ(WindowShowMode(h), 9);
    ShowTopWindow(kShowStoreNormal);
    EXPECT_EQ(WindowShowMode(h), 0);
}

// Kind 12 is past the last kind. It fails with BADINPUTDATA in the low 16 bits of the status and
// creates no window.
TEST_F(WindowsTest, KindsAboveElevenAndNamelessClassesFail) {
    EXPECT_EQ(CreateScreenWindow(12, 0, "w", 0, 10, 5, ScreenWindowProc), 0u);
    EXPECT_EQ(core::LastStatus() & 0xFFFF, core::st::BADINPUTDATA);
    EXPECT_EQ(pf::WindowCount(), 0u);
    // Kind 8 without an application name and without a caller's class.
    EXPECT_EQ(CreateScreenWindow(8, 0, "w", 0, 10, 5, ScreenWindowProc), 0u);
    EXPECT_NE(CreateScreenWindow(8, 0, "w", 0, 10, 5, ScreenWindowProc, "Mine"), 0u);
    EXPECT_EQ(pf::WindowClassName(TopWindow()), "Mine");
}

// Kinds 0 and 8 to 11 use the part of the application name before the colon with its blanks
// trimmed, so " MRQ27K " becomes MRQ27K. The other kinds have fixed class names.
TEST_F(WindowsTest, ClassNamesByKind) {
    ASSERT_EQ(core::SetEnvValue(core::env::AppName, core::Lit(" MRQ27K :Marlinq")), 0);
    const char* expected[] = {"MRQ27K", "LnMant", "Mant",   "MantDlg", "Grid",   "Dialogx",
                              "DevSel", "Progress", "MRQ27K", "MRQ27K", "MRQ27K", "MRQ27K"};
    for (std::uint16_t k = 0; k < kKindCount; ++k) EXPECT_EQ(KindClassName(k), expected[k]) << "kind " << k;
    const std::uint32_t styles[] = {kStyleA, kStyleA, kStyleA, kStyleB, kStyleC, kStyleC,
                                    kStyleC, kStyleC, kStyleA, kStyleB, kStyleC, kStyleD};
    for (std::uint16_t k = 0; k < kKindCount; ++k) EXPECT_EQ(KindStyle(k), styles[k]) << "kind " << k;
}

TEST_F(WindowsTest, NearlyTheWorkAreaBecomesExactlyTheWorkArea) {
    const pf::Rect work = pf::WorkArea();
    // The frame size is what the window adds around empty content. The cells that fit in what is
    // left of the work area give the largest cols and rows that still fit.
    const Size frame = OuterSize(Size{0, 0}, kKindMant, false);
    const auto cols = static_cast<std::uint16_t>((work.width() - frame.width) / 12);
    const auto rows = static_cast<std::uint16_t>((work.height() - frame.height) / 24);
    // These margins make the rows a few pixels taller, so the content no longer matches the work
    // area exactly.
    SetLayoutMargins(kAll, kAll, kAll, 1);  // the rows come out a few pixels taller
    const Placement p = PlaceScreenWindow(kKindMant, 0, false, cols, rows);
    ASSERT_NE(p.content.height, work.height());
    // A window this close to the work area is placed exactly over it, at its top-left corner and
    // with no scroll bars.
    EXPECT_EQ(p.size, (Size{work.width(), work.height()}));
    EXPECT_EQ(p.x, work.left);
    EXPECT_EQ(p.y, work.top);
    EXPECT_EQ(p.scroll_style, 0u);
}

TEST_F(WindowsTest, FittingAddsRoomForScrollBars) {
    const pf::Rect work = pf::WorkArea();
    // Too tall: the height is cut and the width grows by a bar.
    const Placement tall = PlaceScreenWindow(kKindMant, 0, false, 40, 40);
    const Size o_tall = OuterSize(ClientSizeForCells(40, 40), kKindMant, false);
    EXPECT_EQ(tall.size, (Size{o_tall.width + kScrollBarPixels, work.height()}));
    EXPECT_TRUE(tall.scroll_style & pf::WS_VSCROLL);
    // Too wide and tall: both cut, the height once more by a bar.
    const Placement both = PlaceScreenWindow(kKindMant, 0, false, 120, 40);
    EXPECT_EQ(both.size, (Size{work.width(), work.height() + kScrollBarPixels}));
    EXPECT_EQ(both.scroll_style, pf::WS_HSCROLL | pf::WS_VSCROLL);
    const Hwnd h = CreateScreenWindow(kKindMant, 0, "big", 0, 120, 40, ScreenWindowProc);
    pf::ScrollInfo info;
    ASSERT_TRUE(pf::ScrollInfoGet(h, pf::SB_VERT, info));
    // A window created this tall gets a vertical scroll range above zero.
    EXPECT_GT(info.max, 0);
}

TEST_F(WindowsTest, FirstWindowCentredThenCascadedOrBesideTheField) {
    const pf::Rect work = pf::WorkArea();
    // The default layout is now 60 × 16 cells, so centring uses 720 × 384 pixels rather than the
    // window's own 20 × 5 cells.
    SetDefaultLayout(60, 16);
    const Placement first = PlaceScreenWindow(kKindMant, 0, false, 20, 5);
    EXPECT_EQ(first.x, (work.width() - 60 * 12) / 2) << "centred for the layout's full size";
    EXPECT_EQ(first.y, (work.height() - 16 * 24) / 2);

    const Hwnd top = CreateScreenWindow(kKindMant, 0, "top", 0, 20, 5, ScreenWindowProc);
    const pf::Rect tr = pf::WindowRect(top);
    // A later window is cascaded 100 pixels right and 60 pixels down from the top window's corner.
    const Placement cascaded = PlaceScreenWindow(kKindDialog, 0, false, 20, 5);
    EXPECT_EQ(cascaded.x, tr.left + 100);
    EXPECT_EQ(cascaded.y, tr.top + 60);

    const Hwnd field = pf::WindowCreate(0, pf::kEditClass, "", pf::WS_CHILD | pf::WS_VISIBLE, 24, 48, 120, 24, top,
                                        ctl::FieldBase + 1);
    ShowTopWindow(kShowAsStored);
    ASSERT_NE(pf::FocusSet(field), 0u);
    const pf::Rect fr = pf::WindowRect(field);
    // Placing beside the focus puts the window at the right edge of the focused field, which is
    // 120 pixels wide, and level with the field's top.
    const Placement beside = PlaceScreenWindow(kKindGrid, kPlaceBesideFocus, false, 10, 3);
    EXPECT_EQ(beside.x, fr.left + 120);
    EXPECT_EQ(beside.y, fr.top);
    // With _WMAXROW at 1, the window may sit no lower than one 24-pixel row below the owner's top.
    ASSERT_EQ(lang::SysSet(lang::sys::WMAXROW, 1), 0);
    const Placement raised = PlaceScreenWindow(kKindGrid, kPlaceBesideFocus, false, 10, 3);
    EXPECT_EQ(raised.y, tr.top + 24) << "no deeper than _WMAXROW rows below the owner's top";

    // Kept inside the work area.
    const Placement huge = PlaceScreenWindow(kKindGrid, kPlaceBesideFocus, false, 70, 20);
    EXPECT_LE(huge.x + huge.size.width, work.right);
    EXPECT_GE(huge.x, 0);
}

TEST_F(WindowsTest, FirstWindowCascadedWhenRunningAnActionDirectly) {
    // With bit 8 of _SCRSTAT set, even the first window is cascaded from the origin to 100,60
    // instead of being centred.
    ASSERT_TRUE(lang::SysSetBits(lang::sys::SCRSTAT, 8, true));
    const Placement p = PlaceScreenWindow(kKindMant, 0, false, 20, 5);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 60);
}

TEST_F(WindowsTest, ResizeTitleAndItemText) {
    const pf::Rect work = pf::WorkArea();
    const Hwnd h = CreateScreenWindow(kKindMant, 0, "before", 0, 20, 5, ScreenWindowProc);
    const Hwnd item = pf::WindowCreate(0, pf::kStaticClass, "", pf::WS_CHILD | pf::WS_VISIBLE, 0, 0, 60, 24, h, 3005);
    // An x and y of zero centre the new 480 × 240 size in the work area.
    ResizeTopWindow(0, 0, 480, 240);
    EXPECT_EQ(pf::WindowRect(h), (pf::Rect{(work.width() - 480) / 2, (work.height() - 240) / 2,
                                           (work.width() + 480) / 2, (work.height() + 240) / 2}));
    // A width of 0xFFFF keeps the current size.
    ResizeTopWindow(0xFFFF, 0, 0xFFFF, 0);
    EXPECT_EQ(pf::WindowRect(h).width(), 480) << "width 0xFFFF keeps the size";
    // Explicit coordinates place the window with its outer rectangle at exactly 36,48 and a size
    // of 240 × 120.
    ResizeTopWindow(36, 48, 240, 120);
    EXPECT_EQ(pf::WindowRect(h), (pf::Rect{36, 48, 276, 168}));
    SetWindowTitle(h, core::Lit("after"));
    EXPECT_EQ(pf::WindowText(h), "after");
    // A title for handle 0 changes no window.
    SetWindowTitle(0, core::Lit("nothing"));
    // SetItemText finds a control by its id, here 3005, and returns false when no control has that
    // id.
    EXPECT_TRUE(SetItemText(3005, core::Lit("item")));
    EXPECT_EQ(pf::WindowText(item), "item");
    EXPECT_FALSE(SetItemText(3006, core::Lit("none")));
}

}  // namespace
}  // namespace mq::ui::test
