#include "desktoptools/lock/Module2.h"

#include "platform/desktop/Api.h"

namespace qzn::lock {

using namespace desktop;

namespace {

HookHandle g_hook = 0;

} // namespace

HookHandle hookHandle() {
    return g_hook;
}

LResult keyboardHookProc(int code, WParam wParam, LParam lParam) {
    if (code == HC_ACTION &&
        (wParam == WM_KEYDOWN || wParam == WM_KEYUP || wParam == WM_SYSKEYDOWN || wParam == WM_SYSKEYUP)) {
        const auto* key = reinterpret_cast<const KbdLlHookStruct*>(lParam);
        if (key && (key->vkCode == VK_LWIN || key->vkCode == VK_RWIN))
            return 1;
    }
    return callNextHookEx(g_hook, code, wParam, lParam);
}

void installKeyboardHook() {
    g_hook = setWindowsHookEx(WH_KEYBOARD_LL, keyboardHookProc);
}

void removeKeyboardHook() {
    if (g_hook != 0)
        unhookWindowsHookEx(g_hook);
    g_hook = 0;
}

} // namespace qzn::lock
