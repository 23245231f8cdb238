#pragma once
// The main window's replacement window procedure: it hands the shell hook's notices to the
// robot while the main window is visible and every message on to the saved procedure.

#include "platform/desktop/Types.h"

namespace qzn::engine {

// Notice 1 (a window was created) goes to onChatWindowCreated, notice 4 (a window was
// activated) to onChatWindowActivated; a notice that arrives during a delivery is held until the
// delivery has finished. Returns what the saved procedure returns.
desktop::LResult kfWndProc(desktop::Hwnd hwnd, desktop::Msg msg, desktop::WParam wParam,
                           desktop::LParam lParam);

// kfWndProc as a window procedure value, for installShellHook.
desktop::WndProc makeKfWndProc();

} // namespace qzn::engine
