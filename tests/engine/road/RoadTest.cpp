#include "FakeKfHost.h"
#include "RoadFixture.h"
#include "kefujiqiren/engine/Modhookkf.h"
#include "platform/text/DateTime.h"
#include "shared/ModHook.h"

namespace qzn::engine {
namespace {

using imsim::ImClient;
using imsim::ImClientOptions;

class RoadTest : public ::testing::Test {
protected:
    RoadTest() {
        m_main = m_td.addWindow(m_td.self(), "ThunderRT6FormDC", "青禾宝智能客服助手");
        m_host.m_hwnd = m_main;
        setKfHost(&m_host);
        shared::installShellHook(m_main, makeKfWndProc());
    }
    ~RoadTest() override {
        shared::restoreWndProc(m_main);
        setKfHost(nullptr);
    }

    void SetUp() override { ASSERT_TRUE(m_world.ready()); }

    // The buyer writes in a new chat window; the robot has 15 seconds to answer.
    dt::Hwnd say(const std::string& buyer, const std::string& text, ImClient* client = nullptr) {
        dt::Hwnd w = (client ? *client : m_client).buyerSays(buyer, text);
        m_td.loop().runFor(15000);
        return w;
    }

    dt::TestDesktop m_td;
    RoadWorld m_world;
    ImClient m_client;
    FakeKfHost m_host;
    dt::Hwnd m_main = 0;
};

TEST_F(RoadTest, MatchedAnswerIsSentAndTheWindowClosedOnTime) {
    m_world.addKnowledge("发货", "什么时候发货", "亲，48小时内 发货哦");
    dt::Hwnd w = say("tb_a", "什么时候发货");

    using E = imsim::TranscriptEvent;
    const std::string reply = "亲，48小时内发货哦";
    EXPECT_EQ(m_client.transcript().events(), (std::vector<E>{{0, "open", "tb_a", w, ""},
                                                              {0, "buyer", "tb_a", w, "什么时候发货"},
                                                              {1500, "paste", "tb_a", w, reply},
                                                              {2000, "send", "tb_a", w, reply},
                                                              {3500, "close", "tb_a", w, ""}}));

    const RobotMemory& mem = memory();
    const BuyerSlot& slot = mem.buyerSlots[0];
    EXPECT_EQ(slot.buyerName, "tb_a");
    EXPECT_EQ(slot.lastReply, reply);
    EXPECT_EQ(slot.chatWindow, w);
    EXPECT_EQ(slot.poorCount, 0);
    EXPECT_EQ(m_host.m_temp, "什么时候发货");
    EXPECT_EQ(m_host.m_history, mem.replyHeader + reply + "\r\n");
    ASSERT_EQ(m_host.m_html.size(), 1u);
    EXPECT_EQ(m_host.m_html[0],
              mem.replyHeader + "<font  face='宋体' color=red size=2>" + reply + "</font><br>");
    EXPECT_NE(mem.replyHeader.find("tb_a：<br>  什么时候发货"), std::string::npos);
    // Timer2 goes off for the road and on again with the reply.
    EXPECT_EQ(m_host.m_timer2Changes, (std::vector<std::pair<std::int64_t, bool>>{{0, false}, {3500, true}}));
    dt::openClipboard(0);
    EXPECT_FALSE(dt::getClipboardText().has_value());
    dt::closeClipboard();
    EXPECT_EQ(m_td.chords(), (std::vector<std::string>{"Ctrl+V", "Alt+S"}));
}

TEST_F(RoadTest, FixedRepliesMissesGoodbyesAndBlankAnswers) {
    m_world.addKnowledge("空白", "", "   ");
    struct Case {
        std::string message, sent;
    };
    const std::string signature = "\r\n（本条消息由->青禾宝智能客服助手<-发送）";
    const std::vector<Case> cases = {
        {"对方向您发送了一个振屏", "汗的嘞，我恐振的哟~~~/:%?"},
        {"[点此播放]传情动漫", "/:069是不是给我发了个动漫？我这里播不了的呢。~~~"},
        {"随便问问xyz", "/:>_<" + kRandom},
        {" 再见 ", "/:>_<" + kRandom + signature},
        {"再见了", "/:>_<" + kRandom},
        {"空白", "/:810"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        memory().settings.poorLimit = 100;
        const std::string buyer = "tb_" + std::to_string(i);
        dt::Hwnd w = say(buyer, cases[i].message);
        EXPECT_EQ(sentTexts(m_client, w), std::vector<std::string>{cases[i].sent}) << cases[i].message;
        EXPECT_FALSE(m_client.isOpen(w)) << cases[i].message;
    }
    // Only the misses count as poor matches.
    EXPECT_EQ(memory().buyerSlots[0].poorCount, 0);
    EXPECT_EQ(memory().buyerSlots[2].poorCount, 1);
    EXPECT_EQ(memory().buyerSlots[5].poorCount, 0);
}

TEST_F(RoadTest, PoorMatchLimitOfThree) {
    m_world.addKnowledge("价格", "", "亲，价格以页面为准");
    std::vector<dt::Hwnd> windows;
    for (int i = 0; i < 5; ++i) {
        windows.push_back(say("tb_a", "不懂" + std::to_string(i)));
        // The seller closes a window the robot left open.
        if (m_client.isOpen(windows.back()))
            dt::sendMessage(windows.back(), dt::WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(sentTexts(m_client),
              (std::vector<std::string>{"/:>_<" + kRandom, "/:>_<" + kRandom, kPoorReply}));
    EXPECT_TRUE(eventsOf(m_client, "send", windows[3]).empty());
    EXPECT_TRUE(eventsOf(m_client, "paste", windows[4]).empty());

    const BuyerSlot& slot = memory().buyerSlots[0];
    EXPECT_EQ(slot.poorCount, 5);
    EXPECT_EQ(slot.chatWindow, windows[3]); // the window of the limit event
    EXPECT_EQ(m_host.m_fail, "对->tb_a 在[" +
                                 text::generalDateTime(loop::localTimeFromEpochMs(slot.limitTime)) +
                                 "]达到错误上线\r\n");
    EXPECT_GT(slot.limitTime, memory().buyerSlots[1].limitTime); // set at the fourth message
    EXPECT_TRUE(m_host.m_timer2);
}

TEST_F(RoadTest, PoorMatchLimitOfZero) {
    memory().settings.poorLimit = 0;
    m_world.addKnowledge("价格", "", "亲，价格以页面为准");
    dt::Hwnd missed = say("tb_miss", "不懂");
    dt::Hwnd matched = say("tb_match", "价格");

    EXPECT_TRUE(eventsOf(m_client, "paste", missed).empty());
    EXPECT_TRUE(m_client.isOpen(missed));
    EXPECT_NE(m_host.m_fail.find("对->tb_miss 在["), std::string::npos);
    EXPECT_EQ(m_host.m_fail.find("tb_match"), std::string::npos);
    EXPECT_EQ(sentTexts(m_client, matched), std::vector<std::string>{kPoorReply});
}

TEST_F(RoadTest, PoorMatchCountStopsAtItsSixteenBitTop) {
    struct Case {
        std::int16_t limit;
        std::vector<std::string> sent;
    };
    // A count that cannot be raised further stays where it is: over the limit the buyer stays
    // silenced, at the limit the poor-match reply goes out.
    const std::vector<Case> cases = {{3, {}}, {32767, {kPoorReply}}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string buyer = "tb_top" + std::to_string(i);
        memory().settings.poorLimit = cases[i].limit;
        rememberBuyer(buyer);
        memory().buyerSlots[findBuyerSlot(buyer)].poorCount = 32767;
        dt::Hwnd w = say(buyer, "不懂");
        EXPECT_EQ(sentTexts(m_client, w), cases[i].sent) << cases[i].limit;
        EXPECT_EQ(memory().buyerSlots[findBuyerSlot(buyer)].poorCount, 32767) << cases[i].limit;
    }
    EXPECT_TRUE(m_host.m_fail.empty());
}

TEST_F(RoadTest, AnErrorInTheRoadSendsTheErrorReplyWithoutActivatingTheWindowFirst) {
    m_world.addKnowledge("发货", "", "今天发货");
    struct Case {
        std::string name;
        bool slotGoes;
        std::string sent;
        bool activated;
    };
    // The buyer's slot is cleared while the road reads the message: a buyer without a slot.
    const std::vector<Case> cases = {{"the slot stays", false, "今天发货", true},
                                     {"the slot goes", true, "/:802", false}};
    for (const Case& c : cases) {
        m_host.m_onTempText = [&c] {
            if (c.slotGoes)
                clearBuyerSlots(loop::current().epochMs());
        };
        dt::Hwnd w = m_client.buyerSays("tb_" + c.name, "发货");
        // Maximised and in front: activating the window would show it normally again.
        dt::showWindow(w, dt::SW_SHOWMAXIMIZED);
        m_td.clearRecords();
        m_td.loop().runFor(15000);
        EXPECT_EQ(sentTexts(m_client, w), std::vector<std::string>{c.sent}) << c.name;
        EXPECT_EQ(!m_td.messagesTo(w, dt::WM_SIZE).empty(), c.activated) << c.name;
        EXPECT_EQ(m_td.chords(), (std::vector<std::string>{"Ctrl+V", "Alt+S"})) << c.name;
    }
    m_host.m_onTempText = nullptr;
}

TEST_F(RoadTest, WindowsTheRobotMustNotAnswer) {
    struct Case {
        std::string name;
        std::string clientSeller;
        std::string buyer;
        std::function<void()> setUp;
    };
    const std::vector<Case> cases = {
        {"another seller's window", "别人的店", "tb_a", [] {}},
        {"seller account inside the buyer's", kSeller, "x" + kSeller + "y", [] {}},
        {"the account in another case", "shopa", "tb_a", [] { memory().settings.sellerAccount = "ShopA"; }},
        {"robot stopped", kSeller, "tb_a", [] { memory().runState = 0; }},
        {"semi-automatic mode", kSeller, "tb_a", [] { memory().workMode = 1; }},
        {"main window hidden", kSeller, "tb_a", [this] { m_host.m_visible = false; }},
    };
    for (const Case& c : cases) {
        memory().settings.sellerAccount = kSeller;
        memory().runState = 1;
        memory().workMode = 2;
        m_host.m_visible = true;
        c.setUp();
        ImClientOptions options;
        options.seller = c.clientSeller;
        ImClient client(options);
        dt::Hwnd w = say(c.buyer, "在吗", &client);
        EXPECT_TRUE(eventsOf(client, "paste").empty()) << c.name;
        EXPECT_TRUE(client.isOpen(w)) << c.name;
        EXPECT_EQ(memory().buyerCount, 0) << c.name;
    }
    EXPECT_TRUE(m_td.chords().empty());
    EXPECT_TRUE(m_host.m_history.empty());
}

TEST_F(RoadTest, TwoBuyersAtOnceGetTheirOwnRepliesOneDeliveryAfterTheOther) {
    m_world.addKnowledge("发货", "", "今天发货");
    m_world.addKnowledge("退货", "", "七天无理由退货");
    dt::Hwnd a = m_client.buyerSays("tb_a", "发货");
    dt::Hwnd b = m_client.buyerSays("tb_b", "退货");
    m_td.loop().runFor(30000);

    EXPECT_EQ(sentTexts(m_client, a), std::vector<std::string>{"今天发货"});
    EXPECT_EQ(sentTexts(m_client, b), std::vector<std::string>{"七天无理由退货"});
    EXPECT_FALSE(m_client.isOpen(a));
    EXPECT_FALSE(m_client.isOpen(b));
    // Each delivery runs paste, send, close before the next begins.
    std::vector<std::string> order;
    for (const auto& e : m_client.transcript().events())
        if (e.event == "paste" || e.event == "send" || e.event == "close")
            order.push_back(e.event + (e.window == a ? "A" : "B"));
    ASSERT_EQ(order.size(), 6u);
    for (std::size_t i = 0; i < 6; i += 3) {
        EXPECT_EQ(order[i].substr(0, 5), "paste");
        EXPECT_EQ(order[i + 1], "send" + order[i].substr(5));
        EXPECT_EQ(order[i + 2], "close" + order[i].substr(5));
    }
    EXPECT_EQ(memory().buyerSlots[findBuyerSlot("tb_a")].lastReply, "今天发货");
    EXPECT_EQ(memory().buyerSlots[findBuyerSlot("tb_b")].lastReply, "七天无理由退货");
}

TEST_F(RoadTest, ABuyerWritingDuringADeliveryWaitsUntilItHasFinished) {
    m_world.addKnowledge("发货", "", "今天发货");
    m_world.addKnowledge("退货", "", "七天无理由退货");
    dt::Hwnd b = 0;
    // tb_b's window opens between tb_a's paste and send keys, in front of tb_a's.
    m_td.loop().startTimer(
        1500, [&] { b = m_client.buyerSays("tb_b", "退货"); }, true);
    dt::Hwnd a = say("tb_a", "发货");
    m_td.loop().runFor(15000);

    std::vector<std::string> order;
    for (const auto& e : m_client.transcript().events())
        if (e.event == "paste" || e.event == "send" || e.event == "close")
            order.push_back(e.event + (e.window == a ? "A" : e.window == b ? "B" : "?"));
    // tb_a's delivery brings its window forward again and finishes; tb_b's road waits for it.
    EXPECT_EQ(order, (std::vector<std::string>{"pasteA", "sendA", "closeA", "pasteB", "sendB", "closeB"}));
    EXPECT_EQ(sentTexts(m_client, a), std::vector<std::string>{"今天发货"});
    EXPECT_EQ(sentTexts(m_client, b), std::vector<std::string>{"七天无理由退货"});
    EXPECT_EQ(m_host.m_history.find("【未发送】"), std::string::npos);
    EXPECT_EQ(m_td.chords(), (std::vector<std::string>{"Ctrl+V", "Alt+S", "Ctrl+V", "Alt+S"}));
}

// What waits in a loop of its own (a modal box) is asked for at moments of two overlapping roads:
// it runs once both have delivered and closed their windows, in the order asked, never inside them.
TEST_F(RoadTest, WhatWaitsForTheRobotToBeIdleRunsOnlyAfterEveryRoadUnderWay) {
    m_world.addKnowledge("发货", "", "今天发货");
    m_world.addKnowledge("退货", "", "七天无理由退货");
    std::vector<std::pair<int, std::int64_t>> ran; // which, when
    for (const int at : {0, 500, 1200, 2000, 3000, 4500, 6000}) {
        m_td.loop().startTimer(
            at, [&, at] { runWhenRobotIdle([&, at] { ran.emplace_back(at, m_client.elapsedMs()); }); }, true);
    }
    m_td.loop().startTimer(
        1000, [&] { m_client.buyerSays("tb_b", "退货"); }, true);
    const dt::Hwnd a = m_client.buyerSays("tb_a", "发货");
    m_td.loop().runFor(20000);

    ASSERT_EQ(sentTexts(m_client).size(), 2u);
    const std::int64_t lastClose = eventsOf(m_client, "close").back().t;
    ASSERT_EQ(ran.size(), 7u);
    for (std::size_t i = 0; i < ran.size(); ++i) {
        EXPECT_EQ(ran[i].first, (std::vector<int>{0, 500, 1200, 2000, 3000, 4500, 6000})[i]);
        EXPECT_GE(ran[i].second, lastClose) << "asked at " << ran[i].first;
    }
    EXPECT_FALSE(m_client.isOpen(a));
    EXPECT_FALSE(robotBusy());
    bool atOnce = false;
    runWhenRobotIdle([&] { atOnce = true; });
    EXPECT_TRUE(atOnce) << "the idle robot held a task back";
}

// Two IM clients on one desktop: chats open while the robot does not work yet (their "window
// created" notices come and go unheeded), then the robot starts; meanwhile new chats keep opening,
// one of them during a delivery and one just before the start, its notice still on its way.
// Every waiting buyer is answered once, in their own window; a chat the seller has answered and
// another seller's chat are left alone.
TEST_F(RoadTest, ChatsWaitingWhenTheRobotStartsAreAnsweredOnceEachInTheirOwnWindow) {
    m_world.addKnowledge("发货", "", "今天发货");
    m_world.addKnowledge("退货", "", "七天无理由退货");
    m_world.addKnowledge("包邮", "", "全国包邮");
    memory().runState = 0;
    ImClient second;
    ImClientOptions elsewhere;
    elsewhere.seller = "别人的店";
    ImClient otherShop(elsewhere);
    const dt::Hwnd a = m_client.buyerSays("ha00", "什么时候发货？");
    m_td.loop().runFor(500);
    const dt::Hwnd b = second.buyerSays("hb00", "可以退货吗？");
    const dt::Hwnd answered = second.buyerSays("hb01", "在吗");
    second.setInputText(answered, "在的亲");
    second.pressSend(answered);
    const dt::Hwnd other = otherShop.buyerSays("tb_x", "包邮吗？");
    m_td.loop().runFor(5000);
    ASSERT_TRUE(eventsOf(m_client, "paste").empty());

    dt::Hwnd duringDelivery = 0;
    const dt::Hwnd lastMoment = second.buyerSays("hb02", "包邮吗？"); // its notice not handled yet
    memory().runState = 1;
    answerWaitingChats();
    answerWaitingChats(); // a second look finds the same chats, and answers none twice
    m_td.loop().startTimer(
        1500, [&] { duringDelivery = second.buyerSays("hb03", "什么时候发货？"); }, true);
    m_td.loop().runFor(60000);

    const std::vector<std::pair<dt::Hwnd, std::string>> expected = {
        {a, "今天发货"}, {b, "七天无理由退货"}, {lastMoment, "全国包邮"}, {duringDelivery, "今天发货"}};
    for (const auto& [w, reply] : expected) {
        ImClient& client = w == a ? m_client : second;
        EXPECT_EQ(sentTexts(client, w), std::vector<std::string>{reply}) << reply;
        EXPECT_FALSE(client.isOpen(w));
    }
    EXPECT_EQ(m_host.m_history.find("【未发送】"), std::string::npos) << "no road ran twice for a window";
    EXPECT_EQ(sentTexts(second, answered), std::vector<std::string>{"在的亲"}) << "only the seller's own";
    EXPECT_TRUE(second.isOpen(answered));
    EXPECT_TRUE(eventsOf(otherShop, "paste").empty());
    EXPECT_TRUE(otherShop.isOpen(other));
    // One delivery after the other: each Ctrl+V is followed by its own Alt+S.
    EXPECT_EQ(m_td.chords(), (std::vector<std::string>{"Ctrl+V", "Alt+S", "Ctrl+V", "Alt+S", "Ctrl+V",
                                                       "Alt+S", "Ctrl+V", "Alt+S"}));
}

// A window of another program that the seller clicks into.
class SellerClicksElsewhereTest : public RoadTest {
protected:
    SellerClicksElsewhereTest() {
        dt::Pid notepad = m_td.addProcess("notepad.exe");
        m_other = m_td.addWindow(notepad, "Notepad", "无标题 - 记事本");
        m_otherEdit = m_td.addWindow(notepad, "Edit", "", m_other, nullptr, dt::WS_CHILD | dt::WS_VISIBLE);
        m_world.addKnowledge("发货", "", "今天发货");
    }
    void click() {
        dt::setForegroundWindow(m_other);
        dt::setFocus(m_otherEdit);
    }
    // The seller works in the other window and takes it back whenever the chat window comes up.
    void keepTakingItBack() {
        const dt::Msg shellMsg = dt::registerWindowMessage("SHELLHOOK");
        m_watcher = m_td.addWindow(
            m_td.self(), "Watcher", "", 0,
            dt::makeWndProc([this, shellMsg](dt::Hwnd h, dt::Msg m, dt::WParam wp, dt::LParam lp) {
                if (m == shellMsg && wp == dt::HSHELL_WINDOWACTIVATED && m_chat &&
                    static_cast<dt::Hwnd>(lp) == m_chat)
                    click();
                return dt::defWindowProc(h, m, wp, lp);
            }),
            0);
        dt::registerShellHookWindow(m_watcher);
    }
    void expectNothingAstray(dt::Hwnd chat) {
        for (const dt::KeyEvent& k : m_td.keys())
            EXPECT_EQ(dt::getAncestor(k.target, dt::GA_ROOT), chat) << "key " << k.vk;
        EXPECT_TRUE(m_client.isOpen(chat));
        EXPECT_TRUE(eventsOf(m_client, "send").empty());
        EXPECT_NE(m_host.m_history.find("【未发送】聊天窗口已不在前台或已关闭：tb_a"), std::string::npos);
        EXPECT_TRUE(m_host.m_timer2);
        // The slot keeps the window and the reply it meant, for the idle follow-up.
        EXPECT_EQ(memory().buyerSlots[0].lastReply, "今天发货");
        EXPECT_EQ(memory().buyerSlots[0].chatWindow, chat);
    }
    dt::Hwnd m_other = 0;
    dt::Hwnd m_otherEdit = 0;
    dt::Hwnd m_watcher = 0;
    dt::Hwnd m_chat = 0;
};

TEST_F(SellerClicksElsewhereTest, AfterThePasteNothingIsSent) {
    // The click lands while the paste is handled, half a second before the send key, and the
    // seller keeps the other window from then on.
    m_td.loop().startTimer(
        1500,
        [this] {
            click();
            keepTakingItBack();
        },
        true);
    m_chat = m_client.buyerSays("tb_a", "发货");
    m_td.loop().runFor(15000);
    EXPECT_EQ(sentTexts(m_client).size(), 0u);
    EXPECT_EQ(eventsOf(m_client, "paste", m_chat).size(), 1u);
    EXPECT_EQ(m_td.chords(), std::vector<std::string>{"Ctrl+V"});
    expectNothingAstray(m_chat);
}

TEST_F(SellerClicksElsewhereTest, AClickThatComesOnceIsOverriddenAndTheReplySent) {
    m_td.loop().startTimer(
        1500, [this] { click(); }, true);
    m_chat = say("tb_a", "发货");
    EXPECT_EQ(sentTexts(m_client, m_chat), std::vector<std::string>{"今天发货"});
    EXPECT_EQ(m_td.chords(), (std::vector<std::string>{"Ctrl+V", "Alt+S"}));
}

TEST_F(SellerClicksElsewhereTest, BeforeThePasteNothingIsTyped) {
    keepTakingItBack();
    m_td.loop().startTimer(
        500, [this] { click(); }, true);
    m_chat = m_client.buyerSays("tb_a", "发货");
    m_td.loop().runFor(15000);

    EXPECT_TRUE(eventsOf(m_client, "paste").empty());
    EXPECT_TRUE(m_td.chords().empty());
    expectNothingAstray(m_chat);
}

TEST_F(SellerClicksElsewhereTest, AClosedWindowGetsNothing) {
    m_td.loop().startTimer(
        500, [this] { dt::destroyWindow(m_client.chatWindowOf("tb_a")); }, true);
    dt::Hwnd w = m_client.buyerSays("tb_a", "发货");
    m_td.loop().runFor(15000);
    EXPECT_FALSE(m_client.isOpen(w));
    EXPECT_TRUE(m_td.chords().empty());
    EXPECT_NE(m_host.m_history.find("【未发送】"), std::string::npos);
    EXPECT_TRUE(m_host.m_timer2);
}

TEST_F(RoadTest, DeliveryByModeWhenCalledDirectly) {
    struct Case {
        std::int16_t mode, run;
        bool sent, closed, logged;
    };
    const std::vector<Case> cases = {{0, 0, false, false, false},
                                     {1, 0, true, false, false},
                                     {2, 0, true, false, false},
                                     {2, 1, true, true, true}};
    for (const Case& c : cases) {
        const std::string buyer = "tb_m" + std::to_string(c.mode) + std::to_string(c.run);
        memory().runState = 0;
        m_host.m_history.clear();
        dt::Hwnd w = m_client.buyerSays(buyer, "你好");
        m_td.loop().runFor(100);
        memory().workMode = c.mode;
        memory().runState = c.run;
        rememberBuyer(buyer);
        EXPECT_EQ(sendReply(std::to_string(w), buyer, "好的"), Delivery::Sent);
        EXPECT_EQ(eventsOf(m_client, "paste", w).size(), 1u);
        EXPECT_EQ(eventsOf(m_client, "send", w).size(), c.sent ? 1u : 0u) << c.mode << c.run;
        EXPECT_EQ(m_client.isOpen(w), !c.closed) << c.mode << c.run;
        EXPECT_EQ(!m_host.m_history.empty(), c.logged) << c.mode << c.run;
        if (m_client.isOpen(w))
            dt::sendMessage(w, dt::WM_CLOSE, 0, 0);
    }
    // A window text that is no window types nothing.
    m_td.clearRecords();
    EXPECT_EQ(sendReply("abc", "tb_x", "好的"), Delivery::NotPasted);
    EXPECT_TRUE(m_td.chords().empty());
}

TEST_F(RoadTest, ClipboardHeldByAnotherProgramTypesNothingAndTimer2RunsAgain) {
    m_world.addKnowledge("发货", "", "今天发货");
    m_td.holdClipboard(true);
    dt::Hwnd w = say("tb_a", "发货");
    m_td.holdClipboard(false);
    EXPECT_TRUE(m_td.chords().empty());
    EXPECT_TRUE(m_client.isOpen(w));
    EXPECT_TRUE(m_host.m_timer2);
}

TEST_F(RoadTest, ActivatedChatWindowIsAttachedOnlyWhileTheMainWindowIsVisible) {
    memory().workMode = 0;
    memory().runState = 0;
    m_host.m_visible = false;
    m_client.buyerSays("tb_hidden", "在吗");
    m_td.loop().runFor(5000);
    EXPECT_EQ(memory().attachedChatHwnd, 0u);

    m_host.m_visible = true;
    dt::Hwnd w = m_client.buyerSays("tb_shown", "在吗");
    m_td.loop().runFor(5000);
    EXPECT_EQ(memory().attachedChatHwnd, w);
    EXPECT_EQ(memory().curBuyerName, "tb_shown");
    EXPECT_EQ(memory().curOwnName, kSeller);
    EXPECT_TRUE(eventsOf(m_client, "paste").empty());
}

} // namespace
} // namespace qzn::engine
