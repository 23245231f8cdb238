#include "shared/ModHook.h"

#include "platform/desktop/Api.h"

namespace qzn::shared {

Msg shellHookMessage = 0;
WndProc savedWndProc;

namespace {

// The window that carries the program's procedure now, and that procedure.
Hwnd g_hookedHwnd = 0;
WndProc g_programProc;

} // namespace

void installShellHook(Hwnd hwnd, WndProc programProc) {
    if (g_hookedHwnd != 0 && g_hookedHwnd != hwnd)
        restoreWndProc(g_hookedHwnd);
    shellHookMessage = desktop::registerWindowMessage("SHELLHOOK");
    desktop::registerShellHookWindow(hwnd);
    if (g_hookedHwnd == hwnd && desktop::getWindowProc(hwnd) == g_programProc) {
        // Already subclassed: swap the program's procedure only, so the saved one stays the
        // window's own and never becomes the program's.
        desktop::setWindowProc(hwnd, programProc);
    } else {
        WndProc previous = desktop::setWindowProc(hwnd, programProc);
        if (!previous)
            return; // no window of ours
        savedWndProc = std::move(previous);
    }
    g_hookedHwnd = hwnd;
    g_programProc = std::move(programProc);
}

void restoreWndProc(Hwnd hwnd) {
    if (hwnd == 0 || hwnd != g_hookedHwnd)
        return;
    desktop::setWindowProc(hwnd, savedWndProc);
    g_hookedHwnd = 0;
    g_programProc.reset();
}

bool isShellNotice(Msg msg) {
    return msg != desktop::WM_SETTEXT && shellHookMessage != 0 && msg == shellHookMessage;
}

LResult callSavedWndProc(Hwnd hwnd, Msg msg, WParam wParam, LParam lParam) {
    if (!savedWndProc)
        return desktop::defWindowProc(hwnd, msg, wParam, lParam);
    return desktop::callWindowProc(savedWndProc, hwnd, msg, wParam, lParam);
}

} // namespace qzn::shared
