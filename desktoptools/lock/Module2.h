#pragma once
// The low-level keyboard hook of the lock: it swallows both Windows keys, which would open the
// start menu over the lock screen, and passes every other key event on.

#include "platform/desktop/Types.h"

namespace qzn::lock {

// The hook in force, 0 when none.
desktop::HookHandle hookHandle();

desktop::LResult keyboardHookProc(int code, desktop::WParam wParam, desktop::LParam lParam);
void installKeyboardHook();
void removeKeyboardHook();

} // namespace qzn::lock
