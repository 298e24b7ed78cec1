// The built-in controls: their messages, the notifications their parent
// receives, and how they look on the headless screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "tests/platform/win_fixture.h"

namespace mq::platform::test {
namespace {

using V = std::vector<std::string>;

// Notifications the parent received, as "id:code" (WM_COMMAND) or
// "id:N<code>[item]" (WM_NOTIFY); WM_VKEYTOITEM as "vkey:<vk>,<caret>".
V g_notes;
// The value ParentProc returns for WM_VKEYTOITEM; tests set it to steer how the list box handles a
// key, and SetUp resets it to -1.
LResult g_vkey_answer = -1;

// Window procedure of the test's parent: it logs each control notification into g_notes in the
// format above, then lets DefaultProc handle the message.
LResult ParentProc(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (msg == WM_COMMAND) g_notes.push_back(std::to_string(LoWord(w)) + ":" + std::to_string(HiWord(w)));
    if (msg == WM_NOTIFY) {
        // For WM_NOTIFY the lparam points to a header whose code decides which larger structure it
        // begins. An item index is read only for the codes listed, which carry an NmItem, and a
        // key only for LVN_KEYDOWN.
        const auto* hdr = reinterpret_cast<const NmHdr*>(l);
        std::string e = std::to_string(hdr->id) + ":N" + std::to_string(hdr->code);
        if (hdr->code == NM_CLICK || hdr->code == NM_DBLCLK || hdr->code == NM_RCLICK ||
            hdr->code == NM_RETURN || hdr->code == LVN_ITEMCHANGED)
            e += "[" + std::to_string(reinterpret_cast<const NmItem*>(l)->item) + "]";
        if (hdr->code == LVN_KEYDOWN) e += "[" + std::to_string(reinterpret_cast<const NmKey*>(l)->vkey) + "]";
        g_notes.push_back(e);
    }
    if (msg == WM_VKEYTOITEM) {
        g_notes.push_back("vkey:" + std::to_string(LoWord(w)) + "," + std::to_string(HiWord(w)));
        return g_vkey_answer;
    }
    return DefaultProc(h, msg, w, l);
}

class ControlTest : public WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        g_notes.clear();
        g_vkey_answer = -1;
        // The class is registered once per process, and later tests find it already present.
        if (!WindowClassExists("Parent")) ASSERT_TRUE(RegisterWindowClass("Parent", ParentProc));
        // The parent is 40 by 10 cells of 12 by 24 pixels; with its caption border, client cell
        // (c, r) lies at screen cell (c + 1, r + 1).
        parent = WindowCreate(0, "Parent", "Dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 40 * 12, 10 * 24, 0, 0);
        ASSERT_TRUE(parent);
    }
    // A control at cell (col, row) of the parent's client area, cols x rows cells.
    Hwnd Make(const char* cls, const char* text, std::uint32_t style, int id, int col, int row, int cols,
              int rows = 1) {
        // Converts cells to pixels at 12 by 24 per cell; the id becomes the child's identifier,
        // which is what the notifications report.
        return WindowCreate(0, cls, text, WS_CHILD | WS_VISIBLE | style, col * 12, row * 24, cols * 12,
                            rows * 24, parent, static_cast<std::uintptr_t>(id));
    }
    // Queues all the keys, then pumps once so that each is handled before the test looks.
    void Keys(std::initializer_list<unsigned> vks) {
        for (const unsigned vk : vks) ScriptKey(vk);
        Pump();
    }
    Hwnd parent = 0;
};

TEST_F(ControlTest, EditTypingSelectionAndLimit) {
    const Hwnd e = Make(kEditClass, "", ES_AUTOHSCROLL, 2001, 1, 1, 10);
    SendMsg(e, EM_LIMITTEXT, 5, 0);
    FocusSet(e);
    g_notes.clear();
    // Seven characters against a limit of 5: the first five are taken, each with a change note,
    // and the last two are refused, each with a max-text note.
    ScriptText("abcdefg");
    Pump();
    EXPECT_EQ(WindowText(e), "abcde");
    EXPECT_EQ(std::count(g_notes.begin(), g_notes.end(), "2001:768"), 5) << "EN_CHANGE per character";
    EXPECT_EQ(std::count(g_notes.begin(), g_notes.end(), "2001:1281"), 2) << "EN_MAXTEXT per refused one";

    struct Sel {
        std::intptr_t start, end;
        unsigned a, b;
    };
    // Each row holds the start and end sent, then what EM_GETSEL gives. An end of -1 means the end
    // of the text, and an end past it is cut to 5. A start of -1 puts the caret at the end with
    // nothing selected, and a reversed pair comes back in order.
    const Sel sels[] = {{0, -1, 0, 5}, {1, 3, 1, 3}, {4, 99, 4, 5}, {-1, 0, 5, 5}, {3, 1, 1, 3}};
    for (const Sel& s : sels) {
        SendMsg(e, EM_SETSEL, static_cast<WParam>(s.start), s.end);
        unsigned a = 9, b = 9;
        // EM_GETSEL fills both pointers and also returns the pair packed as MakeLParam(start,
        // end).
        const LResult packed = SendMsg(e, EM_GETSEL, reinterpret_cast<WParam>(&a), reinterpret_cast<LParam>(&b));
        EXPECT_EQ(a, s.a) << s.start << "," << s.end;
        EXPECT_EQ(b, s.b) << s.start << "," << s.end;
        EXPECT_EQ(packed, MakeLParam(s.a, s.b));
    }
    SendMsg(e, EM_SETSEL, 1, 3);
    ScriptChar('X');
    Pump();
    EXPECT_EQ(WindowText(e), "aXde") << "typing replaces the selection";
    // From "aXde", Home then Delete gives "Xde", and End then Backspace gives "Xd".
    Keys({VK_HOME, VK_DELETE, VK_END});
    ScriptKey(VK_BACK);
    Pump();
    EXPECT_EQ(WindowText(e), "Xd");
    WindowSetText(e, "new");
    unsigned a = 9, b = 9;
    SendMsg(e, EM_GETSEL, reinterpret_cast<WParam>(&a), reinterpret_cast<LParam>(&b));
    // Both 9s are overwritten, so a sum of 0 means that start and end are both 0.
    EXPECT_EQ(a + b, 0u) << "setting the text puts the caret at the start";
}

TEST_F(ControlTest, ReadOnlyEditIgnoresTyping) {
    const Hwnd e = Make(kEditClass, "keep", ES_READONLY, 2002, 1, 1, 10);
    FocusSet(e);
    ScriptText("zz");
    ScriptKey(VK_BACK);
    ScriptKey(VK_DELETE);
    Pump();
    EXPECT_EQ(WindowText(e), "keep");
    // After EM_SETREADONLY 0, typing works again; the '!' goes in at the caret, which is still at
    // the start of the text.
    SendMsg(e, EM_SETREADONLY, 0, 0);
    ScriptChar('!');
    Pump();
    EXPECT_EQ(WindowText(e), "!keep");
}

TEST_F(ControlTest, EditFocusNotifiesParent) {
    const Hwnd a = Make(kEditClass, "", 0, 2001, 1, 1, 5);
    const Hwnd b = Make(kEditClass, "", 0, 2002, 1, 2, 5);
    FocusSet(a);
    FocusSet(b);
    // Moving focus from a to b gives a's focus note, then a's losing note, then b's focus note, in
    // that order.
    EXPECT_EQ(g_notes, (V{"2001:256", "2001:512", "2002:256"}));
}

TEST_F(ControlTest, ButtonsCheckAndPushState) {
    const Hwnd ok = Make(kButtonClass, "Ok", BS_PUSHBUTTON, 3100, 1, 1, 8);
    const Hwnd box = Make(kButtonClass, "", BS_CHECKBOX, 2003, 1, 2, 4);
    const Hwnd autobox = Make(kButtonClass, "Auto", BS_AUTOCHECKBOX, 2004, 1, 3, 8);
    SendMsg(ok, BM_SETSTATE, 1, 0);
    EXPECT_EQ(SendMsg(ok, BM_GETSTATE, 0, 0) & BST_PUSHED, static_cast<LResult>(BST_PUSHED));
    SendMsg(ok, BM_SETSTATE, 0, 0);
    EXPECT_EQ(SendMsg(ok, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    SendMsg(box, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMsg(box, BM_GETCHECK, 0, 0), static_cast<LResult>(BST_CHECKED));
    g_notes.clear();
    // A plain check box reports the click and leaves the mark to its owner;
    // an automatic one toggles itself.
    FocusSet(box);
    // Space on the focused plain box sends note 2003:0, and the mark stays checked.
    Keys({VK_SPACE});
    EXPECT_EQ(SendMsg(box, BM_GETCHECK, 0, 0), static_cast<LResult>(BST_CHECKED));
    SendMsg(autobox, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMsg(autobox, BM_GETCHECK, 0, 0), static_cast<LResult>(BST_CHECKED));
    // ScriptClick takes screen cells, so the Ok button's client cell (1, 1) is screen cell (2, 2).
    ScriptClick(2, 2);  // the Ok button: client row 1 lies on screen row 2
    Pump();
    // One click note per button, in the order the buttons were pressed.
    EXPECT_EQ(g_notes, (V{"2003:0", "2004:0", "3100:0"}));
    EXPECT_EQ(FocusGet(), ok) << "a click focuses the button";
}

TEST_F(ControlTest, ComboBoxSelectionAndDropDown) {
    const Hwnd cb = Make(kComboBoxClass, "", CBS_DROPDOWNLIST, 2005, 1, 1, 10);
    for (const char* s : {"Red", "Green", "Blue"}) SendMsg(cb, CB_ADDSTRING, 0, reinterpret_cast<LParam>(s));
    EXPECT_EQ(SendMsg(cb, CB_GETCOUNT, 0, 0), 3);
    // A fresh combo box has no selection, and an index past the last item is refused without
    // changing that.
    EXPECT_EQ(SendMsg(cb, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMsg(cb, CB_SETCURSEL, 7, 0), CB_ERR);
    // The search ignores case and, started at -1, covers the whole list; GETLBTEXT returns the
    // length without the terminator.
    EXPECT_EQ(SendMsg(cb, CB_FINDSTRINGEXACT, static_cast<WParam>(-1), reinterpret_cast<LParam>("blue")), 2);
    char buf[16];
    EXPECT_EQ(SendMsg(cb, CB_GETLBTEXT, 1, reinterpret_cast<LParam>(buf)), 5);
    EXPECT_STREQ(buf, "Green");
    EXPECT_EQ(SendMsg(cb, CB_GETLBTEXT, 3, reinterpret_cast<LParam>(buf)), CB_ERR);
    FocusSet(cb);
    g_notes.clear();
    // With the list closed and nothing selected, Down selects the first item and sends SELENDOK,
    // then SELCHANGE.
    Keys({VK_DOWN});
    EXPECT_EQ(SendMsg(cb, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(g_notes, (V{"2005:9", "2005:1"})) << "SELENDOK then SELCHANGE";
    g_notes.clear();
    // F4 opens the list; moves inside it change nothing until Return.
    Keys({VK_F1 + 3, VK_DOWN, VK_DOWN});
    EXPECT_EQ(SendMsg(cb, CB_GETDROPPEDSTATE, 0, 0), 1);
    EXPECT_EQ(SendMsg(cb, CB_GETCURSEL, 0, 0), 0) << "moving in the open list selects nothing yet";
    Keys({VK_RETURN});
    EXPECT_EQ(SendMsg(cb, CB_GETCURSEL, 0, 0), 2);
    // The notes are the opening, then SELENDOK and SELCHANGE for item 2 (two Downs from item 0),
    // then the closing note.
    EXPECT_EQ(g_notes, (V{"2005:7", "2005:9", "2005:1", "2005:8"}));
    g_notes.clear();
    Keys({VK_F1 + 3, VK_UP, VK_ESCAPE});
    EXPECT_EQ(SendMsg(cb, CB_GETCURSEL, 0, 0), 2) << "Esc keeps the old choice";
    // Esc closes the list with the cancel note in place of SELENDOK and SELCHANGE.
    EXPECT_EQ(g_notes, (V{"2005:7", "2005:10", "2005:8"}));
    // A click opens the list below the box; a click on an item takes it.
    g_notes.clear();
    // The box sits at client cell (1, 1), which is screen cell (2, 2), so a click there opens the
    // list.
    ScriptClick(3, 2);
    Pump();
    EXPECT_EQ(SendMsg(cb, CB_GETDROPPEDSTATE, 0, 0), 1);
    ScriptClick(3, 4);  // the list starts on the row below the box: row 4 is "Green"
    Pump();
    EXPECT_EQ(SendMsg(cb, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMsg(cb, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(g_notes, (V{"2005:7", "2005:9", "2005:1", "2005:8"}));
}

TEST_F(ControlTest, ListBoxKeysNotifyAndDoubleClick) {
    // Three rows tall, so at most three of the five items show at once.
    const Hwnd lb = Make(kListBoxClass, "", LBS_NOTIFY | LBS_WANTKEYBOARDINPUT | WS_BORDER, 3350, 1, 1, 10, 3);
    for (const char* s : {"one", "two", "three", "four", "five"}) SendMsg(lb, LB_ADDSTRING, 0, reinterpret_cast<LParam>(s));
    FocusSet(lb);
    g_notes.clear();
    // The first Down selects item 0 and each further Down moves one item, ending on 3; showing
    // item 3 in three rows needs top index 1.
    Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN});
    EXPECT_EQ(SendMsg(lb, LB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(SendMsg(lb, LB_GETCARETINDEX, 0, 0), 3);
    EXPECT_EQ(SendMsg(lb, LB_GETTOPINDEX, 0, 0), 1) << "three rows show: the list scrolled";
    // Each key first goes to the parent as WM_VKEYTOITEM, with the key in the low word and the
    // caret in the high word.
    EXPECT_EQ(g_notes[0], "vkey:40,0") << "the key and the caret index before the move";
    EXPECT_EQ(g_notes[1], "3350:1");
    g_notes.clear();
    g_vkey_answer = -2;  // the parent handled the key itself
    // With -2 as the answer, neither key moves the selection, and each is still reported with
    // caret 3.
    Keys({VK_UP, VK_RETURN});
    EXPECT_EQ(SendMsg(lb, LB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(g_notes, (V{"vkey:38,3", "vkey:13,3"}));
    g_vkey_answer = 0;  // the parent chose an index
    // A non-negative answer is taken as the index to select, so F1 lands on item 0 because the
    // parent answered 0.
    Keys({VK_F1});
    EXPECT_EQ(SendMsg(lb, LB_GETCURSEL, 0, 0), 0);
    g_notes.clear();
    ScriptClick(2, 3, 1, true);  // second visible row
    Pump();
    EXPECT_EQ(SendMsg(lb, LB_GETCURSEL, 0, 0), 1);
    // The click selects the item and sends SELCHANGE; the double click adds DBLCLK.
    EXPECT_EQ(g_notes, (V{"3350:1", "3350:2"})) << "SELCHANGE, DBLCLK";
    char buf[8];
    // Returns the text length, 4, and copies "five" with its terminator into the 8-byte buffer.
    EXPECT_EQ(SendMsg(lb, LB_GETTEXT, 4, reinterpret_cast<LParam>(buf)), 4);
    EXPECT_STREQ(buf, "five");
    EXPECT_EQ(SendMsg(lb, LB_GETTEXT, 5, reinterpret_cast<LParam>(buf)), LB_ERR);
    // Returns the count left; deleting the selected item leaves no selection.
    EXPECT_EQ(SendMsg(lb, LB_DELETESTRING, 1, 0), 4);
    EXPECT_EQ(SendMsg(lb, LB_GETCURSEL, 0, 0), LB_ERR) << "the selected item went";
}

Hwnd MakeGrid(Hwnd parent, int rows) {
    // The grid is placed at client pixel (12, 24), which is cell (1, 1). It is 30 cells wide and
    // rows cells high, with id 3200.
    const Hwnd lv = WindowCreate(0, kListViewClass, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, 12, 24,
                                 30 * 12, rows * 24, parent, 3200);
    SendMsg(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    const struct {
        const char* title;
        int cells;
        int fmt;
    } cols[] = {{"Item", 8, LVCFMT_LEFT}, {"Description", 14, LVCFMT_LEFT}, {"Qty", 6, LVCFMT_RIGHT}};
    int at = 0;
    for (const auto& c : cols) {
        LvColumn col{LVCF_TEXT | LVCF_WIDTH | LVCF_FMT, c.fmt, c.cells * 12, c.title};
        SendMsg(lv, LVM_INSERTCOLUMNA, static_cast<WParam>(at++), reinterpret_cast<LParam>(&col));
    }
    const char* rows_text[][3] = {{"A-1", "Bolts", "12"}, {"B-7", "Nuts", "300"}, {"C-9", "Washers", "5"},
                                  {"D-2", "Screws", "44"}, {"E-5", "Pins", "8"}};
    for (int i = 0; i < 5; ++i) {
        LvItem it;
        it.mask = LVIF_TEXT;
        it.item = i;
        it.text = rows_text[i][0];
        // Inserting sets the first column. The other two are set afterwards for each item through
        // LVM_SETITEMTEXTA, with the item index in wparam and the column in sub_item.
        SendMsg(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LParam>(&it));
        for (int k = 1; k < 3; ++k) {
            LvItem sub;
            sub.sub_item = k;
            sub.text = rows_text[i][k];
            SendMsg(lv, LVM_SETITEMTEXTA, static_cast<WParam>(i), reinterpret_cast<LParam>(&sub));
        }
    }
    return lv;
}

TEST_F(ControlTest, ListViewItemsSelectionAndNotifications) {
    const Hwnd lv = MakeGrid(parent, 4);  // header + 3 rows
    EXPECT_EQ(SendMsg(lv, LVM_GETITEMCOUNT, 0, 0), 5);
    // The header takes one of the four rows, leaving three items per page.
    EXPECT_EQ(SendMsg(lv, LVM_GETCOUNTPERPAGE, 0, 0), 3);
    char buf[16];
    LvItem get;
    get.sub_item = 1;
    get.out = buf;
    get.out_max = 4;
    // out_max 4 leaves room for three characters and the terminator, so "Washers" is cut to "Was"
    // and the return is 3.
    EXPECT_EQ(SendMsg(lv, LVM_GETITEMTEXTA, 2, reinterpret_cast<LParam>(&get)), 3);
    EXPECT_STREQ(buf, "Was") << "cut to the buffer";
    get.sub_item = 9;
    get.out_max = 16;
    EXPECT_EQ(SendMsg(lv, LVM_GETITEMTEXTA, 2, reinterpret_cast<LParam>(&get)), 0) << "no such column: empty";
    EXPECT_EQ(SendMsg(lv, LVM_GETNEXTITEM, static_cast<WParam>(-1), LVNI_SELECTED), -1);

    FocusSet(lv);
    g_notes.clear();
    // Four Downs from no selection end on item 3 and scroll the top to 1, as in the list box.
    Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN});
    EXPECT_EQ(SendMsg(lv, LVM_GETNEXTITEM, static_cast<WParam>(-1), LVNI_SELECTED), 3);
    EXPECT_EQ(SendMsg(lv, LVM_GETTOPINDEX, 0, 0), 1);
    // A -155 note carries a key, so it is LVN_KEYDOWN, and it comes before the selection moves;
    // the next note is for item 0, chosen by the first Down.
    EXPECT_EQ(g_notes[0], "3200:N-155[40]") << "the key reaches the parent before the move";
    EXPECT_EQ(g_notes[1], "3200:N-101[0]");
    g_notes.clear();
    Keys({VK_F1 + 4, VK_RETURN});
    // F5 and Return each reach the parent as key notes (116 and 13), and Return then adds a note
    // for the selected item 3.
    EXPECT_EQ(g_notes, (V{"3200:N-155[116]", "3200:N-155[13]", "3200:N-4[3]"}));
    g_notes.clear();
    // The grid's header is on screen row 2; item 1 is the first one shown.
    ScriptClick(3, 3);
    ScriptClick(3, 4, 1, true);
    ScriptClick(3, 5, 3);
    ScriptClick(3, 2);  // the header: no item
    Pump();
    // Each click on an item first notes the new selection (-101), then the kind of click for the
    // same item. Rows 3, 4 and 5 hold items 1, 2 and 3 because the top index is 1. The header
    // click notes item -1 and changes no selection.
    EXPECT_EQ(g_notes, (V{"3200:N-101[1]", "3200:N-2[1]", "3200:N-101[2]", "3200:N-3[2]", "3200:N-101[3]",
                          "3200:N-5[3]", "3200:N-2[-1]"}));
    Rect r;
    ASSERT_EQ(SendMsg(lv, LVM_GETITEMRECT, 2, reinterpret_cast<LParam>(&r)), 1);
    // Rectangles are in the grid's own client pixels: the header spans 0 to 24, item 1 spans 24 to
    // 48 and item 2 spans 48 to 72; the width is the 28 cells of the columns.
    EXPECT_EQ(r, (Rect{0, 48, 28 * 12, 72})) << "row 2 is the second visible one, under the header";
    SendMsg(lv, LVM_ENSUREVISIBLE, 4, 0);
    // Three items show per page, so making item 4 visible puts item 2 on top.
    EXPECT_EQ(SendMsg(lv, LVM_GETTOPINDEX, 0, 0), 2);
    SendMsg(lv, LVM_SCROLL, 0, -24 * 5);
    // Scrolling up five rows from top 2 stops at 0.
    EXPECT_EQ(SendMsg(lv, LVM_GETTOPINDEX, 0, 0), 0);
    // There is no item 9, so 0 reports failure; DELETEALLITEMS returns 1 and empties the grid.
    EXPECT_EQ(SendMsg(lv, LVM_DELETEITEM, 9, 0), 0);
    EXPECT_EQ(SendMsg(lv, LVM_DELETEALLITEMS, 0, 0), 1);
    EXPECT_EQ(SendMsg(lv, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ControlTest, ProgressRangePositionAndSteps) {
    const Hwnd pb = Make(kProgressClass, "", PBS_SMOOTH, 1, 1, 1, 20);
    // Setting the range returns the old one packed, 0 to 100 by default.
    EXPECT_EQ(SendMsg(pb, PBM_SETRANGE, 0, MakeLParam(0, 200)), MakeLParam(0, 100));
    struct Step {
        unsigned msg;
        WParam w;
        int pos_after;
    };
    // Positions are held to the range, so 999 becomes 200, and SETSTEP moves nothing. The second
    // step would reach 210, past the maximum, and the position comes back as the minimum, 0.
    const Step steps[] = {
        {PBM_SETPOS, 50, 50},  {PBM_SETPOS, 999, 200}, {PBM_DELTAPOS, static_cast<WParam>(-30), 170},
        {PBM_SETSTEP, 20, 170}, {PBM_STEPIT, 0, 190},  {PBM_STEPIT, 0, 0},
    };
    for (const Step& s : steps) {
        SendMsg(pb, s.msg, s.w, 0);
        EXPECT_EQ(SendMsg(pb, PBM_GETPOS, 0, 0), s.pos_after) << s.msg << " " << s.w;
    }
    SendMsg(pb, PBM_SETPOS, 100, 0);
    // The bar spans 20 cells; position 100 of 200 fills 10 of them with '#' and leaves '.' in the
    // rest, on screen row 2.
    EXPECT_EQ(DisplaySurface().RowText(2), "| ##########..........                 |");
}

TEST_F(ControlTest, StaticImageKeepsTheFirstImage) {
    const Hwnd img = Make(kStaticClass, "", SS_BITMAP | SS_CENTERIMAGE | SS_SUNKEN, 0xFFFF, 1, 1, 10, 3);
    // SETIMAGE returns the previous image, of which there is none yet, and GETIMAGE returns the
    // one now held.
    EXPECT_EQ(SendMsg(img, STM_SETIMAGE, 0, 42), 0);
    EXPECT_EQ(SendMsg(img, STM_GETIMAGE, 0, 0), 42);
    // The middle of the control's three screen rows shows [image] between the control's edge bars.
    EXPECT_EQ(DisplaySurface().RowText(3), "| |[image] |                           |");
}

TEST_F(ControlTest, GoldenDialogScreen) {
    Make(kStaticClass, "Name:", SS_RIGHT, 4000, 1, 1, 8);
    const Hwnd name = Make(kEditClass, "Smith", WS_TABSTOP, 2001, 10, 1, 12);
    Make(kStaticClass, "Secret:", SS_RIGHT, 4001, 1, 2, 8);
    Make(kEditClass, "abc", ES_PASSWORD, 2002, 10, 2, 12);
    Make(kStaticClass, "Total:", SS_RIGHT, 4002, 1, 3, 8);
    Make(kEditClass, "12.50", ES_RIGHT, 2003, 10, 3, 12);
    const Hwnd box = Make(kButtonClass, "Active", BS_CHECKBOX, 2004, 10, 4, 12);
    SendMsg(box, BM_SETCHECK, BST_CHECKED, 0);
    const Hwnd cb = Make(kComboBoxClass, "", CBS_DROPDOWNLIST, 2005, 10, 5, 12);
    SendMsg(cb, CB_ADDSTRING, 0, reinterpret_cast<LParam>("Monthly"));
    SendMsg(cb, CB_SETCURSEL, 0, 0);
    Make(kButtonClass, "Ok", BS_PUSHBUTTON, 3100, 26, 7, 12);
    FocusSet(name);
    // A password edit shows one '*' per character, and ES_RIGHT pushes "12.50" to the right end of
    // its 12 cells. A checked box shows "[x]", and a drop-down list shows its choice with a 'v' at
    // its right edge.
    const std::string expected =
        "+- Dialog -----------------------------+\n"
        "|                                      |\n"
        "|    Name: Smith                       |\n"
        "|  Secret: ***                         |\n"
        "|   Total:        12.50                |\n"
        "|          [x] Active                  |\n"
        "|          Monthly    v                |\n"
        "|                                      |\n"
        "|                          [    Ok    ]|\n"
        "+--------------------------------------+\n";
    EXPECT_EQ(ScreenDump().substr(0, expected.size()), expected) << ScreenDump();
    // The left border plus column 10 plus a caret offset of 0: the focused edit's caret stays at
    // the start of "Smith".
    EXPECT_EQ(DisplaySurface().caret_col, 10 + 1 + 0) << "the caret sits in the focused edit";
    EXPECT_EQ(DisplaySurface().caret_row, 2);
}

TEST_F(ControlTest, GoldenGridScreen) {
    const Hwnd lv = MakeGrid(parent, 5);
    LvItem sel;
    sel.state = LVIS_SELECTED;
    sel.state_mask = LVIS_SELECTED;
    SendMsg(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LParam>(&sel));
    // Five rows show the header and the first four items, and the fifth item does not fit.
    // Gridlines draw '|' after each column, and the selected item 1 appears with the same
    // characters as the others.
    const std::string expected =
        "+- Dialog -----------------------------+\n"
        "|                                      |\n"
        "| Item   |Description  |  Qty|         |\n"
        "| A-1    |Bolts        |   12|         |\n"
        "| B-7    |Nuts         |  300|         |\n"
        "| C-9    |Washers      |    5|         |\n"
        "| D-2    |Screws       |   44|         |\n"
        "|                                      |\n";
    EXPECT_EQ(ScreenDump().substr(0, expected.size()), expected) << ScreenDump();
}

TEST_F(ControlTest, ControlsDestroyedByTheirParentWhileNotifying) {
    // The parent destroys the edit on its first EN_CHANGE: typing on must
    // not touch the freed control.
    static Hwnd victim = 0;
    // Static so that the captureless procedure below can name it.
    victim = Make(kEditClass, "", 0, 2001, 1, 1, 10);
    // Replaces the parent's procedure with one that destroys the edit on the first EN_CHANGE and
    // still logs through ParentProc.
    WindowSetProc(parent, [](Hwnd h, unsigned msg, WParam w, LParam l) -> LResult {
        if (msg == WM_COMMAND && HiWord(w) == EN_CHANGE && WindowExists(victim)) WindowDestroy(victim);
        return ParentProc(h, msg, w, l);
    });
    FocusSet(victim);
    ScriptText("abc");
    Pump();
    // The remaining "bc" is aimed at a window that no longer exists; the test passes when that
    // does not crash and the edit is gone.
    EXPECT_FALSE(WindowExists(victim));
}

}  // namespace
}  // namespace mq::platform::test
