#include "shared/ModGetWin.h"

#include "platform/desktop/Api.h"
#include "shared/ModFun.h"

namespace qzn::shared {

std::int32_t ieTargetIndex = 0;
std::int32_t ieServerCount = 0;

bool countIeServer(Hwnd hwnd) {
    if (!textEquals(getClassText(hwnd), "Internet Explorer_Server"))
        return false;
    ++ieServerCount;
    if (ieServerCount != ieTargetIndex)
        return false;
    ieServerCount = 0;
    return true;
}

bool enumIeServerProc(Hwnd hwnd, Hwnd* hit) {
    if (!countIeServer(hwnd))
        return true;
    *hit = hwnd;
    return false;
}

html::DocumentPtr findIeDocument(Hwnd hwnd, std::int32_t n, bool& found, Hwnd& paneHwnd) {
    if (hwnd == 0)
        return nullptr;
    ieTargetIndex = n;
    ieServerCount = 0;
    Hwnd pane = 0;
    if (countIeServer(hwnd)) {
        pane = hwnd;
    } else {
        found = false;
        desktop::enumChildWindows(hwnd, [&pane](Hwnd child) { return enumIeServerProc(child, &pane); });
    }
    ieTargetIndex = 0;
    if (pane == 0) {
        found = false;
        return nullptr;
    }
    found = true;
    paneHwnd = pane;
    return getIeDocument(pane);
}

html::DocumentPtr getIeDocument(Hwnd pane) {
    try {
        const auto message = desktop::registerWindowMessage("WM_HTML_GETOBJECT");
        desktop::LResult answer = 0;
        if (desktop::sendMessageTimeout(pane, message, 0, 0, desktop::SMTO_ABORTIFHUNG, 1000, &answer) == 0)
            return nullptr;
        if (answer == 0)
            return nullptr;
        const auto html = desktop::documentFromLresult(answer);
        if (!html)
            return nullptr;
        return html::Document::parseUtf8(*html);
    } catch (...) {
        return nullptr;
    }
}

} // namespace qzn::shared
