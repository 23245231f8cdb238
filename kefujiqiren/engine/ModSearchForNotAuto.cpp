#include "kefujiqiren/engine/ModSearchForNotAuto.h"

#include "kefujiqiren/engine/KfHost.h"
#include "kefujiqiren/engine/KnowledgeMatch.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "platform/desktop/Api.h"
#include "platform/html/Page.h"
#include "platform/loop/Loop.h"
#include "platform/text/Chars.h"
#include "platform/text/Html.h"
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

namespace {

std::string accountsText() {
    const RobotMemory& mem = memory();
    return "【<font color=blue>" + text::htmlEscape(mem.curBuyerName) + "</font>】对卖家【" +
           text::htmlEscape(mem.curOwnName) + "】";
}

std::string entryRows(const std::vector<KnowledgeHit>& hits) {
    std::string html;
    int k = 0;
    for (const KnowledgeHit& hit : hits) {
        ++k;
        const std::string id = std::to_string(hit.id);
        const std::string num = std::to_string(k);
        const std::string answer = text::trim(*hit.answer);
        const std::string shown = text::htmlEscape(answer);
        html += "<tr><td width=\"100%\"  ><font color=red>" + num + ".</font>";
        html += "<font id='fntPCID" + id + "'  title='" + shown + "　' ";
        html += "onclick=\" try{copyTxt('txtPCID" + id;
        html += "');showTooltip(" + num;
        html += "); }catch(e){}\"> ";
        html += text::htmlEscape(shared::shortenText(answer, kSuggestionShortChars)) + "</font> ";
        html += "<textarea cols=31 size=20 rows=7   id='txtPCID" + id + "'  style='display:none' > " + shown +
                "</textarea>";
        html += "</td></tr>";
    }
    return html;
}

} // namespace

std::string suggestionCountRow(std::size_t count) {
    return "<tr><td width=\"100%\" >  <font  color='#424D58'  id='fntPCCount'> 从知识库中共匹配到(<font "
           "color=red>" +
           std::to_string(count) + "</font>)条答案</font></td> </tr> ";
}

std::string searchKnowledgeHtml(const std::string& message) {
    try {
        if (safeText(message).empty())
            return suggestionCountRow(0);
        const std::vector<std::string> keyChars = searchKeyChars(message);
        std::string key;
        for (const auto& c : keyChars)
            key += c;
        const std::string shownKey = text::htmlEscape(shared::shortenText(key, kSuggestionKeyChars));
        const int n = static_cast<int>(keyChars.size());
        const bool approvedOnly = memory().settings.approvedOnly == 1;
        for (int pass = 1; pass <= 2; ++pass) {
            for (int i = 1; i <= n; ++i) {
                const auto hits = askKnowledge(keyChars, pass, i, approvedOnly, kMaxSuggestions);
                if (!hits)
                    return suggestionCountRow(0);
                if (hits->empty())
                    continue;
                for (const KnowledgeHit& hit : *hits)
                    if (!hit.answer)
                        return suggestionCountRow(0);
                if (pass == 1)
                    return "<tr><td width=\"100%\" > " + accountsText() + "</td></tr>" +
                           "<tr><td width=\"100%\" > [<font color=red  title='" + text::htmlEscape(key) +
                           "'>" + shownKey + "</font>]</td></tr>" + suggestionCountRow(hits->size()) +
                           entryRows(*hits);
                if (text::trim(*hits->front().answer).empty())
                    continue;
                return accountsText() + "<tr><td width=\"100%\" > [<font color=red>" + shownKey +
                       "</font>]</td></tr>" + suggestionCountRow(hits->size()) + entryRows(*hits);
            }
        }
        return {};
    } catch (...) {
        return suggestionCountRow(0);
    }
}

std::string searchForNotAuto(const std::string& message) {
    if (message.empty())
        return {};
    try {
        return searchKnowledgeHtml(message);
    } catch (...) {
        return std::string(kSuggestionErrorRow);
    }
}

void showMatchTable(const std::string& rows) {
    try {
        loop::doEvents();
        KfHost* host = kfHost();
        html::Page* page = host ? host->phrasePage() : nullptr;
        if (!page)
            return;
        page->setInnerHTML("showPC",
                           "<table width='900px'      style='border:none;  background:#fefefe;' >  " + rows +
                               "</table>");
    } catch (...) {
        // The page not ready: the table is not written.
    }
}

} // namespace qzn::engine
