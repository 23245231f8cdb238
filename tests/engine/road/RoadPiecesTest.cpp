#include "FakeKfHost.h"
#include "kefujiqiren/engine/ModKfjqr.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "platform/loop/VirtualLoop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace qzn::engine {
namespace {

const std::string kSeller = "青禾宝小店";

struct TitleCase {
    std::string title;
    bool matches;
    std::string buyer;
};

TEST(MatchChatTitle, AcceptsOnlyTitlesWhoseFirstExactAccountIsTheirEnding) {
    const std::vector<TitleCase> cases = {
        {"tb_buyer - " + kSeller, true, "tb_buyer"},
        {"买家小王 - " + kSeller, true, "买家小王"},
        {"abc" + kSeller, true, ""},                   // the separator alone before it
        {"x" + kSeller + "y - " + kSeller, false, ""}, // the account inside the buyer's
        {kSeller + " - buyer", false, ""},             // starts with the account
        {kSeller, false, ""},                          // nothing before it
        {"ab" + kSeller, false, ""},                   // fewer than three characters before
        {"tb_buyer - " + kSeller + " ", false, ""},    // something after it
        {"tb_buyer - somebody", false, ""},            // another seller
    };
    for (const TitleCase& c : cases) {
        std::string buyer = "untouched";
        EXPECT_EQ(matchChatTitle(c.title, buyer, kSeller), c.matches) << c.title;
        EXPECT_EQ(buyer, c.matches ? c.buyer : "untouched") << c.title;
    }
}

TEST(MatchChatTitle, CaseOfTheAccountMatters) {
    std::string buyer;
    EXPECT_TRUE(matchChatTitle("tb_b - ShopA", buyer, "ShopA"));
    EXPECT_EQ(buyer, "tb_b");
    EXPECT_FALSE(matchChatTitle("tb_b - shopa", buyer, "ShopA"));
    // The first case-exact occurrence is the ending; the rest compares without case.
    EXPECT_FALSE(matchChatTitle("ShopA - ShopA", buyer, "ShopA"));
    EXPECT_FALSE(matchChatTitle("x - anything", buyer, ""));
}

class BuyerTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetMemory();
        clearBuyerSlots(0);
    }
    loop::VirtualLoop m_loop;
    loop::ScopedLoop m_scope{m_loop};
};

TEST_F(BuyerTableTest, RemembersEachBuyerOnceByExactAccount) {
    rememberBuyer("tb_a");
    rememberBuyer("tb_b");
    rememberBuyer("tb_a");
    rememberBuyer("TB_A");
    EXPECT_EQ(memory().buyerCount, 3);
    EXPECT_EQ(findBuyerSlot("tb_a"), 0);
    EXPECT_EQ(findBuyerSlot("tb_b"), 1);
    EXPECT_EQ(findBuyerSlot("TB_A"), 2);
    EXPECT_EQ(findBuyerSlot("tb_c"), -1);
}

TEST_F(BuyerTableTest, BuyersPastTheHundredAndFirstTakeOverTheLastSlotWithACleanStart) {
    for (int i = 0; i < 101; ++i)
        rememberBuyer("b" + std::to_string(i));
    EXPECT_EQ(memory().buyerCount, 100);
    EXPECT_EQ(findBuyerSlot("b100"), 100);
    BuyerSlot& last = memory().buyerSlots[100];
    last.poorCount = 5;
    last.chatWindow = 77;
    last.lastReply = "上次的回复";
    last.limitTime = 1;

    m_loop.runFor(1000);
    rememberBuyer("b101");
    EXPECT_EQ(memory().buyerCount, 100);
    EXPECT_EQ(findBuyerSlot("b100"), -1);
    EXPECT_EQ(findBuyerSlot("b101"), 100);
    EXPECT_EQ(last.buyerName, "b101");
    EXPECT_EQ(last.poorCount, 0);
    EXPECT_EQ(last.chatWindow, 0u);
    EXPECT_EQ(last.lastReply, BuyerSlot{}.lastReply);
    EXPECT_EQ(last.limitTime, m_loop.epochMs());
    EXPECT_EQ(findBuyerSlot("b0"), 0);
}

