// The selection list (buttons and list box, keys and clicks, _STAT), the
// file chooser's filters and initial names, choosing a file and a folder,
// and the progress window (range scaling, wrap, cancel, banner).
#include "ui/choose.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/paths.h"
#include "core/status.h"
#include "core/strstore.h"
#include "lang/variables.h"
#include "platform/headless/headless.h"
#include "platform/win/consts.h"
#include "platform/win/controls.h"
#include "tests/ui/ui_fixture.h"
#include "ui/fontfile.h"
#include "ui/geometry.h"
#include "ui/progress.h"
#include "ui/windows.h"
#include "ui/winstack.h"

namespace mq::ui::test {
namespace {

namespace pf = mq::platform;
using core::Lit;

class ChooseTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // ASSERT stops the test here if the font cannot be pushed, before any window is built on a
        // layout that the later cell positions depend on.
        ASSERT_TRUE(FontPush(24, 12, 400, "Lucida Console"));
        SetDefaultLayout(80, 24);
    }
    void TearDown() override {
        // ProgressClose runs before the base teardown. A progress window left open by a test, such
        // as the banner test that never closes its own, is then closed while the UI state it
        // belongs to still exists.
        ProgressClose();
        UiTest::TearDown();
    }
    // The cell of a control's centre.
    static std::pair<int, int> CellOf(Hwnd control) {
        const pf::Rect r = pf::WindowRect(control);
        const Size cell = CellMetrics();
        // The centre in pixels is the average of opposite edges, divided by the cell size. For
        // example, left 96 and right 144 with 12-pixel cells gives (96 + 144) / 2 / 12 = column
        // 10.
        return {(r.left + r.right) / 2 / cell.width, (r.top + r.bottom) / 2 / cell.height};
    }
};

// A click scripted for the moment the loop first waits for input: a click
// read while the window is still being built would land before its buttons.
int g_click_col = 0, g_click_row = 0;
// The refill callback scripts nothing and returns false until the top window has the button with
// id kChooseButtonBase + 2. Then it queues the click once. The lambda captures nothing and reads
// the coordinates from the globals above.
void ScriptClickWhenWaiting(int col, int row) {
    g_click_col = col;
    g_click_row = row;
    pf::Headless().SetRefill([]() {
        const Hwnd top = TopWindow();
        if (!top || !pf::ChildById(top, kChooseButtonBase + 2)) return false;
        // The refill is cleared before the click is queued, so later waits in the same loop do not
        // run this callback again.
        pf::Headless().SetRefill(nullptr);
        pf::ScriptClick(g_click_col, g_click_row);
        return true;
    });
}

TEST_F(ChooseTest, ButtonsAnswerKeysAndClicks) {
    struct Case {
        const char* name;
        std::vector<unsigned> keys;
        int click;  // the button clicked afterwards (0: none)
        std::uint16_t expected;
    };
    // Trace of "Up on the first goes round to the last": the first Up pushes button 1, the second
    // Up wraps to button 3, and Enter answers 3. In the Enter-with-none case, Enter alone ends
    // nothing, so the trailing Esc is what returns 0.
    const Case cases[] = {
        {"Esc gives up", {pf::VK_ESCAPE}, 0, 0},
        {"Up pushes the first, Down the second", {pf::VK_UP, pf::VK_DOWN, pf::VK_RETURN}, 0, 2},
        {"Down with none pushed pushes the last", {pf::VK_DOWN, pf::VK_RETURN}, 0, 3},
        {"Down on the last goes round to the first", {pf::VK_DOWN, pf::VK_DOWN, pf::VK_RETURN}, 0, 1},
        {"Up on the first goes round to the last", {pf::VK_UP, pf::VK_UP, pf::VK_RETURN}, 0, 3},
        {"Enter with none pushed chooses nothing yet", {pf::VK_RETURN, pf::VK_ESCAPE}, 0, 0},
        {"a click on the third button", {}, 3, 3},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty script, so keys left unread by a previous case cannot
        // answer this one.
        pf::Headless().ClearScript();
        for (const unsigned k : c.keys) pf::ScriptKey(k);
        Hwnd window = 0;
        // For a click case the window is first built with an empty script only to measure where
        // the button sits. That window is then destroyed, and the click is scripted for the
        // second, real run.
        if (c.click) {
            // Where the button is: a first run without input shows the window.
            (void)ChooseFromList(Lit("Pick"), Lit("One,Two,Three"), choose::NewWindow);
            window = TopWindow();
            ASSERT_NE(window, 0u);
            // Button ids count from kChooseButtonBase starting at zero, so clicking button 3
            // targets kChooseButtonBase + 2, the id ScriptClickWhenWaiting waits for.
            const auto [col, row] = CellOf(pf::ChildById(window, kChooseButtonBase + c.click - 1));
            DestroyTopWindow();
            ScriptClickWhenWaiting(col, row);
        }
        const std::uint16_t got = ChooseFromList(Lit("Pick"), Lit("One,Two,Three"), choose::NewWindow);
        EXPECT_EQ(got, c.expected) << c.name;
        // The answer is also stored in the _STAT system variable, including 0 when Esc gives up.
        EXPECT_EQ(lang::SysGet(lang::sys::STAT), c.expected) << c.name;
        window = TopWindow();
        // ChooseFromList leaves its window open even after answering. The test destroys it and
        // checks that the stack is empty, so the next case starts with no window.
        ASSERT_NE(window, 0u) << c.name << ": the caller destroys the window";
        EXPECT_EQ(pf::WindowText(window), "Pick") << c.name;
        DestroyTopWindow();
        EXPECT_EQ(TopWindow(), 0u) << c.name;
    }
}

