#include "shared/ModGetWin.h"

#include "platform/desktop/Api.h"
#include "shared/ModFun.h"

namespace qzn::shared {

namespace {
PaneSearch g_search;
} // namespace

const PaneSearch& paneSearch() {
    return g_search;
}

bool countIeServer(Hwnd hwnd) {
    if (!textEquals(getClassText(hwnd), "Internet Explorer_Server"))
        return false;
    ++g_search.ieServerCount;
    if (g_search.ieServerCount != g_search.ieTargetIndex)
        return false;
    g_search.ieServerCount = 0;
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
    g_search = PaneSearch{n, 0};
    Hwnd pane = 0;
    if (countIeServer(hwnd)) {
        pane = hwnd;
    } else {
        found = false;
        desktop::enumChildWindows(hwnd, [&pane](Hwnd child) { return enumIeServerProc(child, &pane); });
    }
    g_search = PaneSearch{};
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
