#pragma once
// Window messages of the standard controls that the desktop's own constants leave out, with
// their Windows values.

#include "platform/desktop/Types.h"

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
