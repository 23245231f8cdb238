#include "kefujiqiren/engine/ModVarkf.h"

#include "platform/loop/Loop.h"

namespace qzn::engine {

RobotMemory& memory() {
    static RobotMemory mem;
    return mem;
}

void resetMemory() {
    memory() = RobotMemory{};
}

void clearBuyerSlots(std::int64_t nowEpochMs) {
    RobotMemory& mem = memory();
    for (BuyerSlot& slot : mem.buyerSlots) {
        slot = BuyerSlot{};
        slot.limitTime = nowEpochMs;
    }
    mem.buyerCount = 0;
}

namespace {
std::function<void(std::int16_t)>& runStateListener() {
    static std::function<void(std::int16_t)> listener;
    return listener;
}
} // namespace

void setRunState(std::int16_t state) {
    memory().runState = state;
    if (auto& listener = runStateListener())
        listener(state);
}

void setRunStateListener(std::function<void(std::int16_t)> listener) {
    runStateListener() = std::move(listener);
}

void reseedRandomFromClock() {
    auto ms = static_cast<std::uint64_t>(qzn::loop::current().epochMs());
    std::seed_seq seq{static_cast<std::uint32_t>(ms), static_cast<std::uint32_t>(ms >> 32)};
    memory().random.seed(seq);
}

int drawRandomIndex(int count) {
    if (count <= 0)
        return -1;
    std::uniform_int_distribution<int> pick(0, count - 1);
    return pick(memory().random);
}

std::string drawRandomReply() {
    const auto& list = memory().randomReplies;
    int i = drawRandomIndex(static_cast<int>(list.size()));
    return i < 0 ? std::string() : list[static_cast<std::size_t>(i)];
}

} // namespace qzn::engine
