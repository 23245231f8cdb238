#include "kefujiqiren/engine/ModFollowUp.h"

#include "kefujiqiren/engine/ModKfjqr.h"
#include "kefujiqiren/engine/ModSearchForNotAuto.h"
#include "kefujiqiren/engine/ModkfFUN2.h"
#include "platform/desktop/Api.h"
#include "platform/loop/Loop.h"
#include "platform/text/Chars.h"
#include "shared/ModChatWin.h"
#include "shared/ModFun.h"

#include <cstdint>
#include <optional>

namespace qzn::engine {

namespace {

// Delivers text into the buyer's window; true when the keys reached it. A follow-up that did not
// reach the window leaves the buyer's slot as it was, so a later tick says the same again.
bool followUp(Hwnd w, const std::string& buyer, const std::string& text) {
    DeliveryScope delivery;
    const std::int16_t before = findBuyerSlot(buyer);
    const BuyerSlot kept = before >= 0 ? memory().buyerSlots[static_cast<std::size_t>(before)] : BuyerSlot{};
    activateWindow(w);
    loop::sleepNoPump(300);
    const Delivery done = sendReply(std::to_string(w), buyer, text);
    loop::sleepNoPump(300);
    if (done != Delivery::Sent) {
        const std::int16_t index = findBuyerSlot(buyer);
        if (index >= 0 && index == before) {
            BuyerSlot& slot = memory().buyerSlots[static_cast<std::size_t>(index)];
            slot.lastReply = kept.lastReply;
            slot.chatWindow = kept.chatWindow;
        }
        return false;
    }
    if (desktop::isWindow(w))
        shared::windowCommand(w, shared::WindowCode::Close);
    return true;
}

// regreetMinutes × 60 as the 16-bit product; nullopt when it does not fit.
std::optional<std::int16_t> regreetSeconds(std::int16_t minutes) {
    const int product = minutes * 60;
    if (product > INT16_MAX || product < INT16_MIN)
        return std::nullopt;
    return static_cast<std::int16_t>(product);
}

} // namespace

void timer2Tick() {
    RobotMemory& mem = memory();
    const int last = std::min<int>(mem.buyerCount, kBuyerSlots - 1);
    for (int i = 0; i <= last; ++i) {
        BuyerSlot& slot = mem.buyerSlots[static_cast<std::size_t>(i)];
        const Hwnd w = slot.chatWindow;
        if (w == 0 || !desktop::isWindow(w))
            continue;
        if (slot.poorCount <= mem.settings.poorLimit) {
            const std::string buyer = slot.buyerName;
            if (followUp(w, buyer, std::string(kResendPrefix) + text::trim(slot.lastReply))) {
                const std::int16_t index = findBuyerSlot(buyer);
                if (index >= 0)
                    mem.buyerSlots[static_cast<std::size_t>(index)].chatWindow = 0;
            }
            return;
        }
        const auto threshold = regreetSeconds(mem.settings.regreetMinutes);
        if (!threshold)
            return; // the product does not fit: the tick ends here
        const std::int64_t seconds = (loop::current().epochMs() - slot.limitTime) / 1000;
        if (seconds > *threshold) {
            const std::string buyer = slot.buyerName;
            if (followUp(w, buyer, std::string(kRegreetText))) {
                const std::int16_t index = findBuyerSlot(buyer);
                if (index >= 0)
                    mem.buyerSlots[static_cast<std::size_t>(index)].poorCount = 0;
            }
            return;
        }
    }
}

void timerWebSearchTick(SuggestionSource& last) {
    RobotMemory& mem = memory();
    if (mem.attachedChatHwnd == 0 || shared::isWindowHidden(mem.attachedChatHwnd) || mem.runState == 1)
        return;
    SuggestionSource now{shared::curChatHwnd, mem.curBuyerName, {}};
    now.message = getLastBuyerMessage(now.chat, now.buyer);
    if (now == last)
        return;
    last = now;
    const std::string rows = searchForNotAuto(now.message);
    loop::doEvents();
    loop::sleepNoPump(100);
    showMatchTable(rows);
}

} // namespace qzn::engine
