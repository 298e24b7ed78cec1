// Menus: building them item by item, tracking popups and the menu bar with
// keys and clicks, the commands that reach the window, and how open menus
// look on the headless screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/menu.h"
#include "tests/platform/win_fixture.h"

namespace mq::platform::test {
namespace {

using V = std::vector<std::string>;

// What the owner window saw: WM_COMMAND ids and the screen at each idle
// moment of a menu loop (the last one is the screen the user saw last).
std::vector<int> g_commands;
std::string g_idle_screen;
CellSurface g_idle_surface;
int g_idles = 0;
bool g_destroy_on_idle = false;

LResult OwnerProc(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (msg == WM_COMMAND) g_commands.push_back(static_cast<int>(LoWord(w)));
    if (msg == WM_ENTERIDLE && w == MSGF_MENU) {
        ++g_idles;
        g_idle_screen = ScreenDump();
        g_idle_surface = DisplaySurface();
        if (g_destroy_on_idle) (void)WindowDestroy(h);
    }
    return DefaultProc(h, msg, w, l);
}

class MenuTest : public WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        g_commands.clear();
        g_idle_screen.clear();
        g_idles = 0;
        g_destroy_on_idle = false;
        if (!WindowClassExists("Owner")) ASSERT_TRUE(RegisterWindowClass("Owner", OwnerProc));
        Headless().SetSize(40, 12);
    }
    // "&Open" 10, "Save" 11, separator, "Grayed" 12 (grayed),
    // "E&xport" > { "PDF" 20, "CSV" 21 }.
    Hmenu MakePopup() {
        const Hmenu sub = MenuCreatePopup();
        EXPECT_TRUE(MenuAppend(sub, MF_STRING, 20, "PDF"));
        EXPECT_TRUE(MenuAppend(sub, MF_STRING, 21, "CSV"));
        const Hmenu m = MenuCreatePopup();
        EXPECT_TRUE(MenuAppend(m, MF_STRING, 10, "&Open"));
        EXPECT_TRUE(MenuAppend(m, MF_STRING, 11, "Save"));
        EXPECT_TRUE(MenuAppend(m, MF_SEPARATOR, 0, ""));
        EXPECT_TRUE(MenuAppend(m, MF_STRING | MF_GRAYED, 12, "Grayed"));
        EXPECT_TRUE(MenuAppend(m, MF_POPUP, sub, "E&xport"));
        return m;
    }
    Hwnd MakeOwner(Hmenu bar = 0) {
        return WindowCreate(0, "Owner", "Main", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 30 * 12, 8 * 24, 0, bar);
    }
};

TEST_F(MenuTest, ItemsByPositionAndStaleHandles) {
    const Hmenu m = MenuCreatePopup();
    ASSERT_TRUE(m);
    EXPECT_TRUE(MenuAppend(m, MF_STRING, 1, "one"));
    EXPECT_TRUE(MenuAppend(m, MF_STRING, 3, "three"));
    EXPECT_TRUE(MenuInsert(m, 1, MF_BYPOSITION | MF_STRING, 2, "two"));
    EXPECT_TRUE(MenuInsert(m, 99, MF_BYPOSITION | MF_STRING, 4, "four"));  // past the end: appended
    V texts;
    std::vector<int> ids;
    for (int i = 0; i < MenuItemCount(m); ++i) {
        texts.push_back(MenuItemText(m, i));
        ids.push_back(MenuItemId(m, i));
    }
    EXPECT_EQ(texts, (V{"one", "two", "three", "four"}));
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(MenuItemId(m, 4), -1);
    EXPECT_EQ(MenuItemText(m, -1), "");

    const Hmenu sub = MenuCreatePopup();
    EXPECT_TRUE(MenuAppend(m, MF_POPUP, sub, "more"));
    EXPECT_EQ(MenuSubMenu(m, 4), sub);
    EXPECT_EQ(MenuItemId(m, 4), -1);
    // A popup belongs to one menu, and never to itself or below itself.
    const Hmenu other = MenuCreatePopup();
    EXPECT_FALSE(MenuAppend(other, MF_POPUP, sub, "again"));
    EXPECT_FALSE(MenuAppend(sub, MF_POPUP, m, "loop"));
    EXPECT_FALSE(MenuAppend(m, MF_POPUP, m, "self"));
    EXPECT_EQ(WinLastError(), ERROR_INVALID_PARAMETER);

    // Destroying a menu destroys its popups; their handles are then stale,
    // also after the slots are used again.
    EXPECT_TRUE(MenuDestroy(m));
    EXPECT_FALSE(MenuExists(m));
    EXPECT_FALSE(MenuExists(sub));
    EXPECT_TRUE(MenuExists(other));
    const Hmenu reused = MenuCreatePopup();
    EXPECT_NE(reused, m);
    EXPECT_EQ(MenuItemCount(m), -1);
    EXPECT_FALSE(MenuAppend(m, MF_STRING, 5, "late"));
    EXPECT_FALSE(MenuDestroy(m));
    EXPECT_EQ(MenuTrackPopup(m, TPM_RETURNCMD, 0, 0, 0), 0u);
}

