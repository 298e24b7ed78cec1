// Constants of the window system: messages, styles, notifications, keys.
//
// The runtime above this layer was designed against a desktop window system
// and speaks its vocabulary, so the constants keep those names and numeric
// values; everything else (types, functions) is our own.
#pragma once

#include <cstdint>

namespace mq::platform {

// Window messages.
inline constexpr unsigned WM_NULL = 0x0000;
// The numbers follow the desktop window system's; gaps such as 0x0004, 0x0009 and 0x0011 are
// numbers this layer gives no name.
inline constexpr unsigned WM_CREATE = 0x0001;
inline constexpr unsigned WM_DESTROY = 0x0002;
inline constexpr unsigned WM_MOVE = 0x0003;
inline constexpr unsigned WM_SIZE = 0x0005;
inline constexpr unsigned WM_ACTIVATE = 0x0006;
inline constexpr unsigned WM_SETFOCUS = 0x0007;
inline constexpr unsigned WM_KILLFOCUS = 0x0008;
inline constexpr unsigned WM_ENABLE = 0x000A;
inline constexpr unsigned WM_SETTEXT = 0x000C;
inline constexpr unsigned WM_GETTEXT = 0x000D;
inline constexpr unsigned WM_GETTEXTLENGTH = 0x000E;
inline constexpr unsigned WM_PAINT = 0x000F;
inline constexpr unsigned WM_CLOSE = 0x0010;
// The text viewer's nested loop posts WM_QUIT again when it receives one, so the outer loop also
// ends.
inline constexpr unsigned WM_QUIT = 0x0012;
inline constexpr unsigned WM_SHOWWINDOW = 0x0018;
inline constexpr unsigned WM_VKEYTOITEM = 0x002E;
inline constexpr unsigned WM_SETFONT = 0x0030;
inline constexpr unsigned WM_GETFONT = 0x0031;
inline constexpr unsigned WM_NOTIFY = 0x004E;
inline constexpr unsigned WM_NCDESTROY = 0x0082;
// The key messages lie together from 0x0100 to 0x0105; the text viewer handles WM_KEYDOWN itself
// and drops the other four.
inline constexpr unsigned WM_KEYDOWN = 0x0100;
inline constexpr unsigned WM_KEYUP = 0x0101;
inline constexpr unsigned WM_CHAR = 0x0102;
inline constexpr unsigned WM_SYSKEYDOWN = 0x0104;
inline constexpr unsigned WM_SYSKEYUP = 0x0105;
inline constexpr unsigned WM_COMMAND = 0x0111;
inline constexpr unsigned WM_SYSCOMMAND = 0x0112;
inline constexpr unsigned WM_TIMER = 0x0113;
// Listed out of numeric order, between WM_TIMER and WM_HSCROLL. The text viewer sends it to its
// owner, with MSGF_DIALOGBOX and the viewer's window, each time its queue runs empty.
inline constexpr unsigned WM_ENTERIDLE = 0x0121;
inline constexpr unsigned WM_HSCROLL = 0x0114;
inline constexpr unsigned WM_VSCROLL = 0x0115;
inline constexpr unsigned WM_MOUSEMOVE = 0x0200;
inline constexpr unsigned WM_LBUTTONDOWN = 0x0201;
inline constexpr unsigned WM_LBUTTONUP = 0x0202;
inline constexpr unsigned WM_LBUTTONDBLCLK = 0x0203;
inline constexpr unsigned WM_RBUTTONDOWN = 0x0204;
inline constexpr unsigned WM_RBUTTONUP = 0x0205;
// The first number free for a control's own messages.
inline constexpr unsigned WM_USER = 0x0400;

// The runtime's two private messages: data waiting on a polled serial port
// (wParam = port slot, lParam = byte count) and "run the current field's
// lookup", posted to an edit control.
inline constexpr unsigned MSG_SERIAL_DATA = 0x88E0;
// The two private messages are adjacent numbers far above WM_USER and above every control message
// named here.
inline constexpr unsigned MSG_FIELD_LOOKUP = 0x88E1;

// Window styles.
inline constexpr std::uint32_t WS_OVERLAPPED = 0x00000000;
// Styles are bits joined with |; WS_OVERLAPPED is zero, so or-ing it in changes nothing.
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_CHILD = 0x40000000;
inline constexpr std::uint32_t WS_MINIMIZE = 0x20000000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000;
inline constexpr std::uint32_t WS_MAXIMIZE = 0x01000000;
// WS_CAPTION is WS_BORDER | WS_DLGFRAME (0x00800000 | 0x00400000), so a test for a caption needs
// both bits: (style & WS_CAPTION) == WS_CAPTION.
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000;
inline constexpr std::uint32_t WS_BORDER = 0x00800000;
inline constexpr std::uint32_t WS_DLGFRAME = 0x00400000;
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000;
inline constexpr std::uint32_t WS_HSCROLL = 0x00100000;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000;
inline constexpr std::uint32_t WS_THICKFRAME = 0x00040000;
inline constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000;
// WS_GROUP shares its bit with WS_MINIMIZEBOX, as WS_TABSTOP does with WS_MAXIMIZEBOX; a style
// test alone cannot tell the two meanings apart.
inline constexpr std::uint32_t WS_GROUP = 0x00020000;
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000;
inline constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000;
// Extended styles.
inline constexpr std::uint32_t WS_EX_DLGMODALFRAME = 0x00000001;
// Extended styles are a separate set of bits, passed apart from the WS_ ones; the text viewer's
// window uses WS_EX_TOPMOST | WS_EX_DLGMODALFRAME.
inline constexpr std::uint32_t WS_EX_TOPMOST = 0x00000008;
inline constexpr std::uint32_t WS_EX_CLIENTEDGE = 0x00000200;

// Class styles (kept for callers; every window here redraws fully anyway).
inline constexpr std::uint32_t CS_VREDRAW = 0x0001;
inline constexpr std::uint32_t CS_HREDRAW = 0x0002;
inline constexpr std::uint32_t CS_DBLCLKS = 0x0008;

// Show commands.
inline constexpr int SW_HIDE = 0;
// Show commands are single values, not bits: SW_SHOW (5) and SW_SHOWMAXIMIZED (3) cannot be or-ed
// together.
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOW = 5;
// Position flags.
inline constexpr unsigned SWP_NOSIZE = 0x0001;
inline constexpr unsigned SWP_NOMOVE = 0x0002;
inline constexpr unsigned SWP_NOZORDER = 0x0004;
inline constexpr unsigned SWP_FRAMECHANGED = 0x0020;

// Default size or position.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// Virtual keys.
inline constexpr unsigned VK_BACK = 0x08;
// VK_BACK, VK_TAB, VK_RETURN, VK_ESCAPE and VK_SPACE equal the ASCII codes of backspace, tab,
// carriage return, escape and space.
inline constexpr unsigned VK_TAB = 0x09;
inline constexpr unsigned VK_RETURN = 0x0D;
// VK_SHIFT, VK_CONTROL and VK_MENU (Alt) name the modifier keys themselves; the modifiers held
// with another key travel as the kModShift, kModCtrl and kModAlt bits of InputEvent::mods.
inline constexpr unsigned VK_SHIFT = 0x10;
inline constexpr unsigned VK_CONTROL = 0x11;
inline constexpr unsigned VK_MENU = 0x12;
inline constexpr unsigned VK_ESCAPE = 0x1B;
inline constexpr unsigned VK_SPACE = 0x20;
// VK_PRIOR and VK_NEXT are Page Up and Page Down; the text viewer moves one page on each.
inline constexpr unsigned VK_PRIOR = 0x21;
inline constexpr unsigned VK_NEXT = 0x22;
inline constexpr unsigned VK_END = 0x23;
inline constexpr unsigned VK_HOME = 0x24;
inline constexpr unsigned VK_LEFT = 0x25;
inline constexpr unsigned VK_UP = 0x26;
inline constexpr unsigned VK_RIGHT = 0x27;
inline constexpr unsigned VK_DOWN = 0x28;
inline constexpr unsigned VK_INSERT = 0x2D;
inline constexpr unsigned VK_DELETE = 0x2E;
// Function keys are consecutive: Fn is VK_F1 + n - 1, so F12 is 0x70 + 11 = 0x7B.
inline constexpr unsigned VK_F1 = 0x70;
inline constexpr unsigned VK_F12 = 0x7B;
inline constexpr unsigned VK_OEM_6 = 0xDD;  // the ']' key

// Scroll bars.
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr int SB_CTL = 2;
// The same scroll codes serve both directions (SB_LINEUP and SB_LINELEFT are both 0), so only the
// message, WM_VSCROLL or WM_HSCROLL, tells which bar moved.
inline constexpr unsigned SB_LINEUP = 0;
inline constexpr unsigned SB_LINELEFT = 0;
inline constexpr unsigned SB_LINEDOWN = 1;
inline constexpr unsigned SB_LINERIGHT = 1;
inline constexpr unsigned SB_PAGEUP = 2;
inline constexpr unsigned SB_PAGELEFT = 2;
inline constexpr unsigned SB_PAGEDOWN = 3;
inline constexpr unsigned SB_PAGERIGHT = 3;
inline constexpr unsigned SB_THUMBPOSITION = 4;
inline constexpr unsigned SB_THUMBTRACK = 5;
inline constexpr unsigned SB_TOP = 6;
inline constexpr unsigned SB_BOTTOM = 7;
inline constexpr unsigned SB_ENDSCROLL = 8;
// SIF_ flags are bits that choose which scroll fields to read or set; SIF_ALL is 0x17 = SIF_RANGE
// | SIF_PAGE | SIF_POS | SIF_TRACKPOS (0x01 + 0x02 + 0x04 + 0x10).
inline constexpr unsigned SIF_RANGE = 0x01;
inline constexpr unsigned SIF_PAGE = 0x02;
inline constexpr unsigned SIF_POS = 0x04;
inline constexpr unsigned SIF_TRACKPOS = 0x10;
inline constexpr unsigned SIF_ALL = 0x17;

// Static controls.
inline constexpr std::uint32_t SS_LEFT = 0x0000;
// SS_LEFT, SS_CENTER, SS_RIGHT and SS_BITMAP are values inside SS_TYPEMASK, compared after
// masking; SS_CENTERIMAGE (0x0200) and SS_SUNKEN (0x1000) lie outside the mask and combine with
// any of them.
inline constexpr std::uint32_t SS_CENTER = 0x0001;
inline constexpr std::uint32_t SS_RIGHT = 0x0002;
inline constexpr std::uint32_t SS_TYPEMASK = 0x001F;
inline constexpr std::uint32_t SS_BITMAP = 0x000E;
inline constexpr std::uint32_t SS_CENTERIMAGE = 0x0200;
inline constexpr std::uint32_t SS_SUNKEN = 0x1000;
inline constexpr unsigned STM_SETIMAGE = 0x0172;
inline constexpr unsigned STM_GETIMAGE = 0x0173;

// Edit controls.
inline constexpr std::uint32_t ES_LEFT = 0x0000;
// ES_LEFT is zero, and ES_CENTER and ES_RIGHT occupy the low two bits; the other ES_ styles are
// single bits that combine freely.
inline constexpr std::uint32_t ES_CENTER = 0x0001;
inline constexpr std::uint32_t ES_RIGHT = 0x0002;
inline constexpr std::uint32_t ES_MULTILINE = 0x0004;
inline constexpr std::uint32_t ES_UPPERCASE = 0x0008;
inline constexpr std::uint32_t ES_PASSWORD = 0x0020;
inline constexpr std::uint32_t ES_AUTOVSCROLL = 0x0040;
inline constexpr std::uint32_t ES_AUTOHSCROLL = 0x0080;
inline constexpr std::uint32_t ES_READONLY = 0x0800;
inline constexpr unsigned EM_GETSEL = 0x00B0;
inline constexpr unsigned EM_SETSEL = 0x00B1;
inline constexpr unsigned EM_REPLACESEL = 0x00C2;
inline constexpr unsigned EM_LIMITTEXT = 0x00C5;
inline constexpr unsigned EM_SETREADONLY = 0x00CF;
inline constexpr unsigned EM_GETLIMITTEXT = 0x00D5;
// EN_ codes are notifications, not messages, and their numbers overlap message numbers:
// EN_SETFOCUS has WM_KEYDOWN's 0x0100, so the two must never be compared.
inline constexpr unsigned EN_SETFOCUS = 0x0100;
inline constexpr unsigned EN_KILLFOCUS = 0x0200;
inline constexpr unsigned EN_CHANGE = 0x0300;
inline constexpr unsigned EN_MAXTEXT = 0x0501;

// Buttons.
inline constexpr std::uint32_t BS_PUSHBUTTON = 0x0000;
// BS_ types are values inside BS_TYPEMASK (0x0F): a style with BS_AUTOCHECKBOX (3) also has the
// bits of BS_DEFPUSHBUTTON (1) and BS_CHECKBOX (2), so compare the masked value, not single bits.
inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x0001;
inline constexpr std::uint32_t BS_CHECKBOX = 0x0002;
inline constexpr std::uint32_t BS_AUTOCHECKBOX = 0x0003;
inline constexpr std::uint32_t BS_TYPEMASK = 0x000F;
inline constexpr unsigned BM_GETCHECK = 0x00F0;
inline constexpr unsigned BM_SETCHECK = 0x00F1;
inline constexpr unsigned BM_GETSTATE = 0x00F2;
inline constexpr unsigned BM_SETSTATE = 0x00F3;
inline constexpr unsigned BM_CLICK = 0x00F5;
// BST_PUSHED and BST_FOCUS are bits above BST_CHECKED, so one state word can hold them together;
// (state & BST_CHECKED) tests the check alone.
inline constexpr unsigned BST_UNCHECKED = 0x0000;
inline constexpr unsigned BST_CHECKED = 0x0001;
inline constexpr unsigned BST_PUSHED = 0x0004;
inline constexpr unsigned BST_FOCUS = 0x0008;
inline constexpr unsigned BN_CLICKED = 0;

// Combo boxes.
inline constexpr std::uint32_t CBS_DROPDOWNLIST = 0x0003;
inline constexpr unsigned CB_ADDSTRING = 0x0143;
inline constexpr unsigned CB_DELETESTRING = 0x0144;
inline constexpr unsigned CB_GETCOUNT = 0x0146;
inline constexpr unsigned CB_GETCURSEL = 0x0147;
inline constexpr unsigned CB_GETLBTEXT = 0x0148;
inline constexpr unsigned CB_GETLBTEXTLEN = 0x0149;
inline constexpr unsigned CB_INSERTSTRING = 0x014A;
inline constexpr unsigned CB_RESETCONTENT = 0x014B;
inline constexpr unsigned CB_SETCURSEL = 0x014E;
inline constexpr unsigned CB_SHOWDROPDOWN = 0x014F;
inline constexpr unsigned CB_GETDROPPEDSTATE = 0x0157;
inline constexpr unsigned CB_FINDSTRINGEXACT = 0x0158;
inline constexpr unsigned CBN_SELCHANGE = 1;
inline constexpr unsigned CBN_DBLCLK = 2;
inline constexpr unsigned CBN_SETFOCUS = 3;
inline constexpr unsigned CBN_KILLFOCUS = 4;
inline constexpr unsigned CBN_DROPDOWN = 7;
inline constexpr unsigned CBN_CLOSEUP = 8;
inline constexpr unsigned CBN_SELENDOK = 9;
inline constexpr unsigned CBN_SELENDCANCEL = 10;
// Both error results are -1 of a signed pointer-sized type, so they compare equal to a message
// result of -1 whatever the width.
inline constexpr std::intptr_t CB_ERR = -1;

// List boxes.
inline constexpr std::uint32_t LBS_NOTIFY = 0x0001;
inline constexpr std::uint32_t LBS_WANTKEYBOARDINPUT = 0x0400;
inline constexpr unsigned LB_ADDSTRING = 0x0180;
inline constexpr unsigned LB_INSERTSTRING = 0x0181;
inline constexpr unsigned LB_DELETESTRING = 0x0182;
inline constexpr unsigned LB_RESETCONTENT = 0x0184;
inline constexpr unsigned LB_SETCURSEL = 0x0186;
inline constexpr unsigned LB_GETCURSEL = 0x0188;
inline constexpr unsigned LB_GETTEXT = 0x0189;
inline constexpr unsigned LB_GETTEXTLEN = 0x018A;
inline constexpr unsigned LB_GETCOUNT = 0x018B;
inline constexpr unsigned LB_GETTOPINDEX = 0x018E;
inline constexpr unsigned LB_SETTOPINDEX = 0x0197;
inline constexpr unsigned LB_SETCARETINDEX = 0x019E;
inline constexpr unsigned LB_GETCARETINDEX = 0x019F;
// List and combo notifications share 1 and 2 for selection change and double click but differ
// after that: 4 is LBN_SETFOCUS here and CBN_KILLFOCUS for a combo box.
inline constexpr unsigned LBN_SELCHANGE = 1;
inline constexpr unsigned LBN_DBLCLK = 2;
inline constexpr unsigned LBN_SETFOCUS = 4;
inline constexpr unsigned LBN_KILLFOCUS = 5;
inline constexpr std::intptr_t LB_ERR = -1;

// Progress bars.
inline constexpr std::uint32_t PBS_SMOOTH = 0x01;
// The progress-bar messages are WM_USER + 1 to WM_USER + 5, and PBM_GETPOS is WM_USER + 8.
inline constexpr unsigned PBM_SETRANGE = 0x0401;
inline constexpr unsigned PBM_SETPOS = 0x0402;
inline constexpr unsigned PBM_DELTAPOS = 0x0403;
inline constexpr unsigned PBM_SETSTEP = 0x0404;
inline constexpr unsigned PBM_STEPIT = 0x0405;
inline constexpr unsigned PBM_GETPOS = 0x0408;

// Notification codes shared by the common controls (negative, in WM_NOTIFY).
inline constexpr int NM_CLICK = -2;
// Negative int codes, which keeps them apart from the positive notification codes of single
// controls.
inline constexpr int NM_DBLCLK = -3;
inline constexpr int NM_RETURN = -4;
inline constexpr int NM_RCLICK = -5;
inline constexpr int NM_SETFOCUS = -7;
inline constexpr int NM_KILLFOCUS = -8;

// Menus.
inline constexpr unsigned MF_STRING = 0x0000;
// MF_STRING, MF_ENABLED and MF_BYCOMMAND are zero, so they are the defaults and or-ing them in
// changes nothing; MF_BYPOSITION switches item lookup from command id to position.
inline constexpr unsigned MF_GRAYED = 0x0001;
inline constexpr unsigned MF_DISABLED = 0x0002;
inline constexpr unsigned MF_POPUP = 0x0010;
inline constexpr unsigned MF_BYPOSITION = 0x0400;
inline constexpr unsigned MF_SEPARATOR = 0x0800;
inline constexpr unsigned MF_ENABLED = 0x0000;
inline constexpr unsigned MF_BYCOMMAND = 0x0000;
inline constexpr unsigned TPM_LEFTALIGN = 0x0000;
inline constexpr unsigned TPM_TOPALIGN = 0x0000;
inline constexpr unsigned TPM_BOTTOMALIGN = 0x0020;
inline constexpr unsigned TPM_RETURNCMD = 0x0100;

// System commands (WM_SYSCOMMAND): open the menu bar from the keyboard
// (lParam = the character typed with Alt) or from a click (lParam = the bar
// item's position).
// WM_ENTERIDLE's wParam: a dialog box or a menu waits for input (lParam
// is its window).
inline constexpr unsigned MSGF_DIALOGBOX = 0;
inline constexpr unsigned MSGF_MENU = 2;
inline constexpr unsigned SC_KEYMENU = 0xF100;
inline constexpr unsigned SC_MOUSEMENU = 0xF090;
// lParam bit of a key message sent while Alt is held.
inline constexpr std::intptr_t kKeyAltBit = 0x20000000;

// Error codes kept in the last-error register of the window system.
inline constexpr unsigned ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr unsigned ERROR_INVALID_PARAMETER = 87;
inline constexpr unsigned ERROR_STACK_OVERFLOW = 1001;
inline constexpr unsigned ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr unsigned ERROR_TLW_WITH_WSCHILD = 1406;
inline constexpr unsigned ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr unsigned ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr unsigned ERROR_INVALID_INDEX = 1413;

// Word packing as the message parameters use it.
constexpr unsigned LoWord(std::uintptr_t v) { return static_cast<unsigned>(v & 0xFFFF); }
// Takes bits 16 to 31 only; any higher bits of a 64-bit value are ignored. Example:
// HiWord(0x00012345) is 1, and LoWord of the same value is 0x2345.
constexpr unsigned HiWord(std::uintptr_t v) { return static_cast<unsigned>((v >> 16) & 0xFFFF); }
// Both halves are masked to 16 bits first, so an oversize part cannot spill into the other:
// MakeWParam(0x12345, 1) gives 0x00012345, whose LoWord is 0x2345.
constexpr std::uintptr_t MakeWParam(unsigned lo, unsigned hi) {
    return (std::uintptr_t{hi & 0xFFFF} << 16) | (lo & 0xFFFF);
}
// The same packing, returned as a signed value; where intptr_t is 64 bits it is never negative, so
// a high word of 0xFFFF gives 0xFFFF0000 plus the low word.
constexpr std::intptr_t MakeLParam(unsigned lo, unsigned hi) {
    return static_cast<std::intptr_t>((std::uintptr_t{hi & 0xFFFF} << 16) | (lo & 0xFFFF));
}

}  // namespace mq::platform