TEST_F(ChooseTest, ListBoxAnswersEnterAndDoubleClick) {
    // Enter on the caret's line.
    pf::ScriptKey(pf::VK_DOWN);
    // One Down moves the list box caret from the first line to the second, so Enter answers 2.
    pf::ScriptKey(pf::VK_RETURN);
    EXPECT_EQ(ChooseFromList(Lit("Pick"), Lit(" 'One' , Two,Three"), choose::NewWindow | choose::ListBox), 2);
    const Hwnd window = TopWindow();
    const Hwnd box = pf::ChildById(window, kChooseListId);
    ASSERT_NE(box, 0u);
    char first[16] = {};
    (void)pf::SendMsg(box, pf::LB_GETTEXT, 0, reinterpret_cast<pf::LParam>(first));
    EXPECT_STREQ(first, "One") << "blanks and quotes removed";
    // A double click on the third line.
    const pf::Rect r = pf::WindowRect(box);
    const Size cell = CellMetrics();
    DestroyTopWindow();
    // The box rectangle comes from the first window, and the second call builds the same layout.
    // One cell inside the left edge and two rows below the top therefore lands on the third line.
    pf::ScriptClick(r.left / cell.width + 1, r.top / cell.height + 2, 1, true);
    EXPECT_EQ(ChooseFromList(Lit("Pick"), Lit("One,Two,Three"), choose::NewWindow | choose::ListBox), 3);
    DestroyTopWindow();
}

TEST_F(ChooseTest, LongListBoxScrollsAndLayoutIsPutBack) {
    std::string items;
    // This builds "Item 1,Item 2,...,Item 30": a comma goes before every item except the first.
    for (int i = 1; i <= 30; ++i) items += (i > 1 ? "," : "") + std::string("Item ") + std::to_string(i);
    // The layout is captured before the call and compared after DestroyTopWindow. This shows that
    // any layout the chooser sets for its tall window is put back once the window is gone.
    const ScreenLayout before = LayoutInForce();
    for (int i = 0; i < 29; ++i) pf::ScriptKey(pf::VK_DOWN);
    pf::ScriptKey(pf::VK_RETURN);
    EXPECT_EQ(ChooseFromList(Lit("Long"), core::StrMake(items.data(), static_cast<std::uint16_t>(items.size())),
                             choose::NewWindow | choose::ListBox),
              30);
    const Hwnd box = pf::ChildById(TopWindow(), kChooseListId);
    EXPECT_GT(pf::SendMsg(box, pf::LB_GETTOPINDEX, 0, 0), 0) << "the list scrolled to its last line";
    EXPECT_LE(pf::WindowRect(TopWindow()).bottom, pf::WorkArea().bottom) << "the window fits the screen";
    DestroyTopWindow();
    EXPECT_EQ(LayoutInForce(), before);
}