TEST_F(MenuTest, DisplayTextAndMnemonics) {
    struct Case {
        const char* text;
        const char* shown;
        char letter;
    };
    const Case cases[] = {
        {"&File", "File", 'f'},        {"E&xit", "Exit", 'x'},  {"Save &As", "Save As", 'a'},
        {"Fish && Chips", "Fish & Chips", 'f'}, {"  Report", "  Report", 'r'},
        {"Copy\tCtrl+C", "Copy Ctrl+C", 'c'},   {"", "", 0},     {"&", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MenuDisplayText(c.text), c.shown) << c.text;
        EXPECT_EQ(MenuMnemonic(c.text), c.letter) << c.text;
    }
}

TEST_F(MenuTest, PopupKeysChooseOrCancel) {
    struct Case {
        std::vector<unsigned> keys;
        unsigned expected;
    };
    const std::vector<Case> cases = {
        {{}, 0},                                      // no input: cancelled, never waits
        {{VK_RETURN}, 10},                            // the first item is selected
        {{VK_DOWN, VK_RETURN}, 11},
        {{VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}, 20},  // the separator and the grayed item are skipped
        {{VK_UP, VK_RIGHT, VK_DOWN, VK_RETURN}, 21},    // up wraps to the last item
        {{VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 10},   // down wraps to the first
        {{VK_END, VK_RETURN, VK_END, VK_RETURN}, 21},   // Enter opens the submenu
        {{VK_ESCAPE}, 0},
        {{VK_ESCAPE, VK_RETURN}, 0},                  // nothing after the cancel reaches the menu
        {{VK_UP, VK_RIGHT, VK_ESCAPE, VK_DOWN, VK_RETURN}, 10},  // Esc closes the submenu only
        {{VK_UP, VK_RIGHT, VK_LEFT, VK_UP, VK_RETURN}, 11},      // Left too
        {{'S'}, 11},
        {{'O'}, 10},
        {{'X', 'C'}, 21},
        {{'G', VK_RETURN}, 10},                       // a grayed item cannot be chosen
        {{'Q', VK_RETURN}, 10},
    };
    const Hwnd owner = MakeOwner();
    const Hmenu m = MakePopup();
    for (const Case& c : cases) {
        std::string label;
        for (const unsigned k : c.keys) label += std::to_string(k) + " ";
        Headless().ClearScript();
        for (const unsigned k : c.keys) ScriptKey(k);
        EXPECT_EQ(MenuTrackPopup(m, TPM_RETURNCMD, 24, 24, owner), c.expected) << "keys " << label;
        EXPECT_EQ(WindowCount(), 1u) << "popups left open after keys " << label;
    }
    EXPECT_TRUE(g_commands.empty()) << "TPM_RETURNCMD posts nothing";
}

TEST_F(MenuTest, WithoutReturnCmdTheOwnerGetsTheCommand) {
    const Hwnd owner = MakeOwner();
    const Hmenu m = MakePopup();
    ScriptKey(VK_DOWN);
    ScriptKey(VK_RETURN);
    EXPECT_EQ(MenuTrackPopup(m, 0, 24, 24, owner), 1u);
    Pump();
    EXPECT_EQ(g_commands, (std::vector<int>{11}));
    ScriptKey(VK_ESCAPE);
    EXPECT_EQ(MenuTrackPopup(m, 0, 24, 24, owner), 0u);
    Pump();
    EXPECT_EQ(g_commands, (std::vector<int>{11}));
}

TEST_F(MenuTest, PopupLooksAndStaysOnScreen) {
    const Hwnd owner = MakeOwner();
    const Hmenu m = MakePopup();
    ScriptKey(VK_DOWN);
    EXPECT_EQ(MenuTrackPopup(m, TPM_RETURNCMD, 5 * 12, 3 * 24, owner), 0u);
    EXPECT_EQ(g_idle_screen,
              "+- Main ---------------------+\n"
              "|                            |\n"
              "|                            |\n"
              "|    +----------+            |\n"
              "|    | Open     |            |\n"
              "|    | Save     |            |\n"
              "|    |----------|            |\n"
              "+----| Grayed   |------------+\n"
              "     | Export > |\n"
              "     +----------+\n"
              "\n"
              "\n");
    // Down moved the highlight from Open to Save; the grayed item looks so.
    EXPECT_EQ(g_idle_surface.At(6, 4)->role, CellRole::Menu);
    EXPECT_EQ(g_idle_surface.At(6, 5)->role, CellRole::MenuSelected);
    EXPECT_EQ(g_idle_surface.At(6, 7)->role, CellRole::MenuDisabled);
    EXPECT_EQ(DisplaySurface().At(6, 5)->role, CellRole::Window) << "the menu is closed again";
    // Anchored by its bottom edge near the bottom right corner: the menu
    // ends above the point and is moved left to stay on the 40-column screen.
    g_idle_screen.clear();
    EXPECT_EQ(MenuTrackPopup(m, TPM_RETURNCMD | TPM_BOTTOMALIGN, 39 * 12, 11 * 24, owner), 0u);
    std::vector<std::string> rows;
    std::string row;
    for (const char c : g_idle_screen) {
        if (c == '\n') {
            rows.push_back(row);
            row.clear();
        } else {
            row += c;
        }
    }
    ASSERT_EQ(rows.size(), 12u) << g_idle_screen;
    EXPECT_EQ(rows[3], "|                            |") << g_idle_screen;
    EXPECT_EQ(rows[4].substr(28), "+----------+") << g_idle_screen;
    EXPECT_EQ(rows[10].substr(28), "+----------+") << g_idle_screen;
    EXPECT_EQ(rows[11], "") << g_idle_screen;
}

// A popup taller than the screen shows a window of its items that follows
// the selection, with arrows where items lie beyond it; what Enter chooses
// is always the item shown highlighted.
TEST_F(MenuTest, ALongPopupScrollsToItsSelection) {
    const Hwnd owner = MakeOwner();
    const Hmenu m = MenuCreatePopup();
    for (int i = 1; i <= 20; ++i) ASSERT_TRUE(MenuAppend(m, MF_STRING, static_cast<std::uintptr_t>(100 + i), "Item " + std::to_string(i)));
    const struct {
        std::vector<unsigned> keys;
        unsigned chosen;     // by Enter after the keys
        const char* shown;   // on the screen after the keys
        const char* hidden;  // scrolled away
    } cases[] = {
        {{VK_UP}, 120, "Item 20", "Item 1 "},
        {{VK_END}, 120, "Item 20", "Item 10"},
        {{VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN},
         113, "Item 13", "Item 3 "},
        {{VK_UP, VK_HOME}, 101, "Item 1 ", "Item 20"},
    };
    for (const auto& c : cases) {
        // The keys alone: the menu is left open on the screen, then cancelled.
        for (const unsigned k : c.keys) ScriptKey(k);
        EXPECT_EQ(MenuTrackPopup(m, TPM_RETURNCMD, 5 * 12, 3 * 24, owner), 0u) << c.shown;
        EXPECT_NE(g_idle_screen.find(c.shown), std::string::npos) << g_idle_screen;
        EXPECT_EQ(g_idle_screen.find(c.hidden), std::string::npos) << g_idle_screen;
        // Enter after them chooses the item shown highlighted.
        for (const unsigned k : c.keys) ScriptKey(k);
        ScriptKey(VK_RETURN);
        EXPECT_EQ(MenuTrackPopup(m, TPM_RETURNCMD, 5 * 12, 3 * 24, owner), c.chosen) << c.shown;
    }
    // The whole screen's height at most, with the arrows for more.
    ScriptKey(VK_UP);
    EXPECT_EQ(MenuTrackPopup(m, TPM_RETURNCMD, 5 * 12, 3 * 24, owner), 0u);
    const std::vector<std::string> rows = [&] {
        std::vector<std::string> r;
        std::size_t start = 0;
        for (std::size_t end; (end = g_idle_screen.find('\n', start)) != std::string::npos; start = end + 1)
            r.push_back(g_idle_screen.substr(start, end - start));
        return r;
    }();
    ASSERT_EQ(rows.size(), 12u) << g_idle_screen;
    EXPECT_NE(rows[0].find("+----^"), std::string::npos) << g_idle_screen;
    EXPECT_NE(rows[10].find("Item 20"), std::string::npos) << g_idle_screen;
    EXPECT_NE(rows[11].find("+------"), std::string::npos) << g_idle_screen;
    EXPECT_EQ(rows[11].find('v'), std::string::npos) << "nothing below\n" << g_idle_screen;
    // A click on the top frame scrolls up; then the items below it are
    // clicked where they now stand.
    ScriptKey(VK_UP);
    ScriptClick(7, 0);
    ScriptClick(7, 1);
    EXPECT_EQ(MenuTrackPopup(m, TPM_RETURNCMD, 5 * 12, 3 * 24, owner), 110u);
}

TEST_F(MenuTest, ClicksChooseOrCancel) {
    const Hwnd owner = MakeOwner();
    const Hmenu m = MakePopup();
    struct Case {
        int col;
        int row;
        unsigned expected;
    };
    // The popup's frame is at column 5, row 3; items from row 4.
    const Case cases[] = {
        {7, 4, 10},  // Open
        {9, 5, 11},  // Save
        {7, 6, 0},   // the separator: nothing, then input ends
        {7, 7, 0},   // grayed
        {20, 1, 0},  // outside: cancelled
        {5, 3, 0},   // the frame
    };
    for (const Case& c : cases) {
        ScriptClick(c.col, c.row);
        EXPECT_EQ(MenuTrackPopup(m, TPM_RETURNCMD, 5 * 12, 3 * 24, owner), c.expected)
            << "click at " << c.col << "," << c.row;
    }
    // The submenu opens beside its item; its items can be clicked.
    ScriptClick(7, 8);
    ScriptClick(17, 9);
    EXPECT_EQ(MenuTrackPopup(m, TPM_RETURNCMD, 5 * 12, 3 * 24, owner), 21u);
}

class MenuBarTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        const Hmenu file = MenuCreatePopup();
        ASSERT_TRUE(MenuAppend(file, MF_STRING, 1500, "&New"));
        ASSERT_TRUE(MenuAppend(file, MF_STRING, 1501, "E&xit"));
        const Hmenu edit = MenuCreatePopup();
        ASSERT_TRUE(MenuAppend(edit, MF_STRING, 1502, "Copy"));
        bar = MenuCreateBar();
        ASSERT_TRUE(MenuAppend(bar, MF_POPUP, file, "&File"));
        ASSERT_TRUE(MenuAppend(bar, MF_POPUP, edit, "&Edit"));
        ASSERT_TRUE(MenuAppend(bar, MF_STRING, 1503, "&Help"));
        top = MakeOwner(bar);
        ASSERT_TRUE(top);
    }
    Hmenu bar = 0;
    Hwnd top = 0;
};

