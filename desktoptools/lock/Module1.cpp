#include "desktoptools/lock/Module1.h"

#include "platform/desktop/Api.h"

namespace qzn::lock {

using namespace desktop;

bool minimizeWindowProc(Hwnd hwnd) {
    const auto style = static_cast<std::uint32_t>(getWindowLong(hwnd, GWL_STYLE));
    if ((style & WS_MINIMIZEBOX) && (style & WS_VISIBLE))
        showWindow(hwnd, SW_MINIMIZE);
    return true;
}

void minimizeOtherWindows() {
    enumWindows(minimizeWindowProc);
}

} // namespace qzn::lock