TEST_F(ChooseTest, EmptyTitleOrListMakesNoWindow) {
    // An empty title or an empty item list each return kNoList before any window is made.
    EXPECT_EQ(ChooseFromList(Lit(""), Lit("One"), choose::NewWindow), kNoList);
    EXPECT_EQ(ChooseFromList(Lit("T"), Lit(""), choose::NewWindow), kNoList);
    EXPECT_EQ(TopWindow(), 0u);
}

TEST_F(ChooseTest, FileDialogFiltersAndInitialNames) {
    ASSERT_EQ(core::SetEnvValue(core::env::AppName, Lit("AB")), 0);
    struct Case {
        std::uint16_t selector;
        const char* first_filter;
        const char* initial;
        const char* extension;
    };
    const Case cases[] = {
        {2 | selector::Prefix, "Screen Files (*.PAN)", "AB*.PAN", "PAN"},
        {2, "Screen Files (*.PAN)", "??*.PAN", "PAN"},
        {1 | selector::Prefix, "FileStruct Files (*.DAT)", "ABDICC.DAT", "DAT"},
        {6 | selector::Prefix | selector::KeepFolder, "Menu Files (*.PPN)", "ABMENU.PPN", "PPN"},
        {10 | selector::Prefix, "FileStruct Files (*.DAT)", "AB*.DAT", "DAT"},
        {9 | selector::Prefix, "All Files (*.*)", "AB*", ""},
    };
    for (const Case& c : cases) {
        const FileDialogSetting s = FileDialogFor(c.selector);
        ASSERT_FALSE(s.filters.empty()) << c.selector;
        EXPECT_EQ(s.filters.front().first, c.first_filter) << c.selector;
        // Every kind's filter list ends with the all-files entry. Kind 9 has only that entry, so
        // its first and last filters coincide and its extension is empty.
        EXPECT_EQ(s.filters.back().first, "All Files (*.*)") << c.selector;
        EXPECT_EQ(s.initial, c.initial) << c.selector;
        EXPECT_EQ(s.extension, c.extension) << c.selector;
    }
    EXPECT_EQ(FileDialogFor(2).filters.size(), 2u);
}

TEST_F(ChooseTest, ChooseFileByNameAndFolderRestored) {
    mq::test::TempDir dir;
    dir.Write("ONE.PAN", "x");
    dir.Write("sub/TWO.PAN", "x");
    // The current folder is saved here and restored at the end, so later tests run in the folder
    // they started in.
    const std::string start = std::filesystem::current_path().string();
    const std::string dir_text = dir.path().string();
    const std::string sub_text = (dir.path() / "sub").string();
    ASSERT_EQ(core::ChangeFolder(mq::test::D(dir_text)), 0);
    // Enter on the list: "../" comes first, then the folder sub/, then ONE.PAN.
    pf::ScriptKey(pf::VK_TAB);
    pf::ScriptKey(pf::VK_TAB);
    pf::ScriptKey(pf::VK_DOWN);
    pf::ScriptKey(pf::VK_DOWN);
    pf::ScriptKey(pf::VK_RETURN);
    // Two Tabs move focus to the list and two Downs go from "../" past "sub/" to ONE.PAN. Enter
    // returns the full path.
    EXPECT_EQ(mq::test::S(ChooseFile(false, 2 | selector::KeepFolder)), (dir.path() / "ONE.PAN").string());
    EXPECT_EQ(TopWindow(), 0u) << "the chooser closes itself";
    // A name typed, saved with the kind's extension, from inside sub/.
    pf::ScriptKey(pf::VK_TAB);
    pf::ScriptKey(pf::VK_TAB);
    pf::ScriptKey(pf::VK_DOWN);
    pf::ScriptKey(pf::VK_RETURN);  // into sub/
    // From inside sub/, Tab goes round to the name field. End and ten Backspaces empty it before
    // "NEW" is typed.
    pf::ScriptKey(pf::VK_TAB);     // round to the name
    pf::ScriptKey(pf::VK_END);
    for (int i = 0; i < 10; ++i) pf::ScriptKey(pf::VK_BACK);
    pf::ScriptText("NEW");
    pf::ScriptKey(pf::VK_RETURN);
    // The first argument true saves, and kind 2 appends its PAN extension to the typed "NEW".
    EXPECT_EQ(mq::test::S(ChooseFile(true, 2)), (dir.path() / "sub" / "NEW.PAN").string());
    EXPECT_EQ(std::filesystem::current_path(), dir.path() / "sub") << "without 0x80 the chooser's folder stays";
    // Esc: nothing chosen.
    pf::ScriptKey(pf::VK_ESCAPE);
    // Esc returns an empty string, not a path.
    EXPECT_EQ(mq::test::S(ChooseFile(false, 2 | selector::KeepFolder)), "");
    // A folder: opened from the list, taken with Enter in the empty name
    // field (the folder chooser has no filters).
    pf::ScriptKey(pf::VK_TAB);
    pf::ScriptKey(pf::VK_RETURN);  // "../"
    pf::ScriptKey(pf::VK_TAB);
    pf::ScriptKey(pf::VK_RETURN);
    // The chooser starts in sub/. Enter on "../" opens the parent, and Enter in the empty name
    // field takes that parent folder itself.
    EXPECT_EQ(mq::test::S(ChooseFolder(mq::test::D(sub_text), Lit(""))), dir.path().string());
    EXPECT_EQ(std::filesystem::current_path(), dir.path() / "sub") << "the folder chooser changes no folder";
    ASSERT_EQ(core::ChangeFolder(mq::test::D(start)), 0);
}