TEST_F(MenuBarTest, BarIsDrawnUnderTheCaption) {
    EXPECT_EQ(ScreenDump(),
              "+- Main ---------------------+\n"
              "| File  Edit  Help           |\n"
              "|                            |\n"
              "|                            |\n"
              "|                            |\n"
              "|                            |\n"
              "|                            |\n"
              "+----------------------------+\n"
              "\n"
              "\n"
              "\n"
              "\n");
    EXPECT_EQ(ClientRect(top).height(), 5 * 24) << "the bar takes one row of the client area";
}

TEST_F(MenuBarTest, AltLetterOpensTheBarAndTheCommandArrives) {
    struct Case {
        std::vector<std::pair<unsigned, unsigned>> keys;  // vk, modifiers
        std::vector<int> commands;
    };
    const std::vector<Case> cases = {
        {{{'F', kModAlt}, {VK_RETURN, 0}}, {1500}},
        {{{'F', kModAlt}, {'X', 0}}, {1501}},
        {{{'F', kModAlt}, {VK_RIGHT, 0}, {VK_RETURN, 0}}, {1502}},
        {{{'F', kModAlt}, {VK_LEFT, 0}, {VK_RETURN, 0}}, {1503}},  // left wraps to Help, a plain command
        {{{'E', kModAlt}, {VK_ESCAPE, 0}}, {}},
        {{{'H', kModAlt}}, {1503}},  // a command on the bar itself is chosen at once
        {{{'Z', kModAlt}, {VK_RETURN, 0}}, {}},  // no item with that letter
    };
    for (const Case& c : cases) {
        g_commands.clear();
        std::string label;
        for (const auto& [vk, mods] : c.keys) {
            ScriptKey(vk, mods);
            label += std::to_string(vk) + " ";
        }
        Pump();
        EXPECT_EQ(g_commands, c.commands) << "keys " << label;
        EXPECT_EQ(WindowCount(), 1u) << "keys " << label;
    }
}

