#pragma once
// Window messages of the standard controls that the desktop's own constants leave out, with
// their Windows values.

#include "platform/desktop/Types.h"

#include <cstdint>

namespace qzn::ui {

// List box.
inline constexpr desktop::Msg LB_ADDSTRING = 0x0180;
inline constexpr desktop::Msg LB_RESETCONTENT = 0x0184;
inline constexpr desktop::Msg LB_SETCURSEL = 0x0186;
inline constexpr desktop::Msg LB_GETCURSEL = 0x0188;
inline constexpr desktop::Msg LB_GETTEXT = 0x0189;
inline constexpr desktop::Msg LB_GETTEXTLEN = 0x018A;
inline constexpr desktop::Msg LB_GETCOUNT = 0x018B;
inline constexpr desktop::LResult LB_ERR = -1;

// Combo box.
inline constexpr desktop::Msg CB_GETCOUNT = 0x0146;
inline constexpr desktop::Msg CB_GETCURSEL = 0x0147;
inline constexpr desktop::Msg CB_GETLBTEXT = 0x0148;
inline constexpr desktop::Msg CB_GETLBTEXTLEN = 0x0149;
inline constexpr desktop::Msg CB_SETCURSEL = 0x014E;
inline constexpr desktop::LResult CB_ERR = -1;

// List view (report style). Texts are UTF-8 like the other controls' texts. The messages that
// take a structure address need it in the control's own program, as on Windows.
inline constexpr desktop::Msg LVM_GETITEMCOUNT = 0x1004;
inline constexpr desktop::Msg LVM_GETNEXTITEM = 0x100C;
inline constexpr desktop::Msg LVM_GETITEMRECT = 0x100E;
inline constexpr desktop::Msg LVM_GETCOLUMN = 0x1019;
inline constexpr desktop::Msg LVM_GETCOLUMNWIDTH = 0x101D;
inline constexpr desktop::Msg LVM_SETITEMSTATE = 0x102B;
inline constexpr desktop::Msg LVM_GETITEMTEXT = 0x102D;
inline constexpr desktop::Msg LVM_GETSELECTEDCOUNT = 0x1032;
// Not a list-view message of Windows: the rectangle of column header wParam (0-based) in the
// list's client coordinates, into the Rect at lParam; where a program clicks to sort.
inline constexpr desktop::Msg LVM_GETHEADERITEMRECT = 0x10F0;
inline constexpr desktop::LParam LVNI_SELECTED = 0x0002;
inline constexpr std::uint32_t LVIS_FOCUSED = 0x0001;
inline constexpr std::uint32_t LVIS_SELECTED = 0x0002;
inline constexpr std::uint32_t LVIF_TEXT = 0x0001;
inline constexpr std::uint32_t LVIF_STATE = 0x0008;
inline constexpr std::uint32_t LVCF_WIDTH = 0x0002;
inline constexpr std::uint32_t LVCF_TEXT = 0x0004;
inline constexpr int LVIR_BOUNDS = 0;

// The leading members of LVITEM and LVCOLUMN, in their order.
struct LvItem {
    std::uint32_t mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    std::uint32_t state = 0;
    std::uint32_t stateMask = 0;
    char* pszText = nullptr;
    int cchTextMax = 0;
};
struct LvColumn {
    std::uint32_t mask = 0;
    int fmt = 0;
    int cx = 0;
    char* pszText = nullptr;
    int cchTextMax = 0;
    int iSubItem = 0;
};

// Buttons.
inline constexpr desktop::Msg BM_GETCHECK = 0x00F0;
inline constexpr desktop::Msg BM_SETCHECK = 0x00F1;
inline constexpr desktop::WParam BST_UNCHECKED = 0;
inline constexpr desktop::WParam BST_CHECKED = 1;

// WM_SYSCOMMAND commands.
inline constexpr desktop::WParam SC_MINIMIZE = 0xF020;
inline constexpr desktop::WParam SC_MAXIMIZE = 0xF030;
inline constexpr desktop::WParam SC_CLOSE = 0xF060;
inline constexpr desktop::WParam SC_RESTORE = 0xF120;

// WM_SIZE wParam.
inline constexpr desktop::WParam SIZE_RESTORED = 0;
inline constexpr desktop::WParam SIZE_MINIMIZED = 1;
inline constexpr desktop::WParam SIZE_MAXIMIZED = 2;

} // namespace qzn::ui
