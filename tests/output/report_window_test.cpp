// The report window of the CON device: the report shown in a scrollable
// read-only text under its buttons, the window below disabled meanwhile, a
// button's position in _CUREDFLD, Esc closing it; and the multi-line text
// control it is made of.
#include <gtest/gtest.h>

#include <string>

#include "core/status.h"
#include "core/strstore.h"
#include "lang/variables.h"
#include "output/devices.h"
#include "output/report_window.h"
#include "platform/headless/headless.h"
#include "platform/win/consts.h"
#include "platform/win/controls.h"
#include "platform/win/queue.h"
#include "platform/win/window.h"
#include "tests/output/output_fixture.h"
#include "ui/pump.h"
#include "ui/windows.h"
#include "ui/winprocs.h"
#include "ui/winstack.h"

namespace mq::output::test {
namespace {

namespace pf = mq::platform;
using mq::test::D;

// What the timer saw while the report window was open.
struct Seen {
    // Filled by the timer callback while the report window is open: the screen dump, whether the
    // owner window was enabled, and the top window's caption.
    std::string screen;
    bool owner_enabled = true;
    std::string title;
};
Seen g_seen;
// These are globals because the timer callback is a lambda without captures, so this is how it
// reaches the test's state.
pf::Hwnd g_owner = 0;
int g_press = 0;  // the button to press, 0 for Esc

class ReportWindowTest : public OutputTest {
protected:
    void SetUp() override {
        OutputTest::SetUp();
        g_seen = Seen{};
        // SetUp creates a fresh owner window for each test, and the report window opens on top of
        // it.
        g_owner = ui::CreateAppWindow("Owner", "owner", pf::WS_POPUP | pf::WS_CAPTION, 0, 0, 960, 576, 0,
                                      ui::ScreenWindowProc);
        ASSERT_NE(g_owner, 0u);
        // Once the loop of the report window runs: look, then press.
        (void)pf::TimerSet(g_owner, 7, 1, [](pf::Hwnd, unsigned) {
            (void)pf::TimerKill(g_owner, 7);
            const pf::Hwnd report = ui::TopWindow();
            g_seen.screen = pf::ScreenDump();
            g_seen.owner_enabled = pf::WindowIsEnabled(g_owner);
            g_seen.title = pf::WindowText(report);
            // For example, g_press = 2 clicks the child whose id is kReportButtonBase + 2, the
            // second button; with 0, Esc goes to whichever control has the focus.
            if (g_press)
                (void)pf::SendMsg(pf::ChildById(report, kReportButtonBase + g_press), pf::BM_CLICK, 0, 0);
            else
                (void)pf::SendMsg(pf::FocusGet(), pf::WM_KEYDOWN, pf::VK_ESCAPE, 0);
        });
    }
    // Show returns the open status if opening fails. It ignores the write status and returns the
    // close status.
    Status Show(const std::string& spec, const std::string& text) {
        DeviceOutput dev;
        if (const Status c = DeviceOpen(D(spec), dev)) return c;
        (void)DeviceWrite(dev, D(text));
        return DeviceClose(dev);
    }
};

TEST_F(ReportWindowTest, ShowsTheReportAndAButtonClosesIt) {
    // The labels give the report window two buttons. CUREDFLD is set to 9 first so the test can
    // see the press replace it with the button's position, 2.
    ASSERT_EQ(core::SetEnvValue(core::env::ButtonLabels, D("Print,Close")), 0);
    (void)lang::SysSet(lang::sys::CUREDFLD, 9);
    g_press = 2;
    ASSERT_EQ(Show("CON /WD:40 /LP:10", "Customer list\r\nACME      Madrid\r\nBETA      Lisboa\r\n"), 0);
    EXPECT_EQ(g_seen.title, "ReportWin");
    EXPECT_FALSE(g_seen.owner_enabled);
    EXPECT_NE(g_seen.screen.find("Customer list"), std::string::npos) << g_seen.screen;
    EXPECT_NE(g_seen.screen.find("BETA      Lisboa"), std::string::npos) << g_seen.screen;
    EXPECT_NE(g_seen.screen.find("Print"), std::string::npos) << g_seen.screen;
    EXPECT_NE(g_seen.screen.find("Close"), std::string::npos) << g_seen.screen;
    EXPECT_EQ(lang::SysGet(lang::sys::CUREDFLD), 2);
    EXPECT_EQ(ui::TopWindow(), g_owner);
    EXPECT_TRUE(pf::WindowIsEnabled(g_owner));
}

// With no labels set, the window shows a Cancel button. Esc closes the window without touching
// CUREDFLD, so it stays 9.
TEST_F(ReportWindowTest, EscClosesItAndTheDefaultButtonIsCancel) {
    (void)lang::SysSet(lang::sys::CUREDFLD, 9);
    g_press = 0;
    ASSERT_EQ(Show("CON", "one line\r\n"), 0);
    EXPECT_NE(g_seen.screen.find("Cancel"), std::string::npos) << g_seen.screen;
    EXPECT_EQ(lang::SysGet(lang::sys::CUREDFLD), 9);
    EXPECT_EQ(ui::TopWindow(), g_owner);
}

TEST_F(ReportWindowTest, MultiLineTextScrolls) {
    std::string text;
    // Row i is "row i" followed by i dots, so there are 50 lines and the widest, row 50, is 6 + 50
    // = 56 characters.
    for (int i = 1; i <= 50; ++i) text += "row " + std::to_string(i) + std::string(static_cast<std::size_t>(i), '.') + "\r\n";
    // Per the comment below, the window is 20 cells of 12 pixels across and 6 cells of 24 pixels
    // down, read only, with both scroll bars.
    const pf::Hwnd edit = pf::WindowCreate(0, pf::kEditClass, text,
                                           pf::WS_VISIBLE | pf::WS_POPUP | pf::WS_VSCROLL | pf::WS_HSCROLL |
                                               pf::ES_MULTILINE | pf::ES_READONLY,
                                           0, 0, 20 * 12, 6 * 24, 0, 0);
    ASSERT_NE(edit, 0u);
    // 5 rows and 19 columns are seen (one row and column go to the bars).
    pf::ScrollInfo v;
    ASSERT_TRUE(pf::ScrollInfoGet(edit, pf::SB_VERT, v));
    // The maximum is the last row index, 50 - 1 = 49.
    EXPECT_EQ(v.max, 49);
    EXPECT_EQ(v.page, 5u);
    EXPECT_EQ(v.pos, 0);
    std::string screen = pf::ScreenDump();
    EXPECT_NE(screen.find("row 1."), std::string::npos) << screen;
    EXPECT_EQ(screen.find("row 6."), std::string::npos) << screen;

    (void)pf::SendMsg(edit, pf::WM_KEYDOWN, pf::VK_NEXT, 0);
    ASSERT_TRUE(pf::ScrollInfoGet(edit, pf::SB_VERT, v));
    // Page down moves one row less than the page: 5 - 1 = 4, so row 5 stays in view.
    EXPECT_EQ(v.pos, 4);
    screen = pf::ScreenDump();
    EXPECT_NE(screen.find("row 5."), std::string::npos) << screen;

    (void)pf::SendMsg(edit, pf::WM_VSCROLL, pf::MakeWParam(pf::SB_BOTTOM, 0), 0);
    ASSERT_TRUE(pf::ScrollInfoGet(edit, pf::SB_VERT, v));
    // At the bottom, the last full page starts at 50 - 5 = 45.
    EXPECT_EQ(v.pos, 45);
    screen = pf::ScreenDump();
    EXPECT_NE(screen.find("row 50"), std::string::npos) << screen;

    (void)pf::SendMsg(edit, pf::WM_HSCROLL, pf::MakeWParam(pf::SB_LINERIGHT, 0), 0);
    (void)pf::SendMsg(edit, pf::WM_HSCROLL, pf::MakeWParam(pf::SB_LINERIGHT, 0), 0);
    pf::ScrollInfo h;
    ASSERT_TRUE(pf::ScrollInfoGet(edit, pf::SB_HORZ, h));
    // Two steps right hide "ro", so row 50 now shows as "w 50.".
    EXPECT_EQ(h.pos, 2);
    EXPECT_EQ(h.max, 55);  // "row 50" and 50 dots
    screen = pf::ScreenDump();
    EXPECT_NE(screen.find("w 50."), std::string::npos) << screen;
    EXPECT_EQ(screen.find("row 50"), std::string::npos) << screen;

    // Typing changes nothing.
    (void)pf::SendMsg(edit, pf::WM_CHAR, 'x', 0);
    // A read-only edit control drops typed characters, so the text is unchanged.
    EXPECT_EQ(pf::WindowText(edit), text);
}

}  // namespace
}  // namespace mq::output::test
