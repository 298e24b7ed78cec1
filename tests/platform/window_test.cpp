// Window objects: destruction order, stale handles, classes, geometry and
// frames, visibility, enabling, text, ids, subclassing and focus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/win_fixture.h"

namespace mq::platform::test {
namespace {

using V = std::vector<std::string>;

// Expected order: the owned window O goes first and completely, then DESTROY runs parent before
// children, depth first (P, A, A1, B), and NCDESTROY runs children before parents (A1, A, B, P).
TEST_F(WinTest, DestroyRunsOwnedWindowsFirstThenParentBeforeChildren) {
    const Hwnd p = MakeTop("P");
    const Hwnd a = MakeChild(p, "A", 1);
    const Hwnd a1 = MakeChild(a, "A1", 2);
    const Hwnd b = MakeChild(p, "B", 3);
    const Hwnd o = MakeTop("O", WS_POPUP | WS_VISIBLE, a);  // owner is a's top-level, P
    ASSERT_TRUE(a1 && b && o);
    EXPECT_EQ(WindowOwner(o), p);
    Log().clear();
    EXPECT_TRUE(WindowDestroy(p));
    EXPECT_EQ(Only({WM_DESTROY, WM_NCDESTROY}),
              (V{"O:DESTROY", "O:NCDESTROY", "P:DESTROY", "A:DESTROY", "A1:DESTROY", "B:DESTROY",
                 "A1:NCDESTROY", "A:NCDESTROY", "B:NCDESTROY", "P:NCDESTROY"}));
    for (const Hwnd h : {p, a, a1, b, o}) EXPECT_FALSE(WindowExists(h)) << h;
    EXPECT_EQ(WindowCount(), 0u);
}

// A window destroying itself or its parent while being destroyed is harmless.
LResult SelfDestroyProc(Hwnd h, unsigned msg, WParam w, LParam l) {
    // Both calls land on windows already being destroyed; the test expects them to be ignored and
    // both windows to end up gone.
    if (msg == WM_DESTROY) {
        WindowDestroy(h);
        WindowDestroy(WindowParent(h));
    }
    return DefaultProc(h, msg, w, l);
}

TEST_F(WinTest, DestroyDuringDestroyIsIgnored) {
    ASSERT_TRUE(RegisterWindowClass("SelfDestroy", SelfDestroyProc));
    const Hwnd p = MakeTop("P");
    const Hwnd c = WindowCreate(0, "SelfDestroy", "", WS_CHILD, 0, 0, 10, 10, p, 5);
    ASSERT_TRUE(c);
    EXPECT_TRUE(WindowDestroy(p));
    EXPECT_FALSE(WindowExists(c));
    EXPECT_EQ(WindowCount(), 0u);
}

// Handles of destroyed windows must stay invalid even after a new window takes a freed slot, so
// the new handle differs from both old ones.
TEST_F(WinTest, StaleHandlesFailSoftly) {
    const Hwnd p = MakeTop("P");
    const Hwnd c = MakeChild(p, "C", 7);
    ASSERT_TRUE(WindowDestroy(p));
    const Hwnd again = MakeTop("Q");  // reuses a freed slot
    EXPECT_NE(again, p);
    EXPECT_NE(again, c);
    struct Op {
        const char* name;
        bool (*run)(Hwnd);
    };
    const Op ops[] = {
        {"destroy", [](Hwnd h) { return WindowDestroy(h); }},
        {"show", [](Hwnd h) { return WindowShow(h, SW_SHOW); }},
        {"move", [](Hwnd h) { return WindowSetPos(h, 1, 1, 5, 5); }},
        {"text", [](Hwnd h) { return WindowSetText(h, "x"); }},
        {"post", [](Hwnd h) { return PostMsg(h, WM_USER, 0, 0); }},
        {"send", [](Hwnd h) { return SendMsg(h, WM_SETTEXT, 0, 0) != 0; }},
        {"focus", [](Hwnd h) { return FocusSet(h) != 0 || FocusGet() == h; }},
        {"proc", [](Hwnd h) { return WindowSetProc(h, DefaultProc) != nullptr; }},
        {"timer", [](Hwnd h) { return TimerSet(h, 1, 10) != 0; }},
        {"child", [](Hwnd h) { return MakeChild(h, "X", 1) != 0; }},
    };
    // Besides the two destroyed handles, a value the test treats as never issued; the last error
    // is cleared before each operation so an earlier failure cannot satisfy the check.
    for (const Hwnd stale : {p, c, Hwnd{0x7FFF0FFF}}) {
        for (const Op& op : ops) {
            WinSetLastError(0);
            EXPECT_FALSE(op.run(stale)) << op.name << " on " << stale;
            EXPECT_EQ(WinLastError(), ERROR_INVALID_WINDOW_HANDLE) << op.name << " on " << stale;
        }
        // Read-only queries on a stale handle give empty values rather than failing loudly.
        EXPECT_EQ(WindowText(stale), "");
        EXPECT_EQ(WindowRect(stale), Rect{});
        EXPECT_EQ(ChildById(stale, 7), 0u);
    }
    EXPECT_EQ(WindowText(again), "Q") << "the live window is untouched";
}

// Names compare ignoring case, but the class keeps the spelling it was registered with, as
// WindowClassName shows.
TEST_F(WinTest, ClassesByNameIgnoringCase) {
    EXPECT_TRUE(RegisterWindowClass("MyClass", nullptr));
    EXPECT_TRUE(WindowClassExists("MYCLASS"));
    EXPECT_FALSE(RegisterWindowClass("myclass", nullptr));
    EXPECT_EQ(WinLastError(), ERROR_CLASS_ALREADY_EXISTS);
    EXPECT_FALSE(RegisterWindowClass("", nullptr));
    EXPECT_EQ(WindowClassProc("myCLASS"), &DefaultProc) << "no procedure means the default one";

    const Hwnd h = WindowCreate(0, "myclass", "t", WS_POPUP, 0, 0, 10, 10, 0, 0);
    ASSERT_TRUE(h);
    EXPECT_EQ(WindowClassName(h), "MyClass");
    EXPECT_EQ(WindowCreate(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, 0, 0), 0u);
    EXPECT_EQ(WinLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    // A WS_CHILD window needs a parent; with parent 0 creation fails with ERROR_TLW_WITH_WSCHILD.
    EXPECT_EQ(WindowCreate(0, "MyClass", "", WS_CHILD, 0, 0, 1, 1, 0, 0), 0u);
    EXPECT_EQ(WinLastError(), ERROR_TLW_WITH_WSCHILD);
}

// Returning -1 from WM_CREATE makes WindowCreate fail and return 0.
LResult RefuseCreate(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (msg == WM_CREATE) return -1;
    return DefaultProc(h, msg, w, l);
}

TEST_F(WinTest, CreateRefusedByItsProcedureLeavesNothing) {
    ASSERT_TRUE(RegisterWindowClass("Refuse", RefuseCreate));
    const Hwnd p = MakeTop("P");
    EXPECT_EQ(WindowCreate(0, "Refuse", "", WS_CHILD, 0, 0, 1, 1, p, 3), 0u);
    EXPECT_TRUE(WindowChildren(p).empty());
    // Only P remains: the refused child is neither counted nor listed under its parent.
    EXPECT_EQ(WindowCount(), 1u);
}

// Example with the caption: left 100 - 12 = 88, right 400 + 12 = 412, top 100 - 24 = 76, bottom
// 300 + 24 = 324; a menu bar moves the top to 52.
TEST_F(WinTest, FrameAdjustmentByStyle) {
    // Cells of 12 x 24: a frame is one cell on each side, the caption sits in
    // the top border, a menu bar takes one more row; children get no frame.
    struct Case {
        std::uint32_t style;
        std::uint32_t ex;
        bool menu;
        Rect expected;
    };
    const Rect client{100, 100, 400, 300};
    // Scroll bars leave the outer rectangle unchanged; they shrink the client area instead, as
    // WindowAndClientRectangles shows.
    const Case cases[] = {
        {WS_POPUP, 0, false, client},
        {WS_CHILD | WS_BORDER, 0, false, client},
        {WS_CHILD, 0, true, client},
        {WS_POPUP | WS_CAPTION | WS_SYSMENU | 0x80, 0, false, Rect{88, 76, 412, 324}},
        {WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, true, Rect{88, 52, 412, 324}},
        {WS_POPUP | WS_DLGFRAME, 0, false, Rect{88, 76, 412, 324}},
        {WS_POPUP, WS_EX_DLGMODALFRAME, false, Rect{88, 76, 412, 324}},
        {WS_POPUP | WS_VSCROLL | WS_HSCROLL, 0, false, client},
    };
    for (const Case& c : cases) {
        const Rect r = AdjustFrameRect(client, c.style, c.menu, c.ex);
        EXPECT_EQ(r, c.expected) << std::hex << "style " << c.style << " ex " << c.ex << " menu " << c.menu;
    }
}

// The window is 480 x 432, so the client area is 480 - 2 * 12 by 432 - 2 * 24 after the frame.
TEST_F(WinTest, WindowAndClientRectangles) {
    const Hwnd top = MakeTop("T", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, Rect{120, 48, 600, 480});
    const Rect wr = WindowRect(top);
    EXPECT_EQ(wr, (Rect{120, 48, 600, 480}));
    EXPECT_EQ(ClientRect(top), (Rect{0, 0, 480 - 24, 432 - 48}));
    const Hwnd c = MakeChild(top, "C", 9, Rect{24, 48, 144, 72});
    // Child corners are client offsets from the frame's inner corner: left 120 + 12 + 24 = 156,
    // top 48 + 24 + 48 = 120.
    EXPECT_EQ(WindowRect(c), (Rect{120 + 12 + 24, 48 + 24 + 48, 120 + 12 + 144, 48 + 24 + 72}));
    const Point p = ClientToScreen(c, Point{5, 6});
    EXPECT_EQ(p.x, 156 + 5);
    EXPECT_EQ(p.y, 120 + 6);
    const Point back = ScreenToClient(c, p);
    EXPECT_EQ(back.x, 5);
    EXPECT_EQ(back.y, 6);
    // Scroll bars take a cell column and a cell row from the client area.
    ASSERT_TRUE(ScrollBarShow(top, SB_VERT, true));
    ASSERT_TRUE(ScrollBarShow(top, SB_HORZ, true));
    EXPECT_EQ(ClientRect(top), (Rect{0, 0, 480 - 24 - 12, 432 - 48 - 24}));
    // (160, 125) lies inside the child (x 156..168, y 120..144); (130, 60) lies in the top
    // window's frame, which still counts as that window.
    EXPECT_EQ(WindowFromPoint(Point{160, 125}), c);
    EXPECT_EQ(WindowFromPoint(Point{130, 60}), top);
    EXPECT_EQ(WindowFromPoint(Point{5000, 5000}), 0u);
}

// The first call keeps the 240 x 240 size, giving {10, 20, 250, 260}; the second keeps the
// position and sets 100 x 50.
TEST_F(WinTest, MoveAndResizeSendMoveAndSize) {
    const Hwnd top = MakeTop("T");
    Log().clear();
    EXPECT_TRUE(WindowSetPos(top, 10, 20, 0, 0, SWP_NOSIZE));
    EXPECT_TRUE(WindowSetPos(top, 0, 0, 100, 50, SWP_NOMOVE));
    EXPECT_TRUE(WindowSetPos(top, 10, 20, 100, 50));  // unchanged: no messages
    EXPECT_EQ(Log(), (V{"T:MOVE", "T:SIZE"}));
    EXPECT_EQ(WindowRect(top), (Rect{10, 20, 110, 70}));
    // Width and height are clamped to zero, and the position 0, 0 is applied as given.
    EXPECT_TRUE(WindowSetPos(top, 0, 0, -5, -5));
    EXPECT_EQ(WindowRect(top), (Rect{0, 0, 0, 0})) << "negative sizes become empty";
}

TEST_F(WinTest, WorkAreaFollowsDisplayAndCells) {
    // 80 x 24 cells of 12 x 24 pixels give 960 x 576.
    EXPECT_EQ(WorkArea(), (Rect{0, 0, 960, 576}));
    SetCellMetrics(CellSize{13, 27});
    EXPECT_EQ(WorkArea(), (Rect{0, 0, 80 * 13, 24 * 27}));
    // The reported average character width is the cell width less one, and the height is the cell
    // height less three.
    EXPECT_EQ(DisplayTextMetrics().ave_char_width + 1, 13);
    EXPECT_EQ(DisplayTextMetrics().height + 3, 27);
    Headless().SetSize(100, 30);
    EXPECT_EQ(WorkArea(), (Rect{0, 0, 1300, 810}));
    const Hwnd m = MakeTop("M");
    WindowShow(m, SW_SHOWMAXIMIZED);
    EXPECT_EQ(WindowRect(m), WorkArea());
    // The resize is only scripted; Pump must deliver it before the maximised window follows.
    ScriptResize(90, 20);
    Pump();
    EXPECT_EQ(WindowRect(m), (Rect{0, 0, 90 * 13, 20 * 27})) << "a maximised window follows a resize";
}

TEST_F(WinTest, ShowHideAndVisibilityOfChildren) {
    const Hwnd top = MakeTop("T", WS_POPUP);
    const Hwnd c = MakeChild(top, "C", 1);
    EXPECT_FALSE(WindowIsVisible(c)) << "a hidden parent hides its children";
    Log().clear();
    // WindowShow returns whether the window was visible before: false while hidden, true for the
    // later calls.
    EXPECT_FALSE(WindowShow(top, SW_SHOW));
    EXPECT_TRUE(WindowShow(top, SW_SHOWNORMAL));
    EXPECT_TRUE(WindowIsVisible(c));
    EXPECT_TRUE(WindowShow(top, SW_HIDE));
    EXPECT_EQ(Log(), (V{"T:SHOW", "T:SHOW"})) << "only changes are announced";
}

TEST_F(WinTest, DisablingTakesFocusAndDisablesChildren) {
    const Hwnd top = MakeTop("T");
    const Hwnd c = MakeChild(top, "C", 1);
    FocusSet(c);
    Log().clear();
    // WindowEnable returns whether the window was already disabled; the focused child loses focus
    // before the parent gets ENABLE.
    EXPECT_FALSE(WindowEnable(top, false));
    // The child reports disabled through its parent and gets no ENABLE message of its own.
    EXPECT_FALSE(WindowIsEnabled(c));
    EXPECT_EQ(FocusGet(), 0u);
    EXPECT_EQ(Log(), (V{"C:KILLFOCUS", "T:ENABLE"}));
    EXPECT_EQ(FocusSet(c), 0u) << "a disabled window takes no focus";
    EXPECT_EQ(FocusGet(), 0u);
    EXPECT_TRUE(WindowEnable(top, false)) << "was disabled already";
    EXPECT_TRUE(WindowEnable(top, true));
    EXPECT_TRUE(WindowIsEnabled(c));
}

TEST_F(WinTest, TextGoesThroughMessages) {
    const Hwnd top = MakeTop("T");
    Log().clear();
    // The byte above 127 is stored and returned unchanged.
    EXPECT_TRUE(WindowSetText(top, "Caption \x80"));
    EXPECT_EQ(WindowText(top), "Caption \x80");
    EXPECT_EQ(Log(), (V{"T:SETTEXT"})) << "the procedure sees the old text";
    char small[4];
    // With a 4-byte buffer three characters are copied plus the terminator, and 3 is returned;
    // with size 0 nothing is copied and 0 is returned.
    EXPECT_EQ(SendMsg(top, WM_GETTEXT, sizeof small, reinterpret_cast<LParam>(small)), 3);
    EXPECT_STREQ(small, "Cap") << "a short buffer gets a cut, terminated text";
    EXPECT_EQ(SendMsg(top, WM_GETTEXT, 0, reinterpret_cast<LParam>(small)), 0);
}

TEST_F(WinTest, ChildByIdAndStyles) {
    const Hwnd top = MakeTop("T");
    const Hwnd a = MakeChild(top, "A", 2000);
    const Hwnd b = MakeChild(top, "B", 3100);
    EXPECT_EQ(ChildById(top, 3100), b);
    EXPECT_EQ(ChildById(top, 2000), a);
    EXPECT_EQ(ChildById(top, 1), 0u);
    EXPECT_EQ(WindowControlId(b), 3100);
    EXPECT_EQ(WindowParent(b), top);
    EXPECT_EQ(WindowTopLevel(b), top);
    // Children are listed in creation order; destroying one removes it from both the list and the
    // id lookup.
    EXPECT_EQ(WindowChildren(top), (std::vector<Hwnd>{a, b}));
    WindowSetStyle(a, WS_CHILD | WS_TABSTOP);
    EXPECT_EQ(WindowStyle(a), WS_CHILD | WS_VISIBLE | WS_TABSTOP) << "visibility is kept";
    WindowDestroy(a);
    EXPECT_EQ(ChildById(top, 2000), 0u);
    EXPECT_EQ(WindowChildren(top), (std::vector<Hwnd>{b}));
}

// Holds the procedure that was there before the subclass, so Subclass can forward to it through
// CallProc.
WindowProc g_saved = nullptr;
LResult Subclass(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (msg == WM_CHAR && w == 'x') return 0;  // swallowed
    if (msg == WM_SETTEXT) Log().push_back("sub:SETTEXT");
    return CallProc(g_saved, h, msg, w, l);
}

// 'x' is swallowed, so only the 'y' reaches RecProc; for SETTEXT the subclass logs before
// forwarding, so its entry comes first.
TEST_F(WinTest, SubclassingChainsToThePreviousProcedure) {
    const Hwnd top = MakeTop("T");
    g_saved = WindowSetProc(top, Subclass);
    ASSERT_NE(g_saved, nullptr);
    EXPECT_EQ(WindowProcOf(top), &Subclass);
    Log().clear();
    SendMsg(top, WM_CHAR, 'x', 0);
    SendMsg(top, WM_CHAR, 'y', 0);
    WindowSetText(top, "U");
    EXPECT_EQ(Log(), (V{"T:CHAR", "sub:SETTEXT", "T:SETTEXT"}));
    // After the refusal Subclass is still installed.
    EXPECT_EQ(WindowSetProc(top, nullptr), nullptr) << "a null procedure is refused";
    EXPECT_EQ(WindowProcOf(top), &Subclass);
}

TEST_F(WinTest, FocusSendsKillThenSet) {
    const Hwnd top = MakeTop("T");
    const Hwnd a = MakeChild(top, "A", 1);
    const Hwnd b = MakeChild(top, "B", 2);
    Log().clear();
    // FocusSet returns the window that had focus before, 0 when none did.
    EXPECT_EQ(FocusSet(a), 0u);
    EXPECT_EQ(FocusSet(b), a);
    EXPECT_EQ(FocusSet(b), b) << "no messages when it stays";
    EXPECT_EQ(Log(), (V{"A:SETFOCUS", "A:KILLFOCUS", "B:SETFOCUS"}));
    EXPECT_EQ(FocusGet(), b);
    Log().clear();
    // Destroying the focused window sends KILLFOCUS before DESTROY and leaves no focus.
    WindowDestroy(b);
    EXPECT_EQ(FocusGet(), 0u);
    EXPECT_EQ(Only({WM_KILLFOCUS, WM_DESTROY}), (V{"B:KILLFOCUS", "B:DESTROY"}));
}

Hwnd g_redirect = 0;
// std::exchange clears the target before the nested FocusSet, so the nested call cannot redirect
// again.
LResult RedirectFocus(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (msg == WM_KILLFOCUS && g_redirect) {
        const Hwnd to = std::exchange(g_redirect, 0);
        FocusSet(to);
    }
    return DefaultProc(h, msg, w, l);
}

// A's KILLFOCUS handler moves focus to C while focus is leaving for B; the inner move wins and B
// gets no SETFOCUS.
TEST_F(WinTest, FocusMovedByKillFocusHandlerWins) {
    ASSERT_TRUE(RegisterWindowClass("Redirect", RedirectFocus));
    const Hwnd top = MakeTop("T");
    const Hwnd a = WindowCreate(0, "Redirect", "A", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, top, 1);
    const Hwnd b = MakeChild(top, "B", 2);
    const Hwnd c = MakeChild(top, "C", 3);
    FocusSet(a);
    g_redirect = c;
    Log().clear();
    FocusSet(b);
    EXPECT_EQ(FocusGet(), c);
    EXPECT_EQ(Only({WM_SETFOCUS}), (V{"C:SETFOCUS"})) << "b never saw the focus";
}

// TopLevelWindows runs from bottom to top: focusing a child moves its top-level window to the end
// and makes it active.
TEST_F(WinTest, FocusBringsItsTopLevelWindowUp) {
    const Hwnd one = MakeTop("1");
    const Hwnd two = MakeTop("2");
    const Hwnd in_one = MakeChild(one, "c", 1);
    EXPECT_EQ(TopLevelWindows(), (std::vector<Hwnd>{one, two}));
    FocusSet(in_one);
    EXPECT_EQ(TopLevelWindows(), (std::vector<Hwnd>{two, one}));
    EXPECT_EQ(ActiveWindow(), one);
    const Hwnd topmost = WindowCreate(WS_EX_TOPMOST, "Rec", "tm", WS_POPUP, 0, 0, 5, 5, 0, 0);
    WindowBringToTop(two);
    // Bringing another window to the top leaves the WS_EX_TOPMOST window last.
    EXPECT_EQ(TopLevelWindows().back(), topmost) << "topmost windows stay above";
}

// ScrollInfoSet returns the position after clamping: 250 becomes max 100.
TEST_F(WinTest, ScrollInfoKeepsPositionInRange) {
    const Hwnd top = MakeTop("T");
    ScrollInfo si;
    si.mask = SIF_RANGE | SIF_POS;
    si.min = 0;
    si.max = 100;
    si.pos = 250;
    EXPECT_EQ(ScrollInfoSet(top, SB_VERT, si), 100);
    si.mask = SIF_PAGE;
    si.page = 21;
    // With a page of 21 the last valid position is 100 - 21 + 1 = 80.
    EXPECT_EQ(ScrollInfoSet(top, SB_VERT, si), 80) << "the last page starts at max - page + 1";
    si.mask = SIF_POS;
    si.pos = -7;
    EXPECT_EQ(ScrollInfoSet(top, SB_VERT, si), 0);
    ScrollInfo got;
    ASSERT_TRUE(ScrollInfoGet(top, SB_VERT, got));
    EXPECT_EQ(got.max, 100);
    EXPECT_EQ(got.page, 21u);
    // Bar number 7 is neither SB_VERT nor SB_HORZ here, so the query fails.
    EXPECT_FALSE(ScrollInfoGet(top, 7, got));
}

// The frameless popup sits at 0, 0, so client and screen coordinates agree: shifting by -12, -24
// moves {24, 48, 48, 72} to {12, 24, 36, 48}.
TEST_F(WinTest, ScrollingMovesChildren) {
    const Hwnd top = MakeTop("T");
    const Hwnd c = MakeChild(top, "C", 1, Rect{24, 48, 48, 72});
    ScrollChildren(top, -12, -24);
    EXPECT_EQ(WindowRect(c), (Rect{12, 24, 36, 48}));
}

}  // namespace
}  // namespace mq::platform::test
