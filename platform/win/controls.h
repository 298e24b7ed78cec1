// The built-in controls: class names, the list view's messages and the
// records its messages and notifications carry.
//
// Classes: "STATIC" (text, or an image placeholder with SS_BITMAP),
// "EDIT" (single line), "BUTTON" (push button, check box), "COMBOBOX"
// (drop-down list), "LISTBOX", "SysListView32" (report view) and
// "msctls_progress32". Each answers the messages of its kind and reports to
// its parent with WM_COMMAND (edit, button, combo box, list box) or
// WM_NOTIFY (list view).
#pragma once

#include <cstdint>

#include "platform/win/window.h"

namespace mq::platform {

inline constexpr const char* kStaticClass = "STATIC";
inline constexpr const char* kEditClass = "EDIT";
inline constexpr const char* kButtonClass = "BUTTON";
inline constexpr const char* kComboBoxClass = "COMBOBOX";
inline constexpr const char* kListBoxClass = "LISTBOX";
inline constexpr const char* kListViewClass = "SysListView32";
inline constexpr const char* kProgressClass = "msctls_progress32";

// List view styles, messages and flags.
inline constexpr std::uint32_t LVS_REPORT = 0x0001;
inline constexpr std::uint32_t LVS_SINGLESEL = 0x0004;
inline constexpr std::uint32_t LVS_SHOWSELALWAYS = 0x0008;
inline constexpr std::uint32_t LVS_EX_GRIDLINES = 0x0001;
inline constexpr std::uint32_t LVS_EX_HEADERDRAGDROP = 0x0010;
inline constexpr std::uint32_t LVS_EX_FULLROWSELECT = 0x0020;
inline constexpr unsigned LVM_SETBKCOLOR = 0x1001;
inline constexpr unsigned LVM_GETITEMCOUNT = 0x1004;
inline constexpr unsigned LVM_SETITEMA = 0x1006;
inline constexpr unsigned LVM_INSERTITEMA = 0x1007;
inline constexpr unsigned LVM_DELETEITEM = 0x1008;
inline constexpr unsigned LVM_DELETEALLITEMS = 0x1009;
inline constexpr unsigned LVM_GETNEXTITEM = 0x100C;
inline constexpr unsigned LVM_GETITEMRECT = 0x100E;
inline constexpr unsigned LVM_ENSUREVISIBLE = 0x1013;
inline constexpr unsigned LVM_SCROLL = 0x1014;
inline constexpr unsigned LVM_INSERTCOLUMNA = 0x101B;
inline constexpr unsigned LVM_SETCOLUMNWIDTH = 0x101E;
inline constexpr unsigned LVM_SETTEXTCOLOR = 0x1024;
inline constexpr unsigned LVM_SETTEXTBKCOLOR = 0x1026;
inline constexpr unsigned LVM_GETTOPINDEX = 0x1027;
inline constexpr unsigned LVM_GETCOUNTPERPAGE = 0x1028;
inline constexpr unsigned LVM_SETITEMSTATE = 0x102B;
inline constexpr unsigned LVM_GETITEMTEXTA = 0x102D;
inline constexpr unsigned LVM_SETITEMTEXTA = 0x102E;
inline constexpr unsigned LVM_SETEXTENDEDLISTVIEWSTYLE = 0x1036;
inline constexpr unsigned LVM_GETEXTENDEDLISTVIEWSTYLE = 0x1037;
inline constexpr unsigned LVIF_TEXT = 0x0001;
inline constexpr unsigned LVIF_PARAM = 0x0004;
inline constexpr unsigned LVIF_STATE = 0x0008;
inline constexpr unsigned LVIS_FOCUSED = 0x0001;
inline constexpr unsigned LVIS_SELECTED = 0x0002;
inline constexpr unsigned LVNI_ALL = 0x0000;
inline constexpr unsigned LVNI_FOCUSED = 0x0001;
inline constexpr unsigned LVNI_SELECTED = 0x0002;
inline constexpr unsigned LVCF_FMT = 0x0001;
inline constexpr unsigned LVCF_WIDTH = 0x0002;
inline constexpr unsigned LVCF_TEXT = 0x0004;
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVCFMT_RIGHT = 1;
inline constexpr int LVCFMT_CENTER = 2;
inline constexpr int LVN_ITEMCHANGED = -101;
inline constexpr int LVN_KEYDOWN = -155;

// A column for LVM_INSERTCOLUMNA (lParam; wParam = the position).
struct LvColumn {
    unsigned mask = 0;
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    const char* text = nullptr;
};

// An item for LVM_INSERTITEMA / LVM_SETITEMA / LVM_SETITEMSTATE /
// LVM_SETITEMTEXTA / LVM_GETITEMTEXTA. For reading, `out` receives up to
// out_max - 1 characters and a terminating zero.
struct LvItem {
    unsigned mask = 0;
    int item = 0;
    int sub_item = 0;
    unsigned state = 0;
    unsigned state_mask = 0;
    const char* text = nullptr;
    char* out = nullptr;
    int out_max = 0;
    LParam param = 0;
};

// Notification records (WM_NOTIFY lParam).
struct NmHdr {
    Hwnd from = 0;
    std::uintptr_t id = 0;
    int code = 0;
};
struct NmKey {  // LVN_KEYDOWN
    NmHdr hdr;
    unsigned vkey = 0;
    unsigned mods = 0;
};
struct NmItem {  // NM_CLICK, NM_DBLCLK, NM_RCLICK, NM_RETURN, LVN_ITEMCHANGED
    NmHdr hdr;
    int item = -1;
    int sub_item = 0;
    unsigned new_state = 0;
    unsigned old_state = 0;
};

}  // namespace mq::platform