TEST_F(MenuBarTest, OpenBarLooks) {
    ScriptKey('E', kModAlt);
    Pump();
    EXPECT_EQ(g_idle_screen,
              "+- Main ---------------------+\n"
              "| File  Edit  Help           |\n"
              "|      +------+              |\n"
              "|      | Copy |              |\n"
              "|      +------+              |\n"
              "|                            |\n"
              "|                            |\n"
              "+----------------------------+\n"
              "\n"
              "\n"
              "\n"
              "\n");
    // The open item is highlighted on the bar, until the menu closes.
    EXPECT_EQ(g_idle_surface.At(8, 1)->role, CellRole::MenuSelected);
    EXPECT_EQ(g_idle_surface.At(2, 1)->role, CellRole::Menu);
    EXPECT_EQ(DisplaySurface().At(8, 1)->role, CellRole::Menu);
}

TEST_F(MenuBarTest, ClicksOnTheBar) {
    struct Case {
        std::vector<std::pair<int, int>> clicks;
        std::vector<int> commands;
    };
    const std::vector<Case> cases = {
        {{{3, 1}, {3, 3}}, {1500}},    // File, then New
        {{{3, 1}, {9, 1}, {8, 3}}, {1502}},  // File, then Edit on the bar, then Copy
        {{{14, 1}}, {1503}},           // Help is a command
        {{{3, 1}, {25, 6}}, {}},       // a click elsewhere cancels
        {{{24, 1}}, {}},               // the bar beyond the items
    };
    for (const Case& c : cases) {
        g_commands.clear();
        for (const auto& [col, row] : c.clicks) ScriptClick(col, row);
        Pump();
        EXPECT_EQ(g_commands, c.commands) << "first click at " << c.clicks[0].first;
    }
}

TEST_F(MenuBarTest, DestroyingTheWindowDuringTheMenuEndsIt) {
    // The window dies while its menu is open (its idle handler destroys it).
    g_destroy_on_idle = true;
    ScriptKey('F', kModAlt);
    ScriptKey(VK_DOWN);
    Pump();
    EXPECT_EQ(g_idles, 1);
    EXPECT_EQ(WindowCount(), 0u);
    EXPECT_TRUE(g_commands.empty());
    EXPECT_EQ(MenuBarTrack(top, 0), 0u) << "a dead window has no bar";
    // The next menu works again.
    g_destroy_on_idle = false;
    const Hwnd again = MakeOwner(bar);
    ScriptKey('F', kModAlt);
    ScriptKey(VK_RETURN);
    Pump();
    EXPECT_EQ(g_commands, (std::vector<int>{1500}));
    (void)again;
}

}  // namespace
}  // namespace mq::platform::test
