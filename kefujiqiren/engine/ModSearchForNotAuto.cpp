#include "kefujiqiren/engine/ModSearchForNotAuto.h"

#include "platform/desktop/Api.h"
#include "platform/loop/Loop.h"
#include "platform/text/Chars.h"
#include "shared/ModChatWin.h"
#include "shared/ModFun.h"
#include "shared/ModGetWin.h"

#include <algorithm>

namespace qzn::engine {

namespace {

// A document "without elements": nothing inside its body yet (an empty or loading pane).
bool isEmptyDocument(const html::DocumentPtr& doc) {
    if (!doc)
        return true;
    const html::Element body = doc->body();
    return body.isNull() || body.children().empty();
}

std::string withoutBreaksAndBlanks(std::string text) {
    std::erase_if(text, [](char c) { return c == '\n' || c == '\r' || c == ' '; });
    return text;
}

} // namespace

std::string getLastBuyerMessage(Hwnd hwnd, const std::string& buyer) {
    html::DocumentPtr doc;
    int emptyTries = 0;
    int noPane = 0;
    for (;;) {
        loop::doEvents();
        bool found = false;
        Hwnd pane = 0;
        doc = shared::findIeDocument(hwnd, 1, found, pane);
        if (!found) {
            if (!desktop::isWindow(hwnd) || ++noPane > kNoPaneRetries)
                return {};
            shared::waitSeconds(1);
            continue;
        }
        if (isEmptyDocument(doc)) {
            if (++emptyTries >= kEmptyDocumentTries)
                return {};
            loop::doEvents();
            loop::sleepNoPump(200);
            continue;
        }
        break;
    }

    const std::string sendId = "cntaobao" + buyer;
    std::string text;
    for (const html::Element& el : doc->all()) {
        if (text::lcase(el.tagName()) != "div")
            continue;
        const auto id = el.attribute("SendID");
        if (id && *id == sendId)
            text = el.innerText();
    }
    return withoutBreaksAndBlanks(std::move(text));
}

void onChatWindowActivated(Hwnd hwnd) {
    if (hwnd == shared::curChatHwnd)
        return;
    const Hwnd w = shared::findChatWindow(hwnd);
    if (w == 0)
        return;
    RobotMemory& mem = memory();
    for (int c = 0;; ++c) {
        loop::doEvents();
        bool found = false;
        Hwnd pane = 0;
        std::string buyer, own;
        int limit = 3;
        try {
            shared::findIeDocument(w, 2, found, pane);
            if (found) {
                if (!shared::readChatNames(pane, buyer, own)) {
                    limit = 30;
                } else {
                    buyer = text::trim(buyer);
                    own = text::trim(own);
                    if (!buyer.empty() && !own.empty()) {
                        mem.curOwnName = own;
                        mem.curBuyerName = buyer;
                        mem.attachedChatHwnd = hwnd;
                        return;
                    }
                }
            }
        } catch (...) {
            limit = 3; // read as a missing pane
        }
        if (c >= limit)
            return;
        shared::waitSeconds(1);
    }
}

} // namespace qzn::engine
