// The message queue: order, send and post, peek without removal, quit,
// translation of keys, keyboard and mouse routing, private messages,
// timers and the idle wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/win_fixture.h"

namespace mq::platform::test {
namespace {

using V = std::vector<std::string>;

// The fixture's Log holds "window:message" entries as messages reach the procedures. A send runs
// the procedure before returning, while posts from any window wait in one first-in, first-out
// queue.
TEST_F(WinTest, PostedMessagesComeInOrderAndSendIsImmediate) {
    const Hwnd a = MakeTop("A");
    const Hwnd b = MakeTop("B");
    Log().clear();
    EXPECT_TRUE(PostMsg(a, WM_USER, 1, 0));
    EXPECT_TRUE(PostMsg(b, WM_USER, 2, 0));
    EXPECT_TRUE(PostMsg(a, WM_COMMAND, 3, 0));
    SendMsg(b, WM_NOTIFY, 0, 0);
    EXPECT_EQ(Log(), (V{"B:NOTIFY"})) << "send does not wait for the queue";
    Msg m;
    // Passing false reads the head without removing it, so the count below is still 3.
    ASSERT_TRUE(PeekMsg(m, false));
    EXPECT_EQ(m.wparam, 1u);
    EXPECT_EQ(QueuedMessageCount(), 3u) << "peek without remove leaves it";
    std::vector<WParam> order;
    // The default PeekMsg removes each message, so this loop drains the queue in posting order.
    while (PeekMsg(m)) {
        order.push_back(m.wparam);
        DispatchMsg(m);
    }
    EXPECT_EQ(order, (std::vector<WParam>{1, 2, 3}));
    EXPECT_EQ(Log(), (V{"B:NOTIFY", "A:USER", "B:USER", "A:COMMAND"}));
}

// PostQuit(3) queues WM_QUIT with wparam 3 behind the earlier post, and a WM_QUIT posted to window
// 0 is queued like any other message.
TEST_F(WinTest, QuitIsAQueuedMessageWithoutWindow) {
    const Hwnd a = MakeTop("A");
    PostMsg(a, WM_USER, 0, 0);
    PostQuit(3);
    PostMsg(0, WM_QUIT, 0, 0);  // as posted to a window that is gone
    Msg m;
    ASSERT_TRUE(PeekMsg(m));
    EXPECT_EQ(m.message, WM_USER);
    ASSERT_TRUE(PeekMsg(m));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wparam, 3u);
    // With no window to deliver to, dispatch returns 0 and calls nothing.
    EXPECT_EQ(DispatchMsg(m), 0) << "a message without window goes nowhere";
    ASSERT_TRUE(PeekMsg(m));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_FALSE(PeekMsg(m));
}

// A post made before its window was destroyed is skipped when the queue is pumped, and dispatching
// such a message by hand also returns 0.
TEST_F(WinTest, MessagesForDestroyedWindowsAreDropped) {
    const Hwnd a = MakeTop("A");
    const Hwnd b = MakeTop("B");
    PostMsg(a, WM_USER, 0, 0);
    PostMsg(b, WM_USER, 0, 0);
    WindowDestroy(a);
    Log().clear();
    Pump();
    EXPECT_EQ(Log(), (V{"B:USER"}));
    Msg stale{a, WM_USER, 0, 0, 0};
    EXPECT_EQ(DispatchMsg(stale), 0);
}

TEST_F(WinTest, PrivateMessagesPassUnchanged) {
    const Hwnd a = MakeTop("A");
    // Message numbers from the private range are queued with wparam and lparam kept as posted.
    ASSERT_TRUE(PostMsg(a, MSG_SERIAL_DATA, 2, 17));
    ASSERT_TRUE(PostMsg(a, MSG_FIELD_LOOKUP, 0, 0));
    Msg m;
    ASSERT_TRUE(PeekMsg(m));
    // The private constants must keep exactly these values.
    EXPECT_EQ(m.message, 0x88E0u);
    EXPECT_EQ(m.wparam, 2u);
    EXPECT_EQ(m.lparam, 17);
    ASSERT_TRUE(PeekMsg(m));
    EXPECT_EQ(m.message, 0x88E1u);
}

// The queue holds kMaxQueuedMessages entries. The next post is refused and reports
// ERROR_NOT_ENOUGH_MEMORY.
TEST_F(WinTest, FullQueueRefusesPosts) {
    const Hwnd a = MakeTop("A");
    for (std::size_t i = 0; i < kMaxQueuedMessages; ++i) ASSERT_TRUE(PostMsg(a, WM_USER, i, 0));
    EXPECT_FALSE(PostMsg(a, WM_USER, 0, 0));
    EXPECT_EQ(WinLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

// Each WM_USER sends another WM_USER to the same window and adds 1 to what it returns, so the
// final result counts the levels that ran before a nested send was refused.
LResult Recurse(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (msg == WM_USER) return 1 + SendMsg(h, WM_USER, w + 1, l);
    return DefaultProc(h, msg, w, l);
}

TEST_F(WinTest, RunawaySendRecursionStops) {
    ASSERT_TRUE(RegisterWindowClass("Recurse", Recurse));
    const Hwnd h = WindowCreate(0, "Recurse", "", WS_POPUP, 0, 0, 1, 1, 0, 0);
    // The test expects that count to equal kMaxSendDepth, and the refusal to leave
    // ERROR_STACK_OVERFLOW.
    EXPECT_EQ(SendMsg(h, WM_USER, 0, 0), kMaxSendDepth);
    EXPECT_EQ(WinLastError(), ERROR_STACK_OVERFLOW);
    // After the recursion unwinds, the depth is back to zero, so an ordinary send through
    // DefaultProc succeeds.
    EXPECT_EQ(SendMsg(h, WM_SETTEXT, 0, reinterpret_cast<LParam>("ok")), 1) << "sends work again";
}

// WM_CLOSE left to the default procedure destroys the window, so nothing more is needed once the
// queue is pumped.
TEST_F(WinTest, DefaultProcedureClosesByDestroying) {
    const Hwnd a = MakeTop("A");
    PostMsg(a, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_FALSE(WindowExists(a));
}

TEST_F(WinTest, KeysAreWrappedInModifiersAndTranslated) {
    // Each key: the modifiers go down, the key goes down (and types its
    // character), then everything comes up in reverse order.
    struct Case {
        const char* name;
        unsigned vk;
        unsigned mods;
        V expected;
    };
    // Shift goes down before Ctrl and they come up in reverse order. Only Enter and Tab produce a
    // CHAR here, and VK_F1 + 4 is F5, code 116.
    const Case cases[] = {
        {"Enter", VK_RETURN, 0, {"KEYDOWN 13", "CHAR 13", "KEYUP 13"}},
        {"Shift+Tab", VK_TAB, kModShift,
         {"KEYDOWN 16 shift", "KEYDOWN 9 shift", "CHAR 9 shift", "KEYUP 9 shift", "KEYUP 16"}},
        {"Ctrl+End", VK_END, kModCtrl,
         {"KEYDOWN 17 ctrl", "KEYDOWN 35 ctrl", "KEYUP 35 ctrl", "KEYUP 17"}},
        {"Ctrl+Shift+Tab", VK_TAB, kModCtrl | kModShift,
         {"KEYDOWN 16 shift", "KEYDOWN 17 shift ctrl", "KEYDOWN 9 shift ctrl", "CHAR 9 shift ctrl",
          "KEYUP 9 shift ctrl", "KEYUP 17 shift", "KEYUP 16"}},
        {"F5", VK_F1 + 4, 0, {"KEYDOWN 116", "KEYUP 116"}},
    };
    const Hwnd a = MakeTop("A");
    FocusSet(a);
    for (const Case& c : cases) {
        ScriptKey(c.vk, c.mods);
        V got;
        Msg m;
        while (PeekMsg(m)) {
            // Translating a key-down puts its CHAR into the queue, so the CHAR is read on the next
            // pass, right after its key.
            TranslateMsg(m);
            std::string e = MsgName(m.message) + " " + std::to_string(m.wparam);
            // Key state is read after the message is taken, so it already includes that message:
            // "KEYDOWN 16" shows shift and "KEYUP 16" no longer does.
            if (KeyIsDown(VK_SHIFT)) e += " shift";
            if (KeyIsDown(VK_CONTROL)) e += " ctrl";
            got.push_back(e);
            EXPECT_EQ(m.hwnd, a);
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(WinTest, TypedCharactersArriveAsCharMessages) {
    const Hwnd a = MakeTop("A");
    FocusSet(a);
    // Each of the two text characters and the control character arrives as one WM_CHAR. The
    // control character also needs Ctrl held, which accounts for the fourth key-down.
    ScriptText("a\xE9");
    ScriptChar(29);  // Ctrl+]
    Log().clear();
    Pump();
    EXPECT_EQ(Only({WM_CHAR}), (V{"A:CHAR", "A:CHAR", "A:CHAR"}));
    EXPECT_EQ(Only({WM_KEYDOWN}).size(), 4u) << "three keys and Ctrl for the last";
}

// Enter moves the focus to B and destroys A: the rest of the key follows
// the focus, so B sees the release (and modifier tracking stays right).
Hwnd g_next = 0;
// Every message this procedure receives is logged as "A:", whichever window it handles.
LResult MoveOnEnter(Hwnd h, unsigned msg, WParam w, LParam l) {
    Log().push_back("A:" + MsgName(msg));
    if (msg == WM_KEYDOWN && w == VK_RETURN) {
        FocusSet(g_next);
        WindowDestroy(h);
        return 0;
    }
    return DefaultProc(h, msg, w, l);
}

TEST_F(WinTest, KeyReleaseFollowsTheFocus) {
    ASSERT_TRUE(RegisterWindowClass("MoveOnEnter", MoveOnEnter));
    const Hwnd top = MakeTop("T");
    const Hwnd a = WindowCreate(0, "MoveOnEnter", "A", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, top, 1);
    g_next = MakeChild(top, "B", 2);
    FocusSet(a);
    ScriptKey(VK_RETURN, kModShift);
    Log().clear();
    Pump();
    // Both key-downs reach A, and both releases go to B, which took the focus while Enter was
    // down.
    EXPECT_EQ(Only({WM_KEYDOWN, WM_KEYUP, WM_CHAR}),
              (V{"A:KEYDOWN", "A:KEYDOWN", "B:KEYUP", "B:KEYUP"}));
    // Shift's release reached B, so the tracked Shift state was cleared and does not stay down.
    EXPECT_FALSE(KeyIsDown(VK_SHIFT));
}

// With no focus, a key goes to the active window. Disabled B was created last, and its key is
// dropped rather than passed to A; once B is gone, A receives the key.
TEST_F(WinTest, KeysWithoutFocusGoToTheActiveWindow) {
    const Hwnd a = MakeTop("A");
    const Hwnd b = MakeTop("B");
    WindowEnable(b, false);
    ScriptKey(VK_F1);
    Log().clear();
    Pump();
    EXPECT_EQ(Only({WM_KEYDOWN}), V{}) << "the top window is disabled: the key is dropped";
    WindowEnable(b, true);
    WindowDestroy(b);
    ScriptKey(VK_F1);
    Pump();
    EXPECT_EQ(Only({WM_KEYDOWN}), (V{"A:KEYDOWN"}));
    (void)a;
}

TEST_F(WinTest, ClicksGoToTheWindowUnderThem) {
    // Cells are 12 x 24; the popup at (120, 48) has its client at once.
    const Hwnd top = MakeTop("T", WS_POPUP | WS_VISIBLE, 0, Rect{120, 48, 600, 480});
    const Hwnd c = MakeChild(top, "C", 1, Rect{24, 24, 120, 48});
    struct Case {
        // Button 1 is the left button and 3 the right; dbl asks for a double click.
        int col, row, button;
        bool dbl;
        const char* expected;
    };
    const Case cases[] = {
        // Cell (12, 3) has its centre at (150, 84): 6,12 inside the child.
        {12, 3, 1, false, "C:LDOWN 6,12|C:LUP"},
        {12, 3, 1, true, "C:LDBL 6,12|C:LUP"},
        {12, 3, 3, false, "C:RDOWN 6,12|C:RUP"},
        {11, 2, 1, false, "T:LDOWN 18,12|T:LUP"},
        {70, 20, 1, false, ""},  // desktop
    };
    // Cell (11, 2) has its centre at (138, 60), which is (18, 12) inside the popup's client. Cell
    // (70, 20) has its centre at (846, 492), right of the popup, so nothing is queued.
    for (const Case& k : cases) {
        Log().clear();
        ScriptClick(k.col, k.row, k.button, k.dbl);
        std::string got;
        Msg m;
        while (PeekMsg(m)) {
            if (!got.empty()) got += "|";
            got += WindowText(m.hwnd) + ":" + MsgName(m.message);
            // lparam packs x into its low word and y into its high word. Button-up entries are
            // logged without them.
            if (m.message != WM_LBUTTONUP && m.message != WM_RBUTTONUP)
                got += " " + std::to_string(LoWord(static_cast<WParam>(m.lparam))) + "," +
                       std::to_string(HiWord(static_cast<WParam>(m.lparam)));
        }
        EXPECT_EQ(got, k.expected) << k.col << "," << k.row;
    }
    // A click on the disabled child is not passed on to the parent, so the queue stays empty.
    WindowEnable(c, false);
    ScriptClick(12, 3);
    Msg m;
    EXPECT_FALSE(PeekMsg(m)) << "a disabled window takes no clicks";
}

// TimerSet returns the timer's id. The timer is due exactly 350 ms after it is set on the headless
// clock, and it arrives as WM_TIMER carrying that id and window.
TEST_F(WinTest, TimersFireWhenDueAndNeverPileUp) {
    const Hwnd a = MakeTop("A");
    EXPECT_EQ(TimerSet(a, 3, 350), 3u);
    Msg m;
    EXPECT_FALSE(PeekMsg(m)) << "not due yet";
    Headless().Advance(349);
    EXPECT_FALSE(PeekMsg(m));
    Headless().Advance(1);
    ASSERT_TRUE(PeekMsg(m));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wparam, 3u);
    EXPECT_EQ(m.hwnd, a);
    EXPECT_FALSE(PeekMsg(m));
    Headless().Advance(5000);
    ASSERT_TRUE(PeekMsg(m));
    // 5000 ms covers fourteen whole 350 ms periods, but an overdue timer gives only a single
    // message.
    EXPECT_FALSE(PeekMsg(m)) << "a late timer gives one message, not fourteen";
    EXPECT_TRUE(TimerKill(a, 3));
    // Killing succeeds once; a second kill of the same id fails and stops nothing.
    EXPECT_FALSE(TimerKill(a, 3));
    Headless().Advance(5000);
    EXPECT_FALSE(PeekMsg(m));
}

TEST_F(WinTest, TimersEndWithTheirWindow) {
    const Hwnd a = MakeTop("A");
    TimerSet(a, 1, 10);
    WindowDestroy(a);
    Headless().Advance(100);
    Msg m;
    EXPECT_FALSE(PeekMsg(m));
    // With the window's timers gone and no scripted input, WaitMsg has nothing to wait for and
    // returns false.
    EXPECT_FALSE(WaitMsg()) << "nothing can arrive any more";
}

// Timers of 350 and 1000 ms fire at 350 (1), 700 (1), 1000 (2) and 1050 (1). The wait moves the
// headless clock to each deadline, which gives the order 1, 1, 2, 1 and 1050 ms elapsed.
TEST_F(WinTest, WaitSleepsUntilTheNextTimerWithoutSpinning) {
    const Hwnd a = MakeTop("A");
    TimerSet(a, 1, 350);
    TimerSet(a, 2, 1000);
    const std::uint64_t start = Headless().NowMs();
    std::vector<unsigned> fired;
    Msg m;
    while (fired.size() < 4) {
        const int waits = Headless().Waits();
        ASSERT_TRUE(WaitMsg());
        // At most two headless waits per WaitMsg call, so time jumps to the next deadline instead
        // of advancing in small polled steps.
        EXPECT_LE(Headless().Waits() - waits, 2) << "one wait per deadline, no polling";
        while (PeekMsg(m))
            if (m.message == WM_TIMER) fired.push_back(static_cast<unsigned>(m.wparam));
    }
    EXPECT_EQ(fired, (std::vector<unsigned>{1, 1, 2, 1}));
    EXPECT_EQ(Headless().NowMs() - start, 1050u);
}

TEST_F(WinTest, WaitReturnsAtOnceForInputAndStopsWhenInputRunsOut) {
    const Hwnd a = MakeTop("A");
    FocusSet(a);
    ScriptKey(VK_ESCAPE);
    // Scripted input is already waiting, so WaitMsg returns true and the key messages are queued.
    EXPECT_TRUE(WaitMsg());
    EXPECT_GT(QueuedMessageCount(), 0u);
    Pump();
    EXPECT_FALSE(WaitMsg()) << "the script is empty and no timer runs";
    const std::uint64_t before = Headless().NowMs();
    // A wait with a limit returns false when nothing arrives, after moving the clock by exactly
    // its limit.
    EXPECT_FALSE(WaitMsg(100));
    EXPECT_EQ(Headless().NowMs() - before, 100u) << "a bounded wait lasts its time";
}

TEST_F(WinTest, ModalNestingIsBounded) {
    int depth = 0;
    while (ModalEnter()) ++depth;
    // ModalEnter succeeds kMaxModalDepth times, then fails with ERROR_STACK_OVERFLOW.
    EXPECT_EQ(depth, kMaxModalDepth);
    EXPECT_EQ(WinLastError(), ERROR_STACK_OVERFLOW);
    for (int i = 0; i < depth; ++i) ModalLeave();
    // Once every level has been left, entering works again.
    EXPECT_TRUE(ModalEnter());
    ModalLeave();
}

TEST_F(WinTest, HeadlessScreenShowsFramesAndCaptions) {
    // At 12 x 24 pixels per cell, Orders spans columns 2-13 and rows 1-4, and Find spans columns
    // 8-17 and rows 2-4, drawn over Orders.
    const Hwnd a = MakeTop("Orders", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, Rect{24, 24, 24 + 12 * 12, 24 + 4 * 24});
    (void)a;
    const Hwnd b = MakeTop("Find", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, Rect{96, 48, 96 + 10 * 12, 48 + 3 * 24});
    const std::string dump = ScreenDump();
    const std::string expected =
        "\n"
        "  +- Orders -+\n"
        "  |     +- Find -+\n"
        "  |     |        |\n"
        "  +-----+--------+\n";
    // Only the first rows are compared. Row 0 is empty, so the dump begins with a newline.
    EXPECT_EQ(dump.substr(0, expected.size()), expected) << dump;
    WindowDestroy(b);
    // Without Find, row 3 shows Orders whole again: borders at columns 2 and 13 with ten spaces
    // between.
    EXPECT_EQ(DisplaySurface().RowText(3), "  |          |");
    EXPECT_GE(Headless().Presents(), 1);
}

}  // namespace
}  // namespace mq::platform::test
