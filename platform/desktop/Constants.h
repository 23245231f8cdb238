#pragma once
// Windows constants with their Windows values, as the programs use them.

#include "platform/desktop/Types.h"

namespace qzn::desktop {

// Messages.
inline constexpr Msg WM_NULL = 0x0000;
inline constexpr Msg WM_CREATE = 0x0001;
inline constexpr Msg WM_DESTROY = 0x0002;
inline constexpr Msg WM_MOVE = 0x0003;
inline constexpr Msg WM_SIZE = 0x0005;
inline constexpr Msg WM_ACTIVATE = 0x0006;
inline constexpr Msg WM_SETFOCUS = 0x0007;
inline constexpr Msg WM_KILLFOCUS = 0x0008;
inline constexpr Msg WM_SETTEXT = 0x000C;
inline constexpr Msg WM_GETTEXT = 0x000D;
inline constexpr Msg WM_GETTEXTLENGTH = 0x000E;
inline constexpr Msg WM_CLOSE = 0x0010;
inline constexpr Msg WM_QUIT = 0x0012;
inline constexpr Msg WM_SHOWWINDOW = 0x0018;
inline constexpr Msg WM_ACTIVATEAPP = 0x001C;
inline constexpr Msg WM_WINDOWPOSCHANGING = 0x0046; // lParam a WindowPos the procedure may change
inline constexpr Msg WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr Msg WM_NCDESTROY = 0x0082;
inline constexpr Msg WM_KEYDOWN = 0x0100;
inline constexpr Msg WM_KEYUP = 0x0101;
inline constexpr Msg WM_CHAR = 0x0102;
inline constexpr Msg WM_SYSKEYDOWN = 0x0104;
inline constexpr Msg WM_SYSKEYUP = 0x0105;
inline constexpr Msg WM_COMMAND = 0x0111;
inline constexpr Msg WM_SYSCOMMAND = 0x0112;
inline constexpr Msg WM_TIMER = 0x0113;
inline constexpr Msg WM_VSCROLL = 0x0115;
inline constexpr Msg WM_MOUSEMOVE = 0x0200;
inline constexpr Msg WM_LBUTTONDOWN = 0x0201;
inline constexpr Msg WM_LBUTTONUP = 0x0202;
inline constexpr Msg WM_LBUTTONDBLCLK = 0x0203;
inline constexpr Msg WM_RBUTTONDOWN = 0x0204;
inline constexpr Msg WM_RBUTTONUP = 0x0205;
inline constexpr Msg WM_RBUTTONDBLCLK = 0x0206;
inline constexpr Msg WM_MBUTTONDOWN = 0x0207;
inline constexpr Msg WM_MBUTTONUP = 0x0208;
inline constexpr Msg WM_PASTE = 0x0302;
inline constexpr Msg WM_USER = 0x0400;
inline constexpr Msg WM_APP = 0x8000;
inline constexpr Msg BM_CLICK = 0x00F5;
// Registered messages take numbers in this range.
inline constexpr Msg REGISTERED_MESSAGE_FIRST = 0xC000;
inline constexpr Msg REGISTERED_MESSAGE_LAST = 0xFFFF;

// WM_SIZE wParam.
inline constexpr WParam SIZE_RESTORED = 0;
inline constexpr WParam SIZE_MINIMIZED = 1;
inline constexpr WParam SIZE_MAXIMIZED = 2;

// WM_ACTIVATE wParam.
inline constexpr WParam WA_INACTIVE = 0;
inline constexpr WParam WA_ACTIVE = 1;
inline constexpr WParam WA_CLICKACTIVE = 2;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;
inline constexpr int SW_FORCEMINIMIZE = 11;

// SetWindowPos.
inline constexpr Hwnd HWND_TOP = 0;
inline constexpr Hwnd HWND_BOTTOM = 1;
inline constexpr Hwnd HWND_TOPMOST = 0xFFFFFFFFu;   // (HWND)-1
inline constexpr Hwnd HWND_NOTOPMOST = 0xFFFFFFFEu; // (HWND)-2
inline constexpr std::uint32_t SWP_NOSIZE = 0x0001;
inline constexpr std::uint32_t SWP_NOMOVE = 0x0002;
inline constexpr std::uint32_t SWP_NOZORDER = 0x0004;
inline constexpr std::uint32_t SWP_NOREDRAW = 0x0008;
inline constexpr std::uint32_t SWP_NOACTIVATE = 0x0010;
inline constexpr std::uint32_t SWP_FRAMECHANGED = 0x0020;
inline constexpr std::uint32_t SWP_SHOWWINDOW = 0x0040;
inline constexpr std::uint32_t SWP_HIDEWINDOW = 0x0080;
inline constexpr std::uint32_t SWP_NOOWNERZORDER = 0x0200;

// GetWindowLong / SetWindowLong indexes.
inline constexpr int GWL_WNDPROC = -4;
inline constexpr int GWL_HINSTANCE = -6;
inline constexpr int GWL_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_USERDATA = -21;

// Window styles.
inline constexpr std::uint32_t WS_OVERLAPPED = 0x00000000;
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_CHILD = 0x40000000;
inline constexpr std::uint32_t WS_MINIMIZE = 0x20000000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000;
inline constexpr std::uint32_t WS_MAXIMIZE = 0x01000000;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000;
inline constexpr std::uint32_t WS_THICKFRAME = 0x00040000;
inline constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000;
inline constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000;
inline constexpr std::uint32_t WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr std::uint32_t WS_EX_TOPMOST = 0x00000008;
inline constexpr std::uint32_t WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr std::uint32_t WS_EX_APPWINDOW = 0x00040000;
inline constexpr std::uint32_t WS_EX_LAYERED = 0x00080000;

// SetLayeredWindowAttributes flags.
inline constexpr std::uint32_t LWA_COLORKEY = 0x00000001;
inline constexpr std::uint32_t LWA_ALPHA = 0x00000002;

// GetWindow relations.
inline constexpr int GW_HWNDFIRST = 0;
inline constexpr int GW_HWNDLAST = 1;
inline constexpr int GW_HWNDNEXT = 2;
inline constexpr int GW_HWNDPREV = 3;
inline constexpr int GW_OWNER = 4;
inline constexpr int GW_CHILD = 5;

// GetAncestor.
inline constexpr int GA_PARENT = 1;
inline constexpr int GA_ROOT = 2;

// SendMessageTimeout flags.
inline constexpr std::uint32_t SMTO_NORMAL = 0x0000;
inline constexpr std::uint32_t SMTO_BLOCK = 0x0001;
inline constexpr std::uint32_t SMTO_ABORTIFHUNG = 0x0002;
inline constexpr std::uint32_t SMTO_NOTIMEOUTIFNOTHUNG = 0x0008;

// Shell hook notices (wParam of the registered "SHELLHOOK" message).
inline constexpr WParam HSHELL_WINDOWCREATED = 1;
inline constexpr WParam HSHELL_WINDOWDESTROYED = 2;
inline constexpr WParam HSHELL_ACTIVATESHELLWINDOW = 3;
inline constexpr WParam HSHELL_WINDOWACTIVATED = 4;
inline constexpr WParam HSHELL_REDRAW = 6;
inline constexpr WParam HSHELL_ENDTASK = 10;
inline constexpr WParam HSHELL_WINDOWREPLACED = 13;
inline constexpr WParam HSHELL_WINDOWREPLACING = 14;
inline constexpr WParam HSHELL_FLASH = 0x8006; // HSHELL_REDRAW | HSHELL_HIGHBIT
inline constexpr WParam HSHELL_RUDEAPPACTIVATED = 0x8004;

// Virtual keys.
inline constexpr std::uint32_t VK_LBUTTON = 0x01;
inline constexpr std::uint32_t VK_RBUTTON = 0x02;
inline constexpr std::uint32_t VK_BACK = 0x08;
inline constexpr std::uint32_t VK_TAB = 0x09;
inline constexpr std::uint32_t VK_RETURN = 0x0D;
inline constexpr std::uint32_t VK_SHIFT = 0x10;
inline constexpr std::uint32_t VK_CONTROL = 0x11;
inline constexpr std::uint32_t VK_MENU = 0x12; // Alt
inline constexpr std::uint32_t VK_PAUSE = 0x13;
inline constexpr std::uint32_t VK_CAPITAL = 0x14;
inline constexpr std::uint32_t VK_ESCAPE = 0x1B;
inline constexpr std::uint32_t VK_SPACE = 0x20;
inline constexpr std::uint32_t VK_PRIOR = 0x21;
inline constexpr std::uint32_t VK_NEXT = 0x22;
inline constexpr std::uint32_t VK_END = 0x23;
inline constexpr std::uint32_t VK_HOME = 0x24;
inline constexpr std::uint32_t VK_LEFT = 0x25;
inline constexpr std::uint32_t VK_UP = 0x26;
inline constexpr std::uint32_t VK_RIGHT = 0x27;
inline constexpr std::uint32_t VK_DOWN = 0x28;
inline constexpr std::uint32_t VK_INSERT = 0x2D;
inline constexpr std::uint32_t VK_DELETE = 0x2E;
inline constexpr std::uint32_t VK_LWIN = 0x5B;
inline constexpr std::uint32_t VK_RWIN = 0x5C;
inline constexpr std::uint32_t VK_APPS = 0x5D;
inline constexpr std::uint32_t VK_F1 = 0x70;
inline constexpr std::uint32_t VK_F4 = 0x73;
inline constexpr std::uint32_t VK_F12 = 0x7B;
inline constexpr std::uint32_t VK_LSHIFT = 0xA0;
inline constexpr std::uint32_t VK_RSHIFT = 0xA1;
inline constexpr std::uint32_t VK_LCONTROL = 0xA2;
inline constexpr std::uint32_t VK_RCONTROL = 0xA3;
inline constexpr std::uint32_t VK_LMENU = 0xA4;
inline constexpr std::uint32_t VK_RMENU = 0xA5;
// Letters and digits are their ASCII upper-case codes ('A' = 0x41, '0' = 0x30).

// keybd_event flags.
inline constexpr std::uint32_t KEYEVENTF_EXTENDEDKEY = 0x0001;
inline constexpr std::uint32_t KEYEVENTF_KEYUP = 0x0002;

// MapVirtualKey map types.
inline constexpr std::uint32_t MAPVK_VK_TO_VSC = 0;
inline constexpr std::uint32_t MAPVK_VSC_TO_VK = 1;

// mouse_event flags.
inline constexpr std::uint32_t MOUSEEVENTF_MOVE = 0x0001;
inline constexpr std::uint32_t MOUSEEVENTF_LEFTDOWN = 0x0002;
inline constexpr std::uint32_t MOUSEEVENTF_LEFTUP = 0x0004;
inline constexpr std::uint32_t MOUSEEVENTF_RIGHTDOWN = 0x0008;
inline constexpr std::uint32_t MOUSEEVENTF_RIGHTUP = 0x0010;
inline constexpr std::uint32_t MOUSEEVENTF_ABSOLUTE = 0x8000;

// Hooks.
inline constexpr int WH_KEYBOARD_LL = 13;
inline constexpr int HC_ACTION = 0;
inline constexpr std::uint32_t LLKHF_EXTENDED = 0x01;
inline constexpr std::uint32_t LLKHF_INJECTED = 0x10;
inline constexpr std::uint32_t LLKHF_ALTDOWN = 0x20;
inline constexpr std::uint32_t LLKHF_UP = 0x80;

// GetSystemMetrics.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXFULLSCREEN = 16;
inline constexpr int SM_CYFULLSCREEN = 17;
inline constexpr int SM_CXMAXIMIZED = 61;
inline constexpr int SM_CYMAXIMIZED = 62;

// SystemParametersInfo.
inline constexpr std::uint32_t SPI_GETWORKAREA = 0x0030;

// Clipboard formats.
inline constexpr std::uint32_t CF_TEXT = 1;
inline constexpr std::uint32_t CF_UNICODETEXT = 13;

// FlashWindowEx flags.
inline constexpr std::uint32_t FLASHW_STOP = 0;
inline constexpr std::uint32_t FLASHW_CAPTION = 1;
inline constexpr std::uint32_t FLASHW_TRAY = 2;
inline constexpr std::uint32_t FLASHW_ALL = 3;

// Message boxes: buttons, icons, default button, modality, results.
inline constexpr std::uint32_t MB_OK = 0x00000000;
inline constexpr std::uint32_t MB_OKCANCEL = 0x00000001;
inline constexpr std::uint32_t MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr std::uint32_t MB_YESNOCANCEL = 0x00000003;
inline constexpr std::uint32_t MB_YESNO = 0x00000004;
inline constexpr std::uint32_t MB_RETRYCANCEL = 0x00000005;
inline constexpr std::uint32_t MB_TYPEMASK = 0x0000000F;
inline constexpr std::uint32_t MB_ICONHAND = 0x00000010;
inline constexpr std::uint32_t MB_ICONERROR = MB_ICONHAND;
inline constexpr std::uint32_t MB_ICONSTOP = MB_ICONHAND;
inline constexpr std::uint32_t MB_ICONQUESTION = 0x00000020;
inline constexpr std::uint32_t MB_ICONEXCLAMATION = 0x00000030;
inline constexpr std::uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr std::uint32_t MB_ICONASTERISK = 0x00000040;
inline constexpr std::uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr std::uint32_t MB_ICONMASK = 0x000000F0;
inline constexpr std::uint32_t MB_DEFBUTTON1 = 0x00000000;
inline constexpr std::uint32_t MB_DEFBUTTON2 = 0x00000100;
inline constexpr std::uint32_t MB_DEFBUTTON3 = 0x00000200;
inline constexpr std::uint32_t MB_DEFMASK = 0x00000F00;
inline constexpr std::uint32_t MB_APPLMODAL = 0x00000000;
inline constexpr std::uint32_t MB_SYSTEMMODAL = 0x00001000;
inline constexpr std::uint32_t MB_TASKMODAL = 0x00002000;
inline constexpr std::uint32_t MB_SETFOREGROUND = 0x00010000;
inline constexpr std::uint32_t MB_TOPMOST = 0x00040000;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Screen geometry of the standard setting.
inline constexpr int DEFAULT_SCREEN_WIDTH = 1366;
inline constexpr int DEFAULT_SCREEN_HEIGHT = 768;
inline constexpr int TASKBAR_HEIGHT = 30;
inline constexpr int LOGICAL_DPI = 96;
inline constexpr int TWIPS_PER_INCH = 1440;

} // namespace qzn::desktop
