#include "kefujiqiren/engine/ModkfFUN2.h"

#include "platform/desktop/Api.h"
#include "shared/ModFun.h"

namespace qzn::engine {

void activateWindow(Hwnd hwnd) {
    shared::windowCommand(hwnd, shared::WindowCode::ShowNormal);
    desktop::setForegroundWindow(hwnd);
    desktop::setActiveWindow(hwnd);
}

bool hasKeyboard(Hwnd hwnd) {
    if (hwnd == 0 || !desktop::isWindow(hwnd))
        return false;
    if (desktop::getForegroundWindow() != hwnd)
        return false;
    const Hwnd focus = desktop::getFocus();
    return focus != 0 && desktop::getAncestor(focus, desktop::GA_ROOT) == hwnd;
}

} // namespace qzn::engine
