#pragma once
// Minimising the other windows while locked.

#include "platform/desktop/Types.h"

namespace qzn::lock {

// The enumeration's callback: minimises a top-level window that is visible and has a minimise
// box; always goes on.
bool minimizeWindowProc(desktop::Hwnd hwnd);
// Every top-level window through minimizeWindowProc.
void minimizeOtherWindows();

} // namespace qzn::lock
