/*
 * Checks the shared engine memory. resetMemory and clearBuyerSlots put fields back to their start
 * values. The random reply draw covers every index of the list and gives the same sequence after
 * each reset until it is reseeded. Reseeding from the loop's clock changes the generator state.
 */
#include "kefujiqiren/engine/ModVarkf.h"
#include "platform/loop/VirtualLoop.h"

#include <gtest/gtest.h>

using namespace qzn::engine;

TEST(ModVarkf, ResetAndClearGiveTheStartValues) {
    resetMemory();
    memory().runState = 1;
    // Slot 100 and a nonzero buyerCount are set first, so the checks below show that clearing
    // reaches every slot and zeroes the count.
    memory().buyerSlots[100] = BuyerSlot{"tb_buyer", 4, 99, 1234, "亲"};
    memory().buyerCount = 101;
    clearBuyerSlots(5000);
    for (const BuyerSlot& slot : memory().buyerSlots) {
        EXPECT_EQ(slot.buyerName, "");
        EXPECT_EQ(slot.poorCount, 0);
        // limitTime takes the value passed to clearBuyerSlots, here 5000; the other fields get
        // fixed start values, and lastReply's start value is the text "0", not empty text.
        EXPECT_EQ(slot.limitTime, 5000);
        EXPECT_EQ(slot.chatWindow, 0u);
        EXPECT_EQ(slot.lastReply, "0");
    }
    EXPECT_EQ(memory().buyerCount, 0);
    resetMemory();
    EXPECT_EQ(memory().runState, 0);
    EXPECT_TRUE(memory().settings.sellerAccount.empty());
}

TEST(ModVarkf, RandomRepliesAreDrawnOverTheWholeListAndRepeatUntilReseeded) {
    resetMemory();
    // With an empty reply list the reply draw gives empty text and the index draw gives -1, so a
    // caller must check before indexing.
    EXPECT_EQ(drawRandomReply(), "");
    EXPECT_EQ(drawRandomIndex(0), -1);

    memory().randomReplies = kBuiltinRandomReplies;
    int seen[3] = {0, 0, 0};
    for (int k = 0; k < 3000; ++k) {
        int i = drawRandomIndex(3);
        ASSERT_GE(i, 0);
        ASSERT_LT(i, 3);
        ++seen[i];
    }
    // 3000 draws over 3 entries expect about 1000 each; a floor of 800 fails if any index, such as
    // 0, is skipped or favoured.
    for (int n : seen)
        EXPECT_GT(n, 800) << "every entry, the first included, is drawn about equally often";

    // Not seeded at start: a fresh run draws the same sequence.
    resetMemory();
    memory().randomReplies = kBuiltinRandomReplies;
    std::vector<std::string> first;
    for (int k = 0; k < 20; ++k)
        first.push_back(drawRandomReply());
    resetMemory();
    memory().randomReplies = kBuiltinRandomReplies;
    std::vector<std::string> again;
    for (int k = 0; k < 20; ++k)
        again.push_back(drawRandomReply());
    EXPECT_EQ(first, again);

    // Reseeding follows the clock.
    qzn::loop::VirtualLoop loop;
    // The scope installs the virtual loop, so runFor(1000) moves the clock that
    // reseedRandomFromClock reads, and the second seed differs from the first.
    qzn::loop::ScopedLoop scope(loop);
    reseedRandomFromClock();
    auto atStart = memory().random;
    loop.runFor(1000);
    reseedRandomFromClock();
    EXPECT_NE(memory().random, atStart);
}