TEST(GoodbyeSignature, OnlyAWholeGoodbyeWordGetsTheSignature) {
    const std::string signature = "\r\n（本条消息由->青禾宝智能客服助手<-发送）";
    for (const char* word : {"88", "886", "再见", "拜拜"})
        EXPECT_EQ(goodbyeSignature(word), signature) << word;
    for (const char* other : {"", "8", "888", "再见了", "拜拜!", "8886", "|", "88|886"})
        EXPECT_EQ(goodbyeSignature(other), "") << other;
}

TEST_F(BuyerTableTest, ReplyHeaderEscapesChatTextAndCarriesDayMinuteSecond) {
    memory().settings.sellerAccount = "Shop<b>";
    m_loop.setLocalTime(2024, 3, 7, 15, 4, 9);
    buildReplyHeader(buildMessageLine("tb<x>&'\"", "你好<script>"));
    EXPECT_EQ(memory().replyHeader,
              "<font size=2 face='宋体' color=#737373>tb&lt;x&gt;&amp;&#39;&quot;：<br>  "
              "你好&lt;script&gt;</font><br>"
              "<font face='宋体' color=blue size=2>Shop<b>(7-4：9)</font><br>");

    // While a keyword test asks the knowledge base the header stays.
    memory().keywordTestActive = -1;
    buildReplyHeader(buildMessageLine("tb_other", "别的"));
    EXPECT_NE(memory().replyHeader.find("tb&lt;x&gt;"), std::string::npos);
}

class HeldTaskTest : public ::testing::Test {
protected:
    HeldTaskTest() { resetDeliveryState(); }
    ~HeldTaskTest() override { resetDeliveryState(); }
    loop::VirtualLoop m_loop;
    loop::ScopedLoop m_scope{m_loop};
    std::vector<int> m_ran;
};

TEST_F(HeldTaskTest, TasksHeldDuringADeliveryRunInArrivalOrderAfterIt) {
    {
        DeliveryScope delivery;
        for (int i = 1; i <= 3; ++i)
            runAfterDelivery([this, i] {
                m_ran.push_back(i);
                // One that arrives while the held ones run waits behind all held so far.
                if (i == 1)
                    runAfterDelivery([this] { m_ran.push_back(4); });
            });
        EXPECT_TRUE(m_ran.empty());
    }
    // The delivery has ended, but what was held first still runs first; the task that came
    // while the held ones ran comes last.
    runAfterDelivery([this] { m_ran.push_back(5); });
    EXPECT_TRUE(m_ran.empty());
    EXPECT_TRUE(deliveryBusy());
    m_loop.runPending();
    EXPECT_EQ(m_ran, (std::vector<int>{1, 2, 3, 5, 4}));
    EXPECT_FALSE(deliveryBusy());
}

TEST_F(HeldTaskTest, AHeldTaskThatThrowsStopsNeitherTheOthersNorLaterDeliveries) {
    {
        DeliveryScope delivery;
        runAfterDelivery([] { throw std::runtime_error("a failing notice"); });
        runAfterDelivery([this] { m_ran.push_back(1); });
    }
    m_loop.runPending();
    EXPECT_EQ(m_ran, std::vector<int>{1});
    EXPECT_FALSE(deliveryBusy());

    // The next task runs at once, and a later delivery's held tasks run after it.
    runAfterDelivery([this] { m_ran.push_back(2); });
    {
        DeliveryScope delivery;
        runAfterDelivery([] { throw 7; });
        runAfterDelivery([this] { m_ran.push_back(3); });
    }
    m_loop.runPending();
    EXPECT_EQ(m_ran, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(deliveryBusy());
}

TEST(RemoveBlanks, RemovesOnlyTheAsciiBlank) {
    EXPECT_EQ(removeBlanks(" a b\u3000c\r\n d "), "ab\u3000c\r\nd");
    EXPECT_EQ(removeBlanks("   "), "");
}

} // namespace
} // namespace qzn::engine