TEST_F(ChooseTest, ProgressRangeHalvesAndBarMovesEveryFourSteps) {
    ASSERT_EQ(ProgressStep(200000, 1, Lit("")), 0);
    ProgressView v = ProgressState();
    ASSERT_NE(v.window, 0u);
    // A total of 200000 is scaled to a range of 50000 with divisor 4 (200000 / 4 = 50000).
    EXPECT_EQ(v.range, 50000u);
    EXPECT_EQ(v.divisor, 4u);
    std::vector<int> moved_at;
    int last = v.position;
    if (last) moved_at.push_back(1);
    for (int step = 2; step <= 14; ++step) {
        ASSERT_EQ(ProgressStep(200000, 1, Lit("")), 0);
        if (ProgressState().position != last) moved_at.push_back(step);
        last = ProgressState().position;
    }
    // The bar advances one position every four steps, starting at step 2. Step 1 leaves it at 0,
    // and 14 steps end at position 4.
    EXPECT_EQ(moved_at, (std::vector<int>{2, 6, 10, 14}));
    EXPECT_EQ(last, 4);
    // The bar is the progress window's first child. Its own position must match the state's
    // position.
    const Hwnd bar = pf::WindowChildren(v.window).front();
    EXPECT_EQ(pf::SendMsg(bar, pf::PBM_GETPOS, 0, 0), 4);
}

TEST_F(ChooseTest, ProgressWithoutTotalWrapsAfterTwoHundred) {
    for (int i = 0; i < 200; ++i) ASSERT_EQ(ProgressStep(0, 0, Lit("")), 0);
    EXPECT_TRUE(ProgressState().wrap);
    // With a total of 0, positions simply count steps. After 200 steps the wrap flag is set, and
    // the 201st step starts again at 1.
    EXPECT_EQ(ProgressState().position, 200);
    ASSERT_EQ(ProgressStep(0, 0, Lit("")), 0);
    EXPECT_EQ(ProgressState().position, 1);
    ProgressClose();
    // Closing resets the state's window to 0 and leaves no window on the stack.
    EXPECT_EQ(ProgressState().window, 0u);
    EXPECT_EQ(TopWindow(), 0u);
}

