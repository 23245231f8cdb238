#include "ratingchecker/app/RatingLookup.h"

#include "platform/desktop/Api.h"
#include "platform/loop/Loop.h"
#include "platform/text/Chars.h"
#include "ratingchecker/app/ModRating.h"
#include "ratingchecker/app/PageFetch.h"
#include "ratingchecker/app/RatingList.h"

namespace qzn::rating {

namespace {

constexpr const char* kGivenLink = "给他人的评价";
constexpr const char* kFromSellersLink = "来自卖家的评价";
constexpr const char* kBanned = "该用户已被查封";
constexpr const char* kGivenTable = "J_tab_3_table";
constexpr const char* kFromSellersTable = "J_tab_2_table";

bool hasLink(RatingBrowser& web, const std::string& text) {
    const auto links = web.links();
    if (!links)
        return false;
    for (const auto& [linkText, href] : *links)
        if (text::trim(linkText) == text)
            return true;
    return false;
}

} // namespace

RatingLookup::RatingLookup(RatingBrowser& web, RatingList& list, View view, std::string startPage)
    : m_web(web), m_list(list), m_view(std::move(view)), m_startPage(std::move(startPage)) {
    const std::array<std::function<void()>, 4> ticks = {[this] { stage1(); }, [this] { stage2(); },
                                                        [this] { stage3(); }, [this] { stage4(); }};
    for (int i = 0; i < 4; ++i) {
        m_stages[i] = std::make_unique<loop::LoopTimer>("Timer" + std::to_string(i + 1), kStageTickMs);
        // A tick whose page access pumps messages is not entered again by its own timer.
        m_stages[i]->onTick = [this, i, tick = ticks[i]] {
            if (m_inStage[i])
                return;
            m_inStage[i] = true;
            tick();
            m_inStage[i] = false;
            if (m_active && !anyStageRunning()) {
                m_active = false;
                if (onFinished)
                    onFinished(m_buyer, m_warned);
            }
        };
    }
    m_tmrFlash.onTick = [this] { flashTick(); };
    m_web.setOnDocumentComplete([this] { onDocumentComplete(); });
    resetBrowser();
}

RatingLookup::~RatingLookup() {
    m_web.setOnDocumentComplete({});
}

void RatingLookup::setNotice(const std::string& text) {
    if (m_view.setNotice)
        m_view.setNotice(text);
}

void RatingLookup::resetBrowser() {
    m_lookupNavigating = false;
    m_web.navigate(m_startPage);
}

void RatingLookup::stopStages() {
    m_active = false;
    for (auto& t : m_stages)
        t->setEnabled(false);
}

bool RatingLookup::anyStageRunning() const {
    for (const auto& t : m_stages)
        if (t->enabled())
            return true;
    return false;
}

void RatingLookup::switchStage(int stage, bool on) {
    m_stages.at(stage - 1)->setEnabled(on);
}

bool RatingLookup::getPingJia(const std::string& toName, const std::string& fromName) {
    // The stages of an earlier lookup would go on reading the new buyer's page as theirs.
    stopStages();
    m_buyer = toName;
    m_warned = false;
    bool requested = false;
    getXinyongUrl(toName, fromName, &requested);
    return requested;
}

std::string RatingLookup::getXinyongUrl(const std::string& chatToName, const std::string& chatFromName,
                                        bool* requested) {
    const std::string card = memberCardUrl(chatToName, chatFromName);
    const std::optional<std::string> text =
        card.empty() ? std::nullopt : fetchPageText(card, m_view.setNotice);
    if (requested)
        *requested = text.has_value();
    if (!text || text->empty() || text->find("买家:") == std::string::npos)
        return {};
    const std::string address = ratingAddressFromCard(*text);
    // Only the marketplace's own pages are opened; any other address ends the lookup.
    if (address.empty() || !isMarketAddress(address))
        return {};
    setNotice("正在访问用户评价信息页面");
    m_lookupNavigating = true;
    m_active = true;
    m_web.navigate(address);
    m_startTime = loop::nowMs();
    return address;
}

void RatingLookup::onDocumentComplete() {
    if (m_lookupNavigating)
        switchStage(1, true);
}

void RatingLookup::checkStageTimeout(int stage) {
    if ((loop::nowMs() - m_startTime) / 1000 > kStageLimitSeconds)
        switchStage(stage, false);
}

bool RatingLookup::writeCounts(int group, const std::string& html, const std::string& tableText) {
    const std::int16_t bad = badCount(html, "rate-icon rate-bad");
    const std::int16_t neutral = badCount(html, "rate-icon rate-normal");
    const std::int16_t good = badCount(html, "rate-icon rate-ok");
    const std::int16_t total = getAllCount(tableText);
    m_list.setHeaderText(group, fillTemplate(m_list.headerText(group), std::to_string(bad), ""));
    clearGroup(m_list, group);
    const std::string who = group == 0 ? "近期给过他人(" : "近期卖家给过他(";
    m_list.addItem(group, who + std::to_string(bad) + ")个差评");
    m_list.addItem(group, who + std::to_string(neutral) + ")个中评");
    m_list.addItem(group, who + std::to_string(good) + ")个好评");
    m_list.addItem(group, (group == 0 ? "给过他人所有评价(" : "卖家给过他所有评价(") + std::to_string(total) +
                              ")条");
    m_list.redrawAll();
    setNotice("");
    return bad > 0 || neutral > 0;
}

void RatingLookup::stage1() {
    const auto body = m_web.bodyText();
    if (body && *body != "0" && *body != m_snapshot[0]) {
        loop::sleepNoPump(100);
        if (hasLink(m_web, kGivenLink)) {
            setNotice("正在转向他给卖家的评价.");
            m_web.clickLink(kGivenLink);
            switchStage(1, false);
            switchStage(2, true);
            m_startTime = loop::nowMs();
            m_snapshot[0] = m_web.bodyText().value_or("");
            setNotice("");
            return;
        }
        if (body->find(kBanned) != std::string::npos) {
            clearGroup(m_list, 0);
            m_list.addItem(0, "该用户已被查封!");
            m_list.redrawAll();
            switchStage(1, false);
            m_snapshot[0] = *body;
            return;
        }
    }
    checkStageTimeout(1);
}

void RatingLookup::stage2() {
    const auto body = m_web.bodyText();
    if (body && *body != "0") {
        const auto html = m_web.innerHTML(kGivenTable);
        if (html) {
            setNotice("正在检索给他人的评价.");
            if (*html == m_snapshot[1] && !html->empty()) {
                switchStage(2, false);
                setNotice("");
                return;
            }
            m_snapshot[1] = *html;
            if (!html->empty()) {
                const bool warning = writeCounts(0, *html, m_web.innerText(kGivenTable).value_or(""));
                switchStage(2, false);
                m_startTime = loop::nowMs();
                switchStage(3, true);
                if (warning)
                    warn();
                return;
            }
        }
    }
    checkStageTimeout(2);
}

void RatingLookup::stage3() {
    const auto body = m_web.bodyText();
    if (body && *body != "0") {
        if (*body == m_snapshot[2]) {
            switchStage(3, false);
            setNotice("");
            return;
        }
        m_snapshot[2] = *body;
        if (hasLink(m_web, kFromSellersLink)) {
            setNotice("正在转向卖家给他的评价.");
            m_web.clickLink(kFromSellersLink);
            switchStage(3, false);
            m_startTime = loop::nowMs();
            switchStage(4, true);
            return;
        }
        clearGroup(m_list, 1);
        m_list.addItem(1, "没找到卖家给他的评价");
        m_list.redrawAll();
        setNotice("没找到卖家给他的评价");
    }
    checkStageTimeout(3);
}

void RatingLookup::stage4() {
    loop::sleepNoPump(100);
    const auto body = m_web.bodyText();
    if (body && *body != "0") {
        const auto html = m_web.innerHTML(kFromSellersTable);
        if (html) {
            setNotice("正在检索卖家给他的评价.");
            if (*html == m_snapshot[3]) {
                switchStage(4, false);
                setNotice("");
                return;
            }
            m_snapshot[3] = *html;
            // The stage stays on: its next tick finds the same table and ends it.
            if (writeCounts(1, *html, m_web.innerText(kFromSellersTable).value_or("")))
                warn();
        }
    }
    checkStageTimeout(4);
}

void RatingLookup::warn() {
    m_warned = true;
    if (m_view.showToast)
        m_view.showToast(kWarningText);
    startFlash();
}

void RatingLookup::startFlash() {
    m_flashCount = 0;
    m_tmrFlash.setEnabled(true);
}

void RatingLookup::flashTick() {
    if (m_flashCount > 4) {
        m_tmrFlash.setEnabled(false);
        return;
    }
    desktop::flashWindow(desktop::getForegroundWindow(), true);
    ++m_flashCount;
}

} // namespace qzn::rating
