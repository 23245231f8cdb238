#pragma once
// What the forms layer shows on the desktop for programs that drive the suite from outside
// (qzn-desktopctl, the demo): the windows of message boxes and the menu items of forms.

namespace qzn::desktop {

// The class of a message box's window while it is up: a "Static" child holds its text, a
// "Button" child each button (its id IDOK, IDYES ...), in order; BM_CLICK presses one.
inline constexpr const char* MESSAGE_BOX_CLASS = "#32770";

// A registered message a form answers with its menu items, a document of lines
// "<id>\t<name>\t<caption path>\t<enabled 1/0>" (lresultFromDocument); WM_COMMAND with the id
// (lParam 0) runs one.
inline constexpr const char* MENU_ITEMS_MESSAGE = "QznMenuItems";

} // namespace qzn::desktop