TEST_F(ChooseTest, CancelMakesTheNextStepAnswer122) {
    // The loop runs once with Esc and once with a click on the Cancel button.
    for (const bool by_button : {false, true}) {
        ASSERT_EQ(ProgressStep(10, 1, Lit("")), 0);
        if (by_button) {
            const auto [col, row] = CellOf(pf::ChildById(ProgressState().window, kProgressCancel));
            pf::ScriptClick(col, row);
        } else {
            pf::ScriptKey(pf::VK_ESCAPE);
        }
        // The cancel is only seen by the next step, which returns USER_CANCELED. ProgressPoll
        // keeps reporting it until the window is closed.
        EXPECT_EQ(ProgressStep(10, 1, Lit("")), core::st::USER_CANCELED) << by_button;
        EXPECT_EQ(ProgressPoll(), core::st::USER_CANCELED) << by_button;
        ProgressClose();
        EXPECT_EQ(ProgressStep(10, 1, Lit("")), 0) << "a new window starts without the cancel";
        ProgressClose();
    }
}

TEST_F(ChooseTest, BannerShowsItsTextAndStepsBecomeBanners) {
    // The banner's text must appear on the rendered screen. The window is left open for TearDown
    // to close.
    ASSERT_EQ(ProgressBanner(Lit("Copying customers")), 0);
    ASSERT_TRUE(ProgressState().banner);
    EXPECT_NE(pf::ScreenDump().find("Copying customers"), std::string::npos) << pf::ScreenDump();
    // A step with total 0 and a text replaces the banner's text with the new one.
    ASSERT_EQ(ProgressStep(0, 0, Lit("Copying products")), 0);
    EXPECT_NE(pf::ScreenDump().find("Copying products"), std::string::npos) << pf::ScreenDump();
    ProgressTitle(Lit("Backup"));
    EXPECT_EQ(pf::WindowText(ProgressState().window), "Backup");
}

TEST_F(ChooseTest, FontFileChoosesTheFontAndFontSetPutsTheChoiceFirst) {
    mq::test::TempDir dir;
    const std::string path =
        dir.Write("KWFONT.PPN", "20;10;BOLD;Courier New\r\n24;12;;Lucida Console\r\n16;8;;" + std::string(40, 'F') + "\r\n")
            .string();
    const std::string folder = dir.path().string();
    ASSERT_EQ(core::SetEnvValue(core::env::DefaultFolder, mq::test::D(folder)), 0);
    // DefaultFolder is set and the geometry reset before FontFileLoad is called without a file
    // name, so the file is looked up in that folder.
    GeometryReset();
    ASSERT_EQ(FontFileLoad(), 0) << "found in the default folder";
    ASSERT_NE(FontCurrent(), nullptr);
    EXPECT_EQ(FontCurrent()->height, 20);
    EXPECT_EQ(FontCurrent()->width, 10);
    // The word BOLD is read as weight 700. The first line of the file becomes the current font.
    EXPECT_EQ(FontCurrent()->weight, 700);
    EXPECT_STREQ(FontCurrent()->face.data(), "Courier New");
    // The second line chosen: Up pushes the first button, Down the second.
    pf::ScriptKey(pf::VK_UP);
    pf::ScriptKey(pf::VK_DOWN);
    pf::ScriptKey(pf::VK_RETURN);
    ASSERT_EQ(FontSet(), 0);
    EXPECT_EQ(TopWindow(), 0u) << "the list is destroyed after the choice";
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The chosen second line is written first and the other lines keep their order, each still
    // ending in CRLF.
    EXPECT_EQ(text.str(), "24;12;;Lucida Console\r\n20;10;BOLD;Courier New\r\n16;8;;" + std::string(40, 'F') + "\r\n");
    // Esc keeps the file.
    pf::ScriptKey(pf::VK_ESCAPE);
    ASSERT_EQ(FontSet(), 0);
    std::ifstream again(path, std::ios::binary);
    std::stringstream same;
    same << again.rdbuf();
    // After Esc the file's bytes are unchanged.
    EXPECT_EQ(same.str(), text.str());
    // A face of 32 characters or more is not used.
    const std::string third = dir.Write("THIRD.PPN", "16;8;;" + std::string(40, 'F') + "\r\n").string();
    ASSERT_EQ(FontFileLoad(mq::test::D(third)), 0);
    // The 40-character face is not taken, so the current face is empty, while the load itself
    // still returns 0.
    EXPECT_STREQ(FontCurrent()->face.data(), "");
    EXPECT_EQ(FontFileLoad(Lit("NOFONT.PPN")), core::st::FILE_NOT_FOUND);
}

}  // namespace
}  // namespace mq::ui::test
