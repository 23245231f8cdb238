// The reply road end to end: the IM client simulator and the real main window on the virtual
// clock. The seller picks full-automatic mode and starts the robot as a person would.

#include "chatdisplay/DLumo.h"
#include "desktoptools/lock/LockDesk.h"
#include "kefujiqiren/mainwindow/FrmKf.h"
#include "kefujiqiren/mainwindow/ModTray.h"
#include "platform/paths/Paths.h"
#include "platform/process/Process.h"
#include "platform/text/DateTime.h"
#include "platform/ui/Application.h"
#include "tests/engine/road/RoadFixture.h"
#include "tests/support/BoxesStayingUp.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <tuple>

namespace qzn::engine {
namespace {

using mainwindow::FrmKf;

const std::string kLogHeading = "<font size=\"2\" color=\"red\">机器人全自动回复记录区</font><hr>";

// The buyer's line, the seller's header with its time and the red reply, as the log's page
// holds them (attributes quoted by the page).
std::regex logEntry(const std::string& buyer, const std::string& message, const std::string& reply) {
    return std::regex("<font size=\"2\" face=\"宋体\" color=\"#737373\">" + buyer + "：<br>  " + message +
                      "</font><br>"
                      "<font face=\"宋体\" color=\"blue\" size=\"2\">" +
                      kSeller +
                      "\\([0-9]{1,2}-[0-9]{1,2}：[0-9]{1,2}\\)</font><br>"
                      "<font face=\"宋体\" color=\"red\" size=\"2\">" +
                      reply + "</font><br>");
}

class RoadEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui::testApplication(); }

    void SetUp() override {
        ASSERT_TRUE(m_world.ready());
        paths::setProgramFolder(QZN_PROGRAM_FOLDER);
        paths::setRoot(m_folder + "/root");
        process::shell("regsvr32  Lumo.ocx -s", process::ShowMode::MinimizedFocus);
        memory().iniPath = m_folder + "/qzn.ini";

        m_form = std::make_unique<FrmKf>();
        m_form->setWindowTitle("青禾宝智能客服助手");
        m_form->show();
        m_td.loop().doEvents();
        buildConnString(m_world.file());
        // The page loads on real time; its heading is in before the first buyer speaks, so no
        // later fragment replaces it while held back.
        ASSERT_NE(m_form->Lumo1(), nullptr);
        ASSERT_NE(logHtml().find(kLogHeading), std::string::npos) << logHtml();

        m_form->setMyName(kSeller);
        m_form->setWorkMode(2, m_form->Option1(2), m_form->Option2(2));
        m_form->cmdStartClick();
        ASSERT_EQ(memory().runState, 1);
        ASSERT_EQ(memory().workMode, 2);
        m_td.loop().runFor(6000); // the mode's toast goes
        m_client = std::make_unique<imsim::ImClient>();
        m_td.clearRecords();
    }
    void TearDown() override {
        m_client.reset();
        m_form.reset();
        paths::setProgramFolder({});
        paths::setRoot({});
    }

    dt::Hwnd say(const std::string& buyer, const std::string& text) {
        dt::Hwnd w = m_client->buyerSays(buyer, text);
        m_td.loop().runFor(15000);
        return w;
    }
    std::string history() const { return m_form->historyText(); }
    std::string logHtml() const { return m_form->Lumo1()->logHtml().value_or("<unread>"); }
    std::string logText() const { return m_form->Lumo1()->logText().value_or("<unread>"); }

    dt::TestDesktop m_td;
    RoadWorld m_world;
    TempFolder m_temp{TempFolder::Use::Plain, "qzn-e2e"};
    std::string m_folder = m_temp.path;
    std::unique_ptr<FrmKf> m_form;
    std::unique_ptr<imsim::ImClient> m_client;
};

TEST_F(RoadEndToEnd, MatchedAnswerIsSentLoggedAndTheWindowClosed) {
    m_world.addKnowledge("包邮", "包邮吗", "全国包邮哦");
    const std::int64_t start = m_client->elapsedMs();
    dt::Hwnd w = say("tb_a", "包邮吗");

    const auto paste = eventsOf(*m_client, "paste", w);
    const auto send = eventsOf(*m_client, "send", w);
    const auto close = eventsOf(*m_client, "close", w);
    ASSERT_EQ(send.size(), 1u);
    ASSERT_EQ(paste.size(), 1u);
    ASSERT_EQ(close.size(), 1u);
    EXPECT_EQ(send[0].text, "全国包邮哦");
    // A second's wait, then the paste, the send key half a second later, the close 1.5 s after.
    EXPECT_LE(paste[0].t - start, 1500);
    EXPECT_EQ(send[0].t - paste[0].t, 500);
    EXPECT_EQ(close[0].t - send[0].t, 1500);

    EXPECT_NE(history().find("tb_a：<br>  包邮吗"), std::string::npos);
    EXPECT_NE(history().find("全国包邮哦"), std::string::npos);
    EXPECT_EQ(m_form->tempText(), "包邮吗");
    EXPECT_TRUE(m_form->timer2Enabled());
    EXPECT_EQ(memory().buyerSlots[0].lastReply, "全国包邮哦");

    const std::string log = logHtml();
    EXPECT_TRUE(std::regex_search(log, logEntry("tb_a", "包邮吗", "全国包邮哦"))) << log;
    EXPECT_LT(log.find(kLogHeading), log.find("tb_a"));
    EXPECT_EQ(m_form->Lumo1()->logCounts().appended, 2);
}

TEST_F(RoadEndToEnd, AHostileBuyerMessageShowsInTheLogAsText) {
    // Blanks are taken out of a message before it is logged; markup needs none.
    const std::string hostile = "<img/src=x/onerror=alert(1)><script>alert(2)</script>&amp;";
    m_world.addKnowledge("img", "", "收到");
    say("tb_a", hostile);
    ASSERT_FALSE(sentTexts(*m_client).empty());

    const std::string log = logHtml();
    EXPECT_TRUE(std::regex_search(
        log,
        logEntry("tb_a",
                 "&lt;img/src=x/onerror=alert\\(1\\)&gt;&lt;script&gt;alert\\(2\\)&lt;/script&gt;&amp;amp;",
                 "收到")))
        << log;
    EXPECT_EQ(log.find("<img"), std::string::npos);
    EXPECT_EQ(log.find("<script"), std::string::npos);
    EXPECT_NE(logText().find(hostile), std::string::npos) << logText();
}

TEST_F(RoadEndToEnd, PoorMatchesEndInTheFailureLog) {
    memory().settings.poorLimit = 2;
    // The silenced buyer's follow-up greeting comes after this interval, not within the test.
    memory().settings.regreetMinutes = 30;
    const dt::Hwnd first = say("tb_a", "不懂");
    const dt::Hwnd second = say("tb_a", "还是不懂");
    const dt::Hwnd third = say("tb_a", "真不懂");
    EXPECT_EQ(sentTexts(*m_client, first), std::vector<std::string>{"/:>_<" + kRandom});
    EXPECT_EQ(sentTexts(*m_client, second), std::vector<std::string>{kPoorReply});
    EXPECT_TRUE(eventsOf(*m_client, "paste", third).empty());
    EXPECT_TRUE(m_client->isOpen(third));
    EXPECT_NE(m_form->failText().find("对->tb_a 在["), std::string::npos);
    EXPECT_TRUE(m_form->timer2Enabled());
}

TEST_F(RoadEndToEnd, StoppedRobotOrHiddenWindowSendsNothing) {
    m_form->cmdStopClick();
    dt::Hwnd stopped = say("tb_a", "在吗");
    m_form->cmdStartClick();
    m_form->hide();
    dt::Hwnd hidden = say("tb_b", "在吗");
    EXPECT_TRUE(m_client->isOpen(stopped));
    EXPECT_TRUE(m_client->isOpen(hidden));
    EXPECT_TRUE(eventsOf(*m_client, "paste").empty());
    EXPECT_TRUE(m_td.chords().empty());
    EXPECT_EQ(logHtml().find("tb_"), std::string::npos);
    EXPECT_EQ(m_form->Lumo1()->logCounts().appended, 1);
}

// A chat that opened while the robot did not work is answered when it starts: at the start
// button, or when the seller picks full-automatic mode while a start is remembered in the
// settings.
TEST_F(RoadEndToEnd, AChatThatWaitedWhileTheRobotDidNotWorkIsAnsweredWhenItStarts) {
    m_world.addKnowledge("包邮", "包邮吗", "全国包邮哦");
    struct Case {
        const char* name;
        std::function<void()> stop, start;
    };
    const std::vector<Case> cases = {
        {"the start button", [this] { m_form->cmdStopClick(); },
         [this] { dt::sendMessage(m_form->formWindow().controlHwnd("CmdStart"), dt::BM_CLICK, 0, 0); }},
        {"full-automatic mode picked with a start remembered",
         [this] {
             m_form->cmdStopClick();
             m_form->setWorkMode(1, m_form->Option2(1), m_form->Option1(1));
         },
         [this] {
             engine::setRunState(1);
             m_form->setWorkMode(2, m_form->Option1(2), m_form->Option2(2));
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.stop();
        const dt::Hwnd w = say("tb_" + std::to_string(n++), "包邮吗");
        ASSERT_TRUE(eventsOf(*m_client, "paste", w).empty());
        c.start();
        ASSERT_EQ(memory().runState, 1);
        m_td.loop().runFor(15000);
        EXPECT_EQ(sentTexts(*m_client, w), std::vector<std::string>{"全国包邮哦"});
        EXPECT_FALSE(m_client->isOpen(w));
    }
}

TEST_F(RoadEndToEnd, AChatWindowThatLostTheFocusIsBroughtForwardAgainAndAnswered) {
    m_world.addKnowledge("包邮", "", "全国包邮哦");
    // Between the paste and the send key the seller clicks into the robot's own window once.
    m_td.loop().startTimer(
        1500, [this] { dt::setForegroundWindow(m_form->hwnd()); }, true);
    const dt::Hwnd w = m_client->buyerSays("tb_a", "包邮");
    const dt::Hwnd input = m_client->partsOf(w)->input;
    m_td.loop().runFor(15000);
    EXPECT_EQ(sentTexts(*m_client, w), std::vector<std::string>{"全国包邮哦"});
    EXPECT_FALSE(m_client->isOpen(w));
    ASSERT_FALSE(m_td.keys().empty());
    for (const dt::KeyEvent& k : m_td.keys())
        EXPECT_EQ(k.target, input);
    EXPECT_EQ(history().find("【未发送】"), std::string::npos);
}

TEST_F(RoadEndToEnd, SellerKeepingTheFocusElsewhereKeepsTheSendKeyBackAndTheFollowUpComesLater) {
    m_world.addKnowledge("包邮", "", "全国包邮哦");
    // From between the paste and the send key on, the seller keeps working in the robot's window.
    loop::TimerId steal = 0;
    m_td.loop().startTimer(
        1500,
        [this, &steal] {
            dt::setForegroundWindow(m_form->hwnd());
            steal = m_td.loop().startTimer(50, [this] { dt::setForegroundWindow(m_form->hwnd()); });
        },
        true);
    dt::Hwnd w = say("tb_a", "包邮");
    m_td.loop().killTimer(steal);
    EXPECT_EQ(eventsOf(*m_client, "paste", w).size(), 1u);
    EXPECT_TRUE(eventsOf(*m_client, "send").empty());
    EXPECT_TRUE(m_client->isOpen(w));
    for (const dt::KeyEvent& k : m_td.keys())
        EXPECT_EQ(dt::getAncestor(k.target, dt::GA_ROOT), w);
    EXPECT_NE(history().find("【未发送】聊天窗口已不在前台或已关闭：tb_a"), std::string::npos);
    EXPECT_TRUE(m_form->timer2Enabled());
    // The slot keeps the window and the reply it meant, for the idle follow-up.
    EXPECT_EQ(memory().buyerSlots[0].chatWindow, w);
    EXPECT_EQ(memory().buyerSlots[0].lastReply, "全国包邮哦");
    // The log says it was not sent, in grey, and shows no reply as sent.
    const std::string log = logHtml();
    EXPECT_NE(log.find("<font size=\"2\" color=\"gray\">【未发送】聊天窗口已不在前台或已关闭：tb_a</font>"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("全国包邮哦"), std::string::npos) << log;
}

// A second buyer's window pops up in front at every 100 ms offset of the first buyer's road:
// each buyer gets exactly one reply, in their own window, and the logs pair each message with
// its own reply.
TEST_F(RoadEndToEnd, ASecondBuyerArrivingAtAnyMomentOfADeliveryStrandsNobody) {
    m_world.addKnowledge("包邮", "", "全国包邮哦");
    m_world.addKnowledge("发货", "", "今天就发货");
    for (int offset = 0; offset <= 4000; offset += 100) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        const std::string first = "tb_a" + std::to_string(offset);
        const std::string second = "tb_b" + std::to_string(offset);
        dt::Hwnd secondWindow = 0;
        m_td.loop().startTimer(
            offset, [&] { secondWindow = m_client->buyerSays(second, "发货吗"); }, true);
        const dt::Hwnd firstWindow = m_client->buyerSays(first, "包邮吗");
        m_td.loop().runFor(20000);
        EXPECT_NE(secondWindow, 0u);
        EXPECT_EQ(sentTexts(*m_client, firstWindow), std::vector<std::string>{"全国包邮哦"});
        EXPECT_EQ(sentTexts(*m_client, secondWindow), std::vector<std::string>{"今天就发货"});
        EXPECT_FALSE(m_client->isOpen(firstWindow));
        EXPECT_FALSE(m_client->isOpen(secondWindow));

        const std::string h = history();
        for (const auto& [buyer, message, reply] :
             {std::tuple{first, "包邮吗", "全国包邮哦"}, std::tuple{second, "发货吗", "今天就发货"}}) {
            const auto line = h.find(buyer + "：<br>  " + message + "</font><br>");
            const auto replyAt = h.find(std::string(reply) + "\r\n", line);
            if (line == std::string::npos || replyAt == std::string::npos) {
                ADD_FAILURE() << buyer << " has no message line followed by a reply:\n" << h;
                continue;
            }
            // Nothing but this exchange's header stands between the message and its reply.
            EXPECT_EQ(h.find("：<br>  ", line + buyer.size() + 1), h.find("：<br>  ", replyAt)) << h;
        }
        const std::string log = logHtml();
        EXPECT_TRUE(std::regex_search(log, logEntry(first, "包邮吗", "全国包邮哦"))) << log;
        EXPECT_TRUE(std::regex_search(log, logEntry(second, "发货吗", "今天就发货"))) << log;
    }
}

// The idle lock over the robot at work, its own desktop steps on the virtual clock: top-most, the
// other windows minimised, the keyboard hook in force, and all of it again every two seconds. The
// seller is away: the main window's "do not minimise" box stays up until the unlock.
class LockedScreenRoad : public RoadEndToEnd {
protected:
    void SetUp() override {
        RoadEndToEnd::SetUp();
        m_world.addKnowledge("包邮", "", "全国包邮哦");
        m_world.addKnowledge("发货", "", "今天就发货");
        m_lockPid = m_td.addProcess("qznLock.exe");
    }
    void TearDown() override {
        unlock();
        RoadEndToEnd::TearDown();
    }

    template <typename F> void asLock(F step) {
        const dt::Pid before = m_td.desktop().setCurrentProcess(m_lockPid);
        step();
        m_td.desktop().setCurrentProcess(before);
    }
    void lock() {
        m_boxes.emplace(m_td.loop());
        m_lockForm = m_td.addWindow(m_lockPid, "ThunderRT6FormDC", "Form2", 0, nullptr,
                                    dt::WS_VISIBLE | dt::WS_POPUP, {0, 0, 1280, 800});
        asLock([this] { lock::lockScreenLoad(m_lockForm, 0, 0, 19200, 12000); });
        m_timer3 =
            m_td.loop().startTimer(2000, [this] { asLock([this] { lock::lockScreenRefresh(m_lockForm); }); });
    }
    void unlock() {
        if (!m_lockForm)
            return;
        m_td.loop().killTimer(m_timer3);
        asLock([this] {
            lock::lockScreenUnload();
            lock::lockScreenTerminate();
            dt::destroyWindow(m_lockForm);
        });
        m_lockForm = 0;
        m_unlockedAt = m_client->elapsedMs();
        m_boxes->release();
    }
    // A buyer writes; the chat window's input box is noted.
    dt::Hwnd says(const std::string& buyer, const std::string& text) {
        const dt::Hwnd w = m_client->buyerSays(buyer, text);
        if (const auto parts = m_client->partsOf(w))
            m_inputs.insert(parts->input);
        return w;
    }
    // Every key went to a chat window's input box, none to the lock or to the robot's own window.
    void expectKeysOnlyInChats() {
        for (const dt::KeyEvent& k : m_td.keys())
            EXPECT_TRUE(m_inputs.count(k.target)) << "key " << k.vk << " to window " << k.target;
    }

    std::optional<qzn::testing::BoxesStayingUp> m_boxes; // from the lock on
    dt::Pid m_lockPid = 0;
    dt::Hwnd m_lockForm = 0;
    loop::TimerId m_timer3 = 0;
    std::int64_t m_unlockedAt = -1;
    std::set<dt::Hwnd> m_inputs;
};

// Buyers every 18 seconds, one of them right at a round of the lock; one runs into the poor-match
// limit and is greeted again by the idle follow-up a minute later. Everything happens under the
// lock, as without it, and the box that stood up all the while is the only one.
TEST_F(LockedScreenRoad, EveryBuyerIsAnsweredAsWithoutTheLockUnderOneBox) {
    memory().settings.poorLimit = 1;
    memory().settings.regreetMinutes = 1;
    struct Buyer {
        int atMs;
        const char* name;
        const char* says;
        dt::Hwnd window = 0;
    };
    std::vector<Buyer> buyers = {{5000, "tb_a", "包邮吗"},
                                 {23000, "tb_b", "发货吗"},
                                 {41000, "tb_c", "不懂"},
                                 {59000, "tb_c", "还是不懂"},
                                 {78000, "tb_d", "今天发货吗"}};
    lock();
    for (Buyer& b : buyers)
        m_td.loop().startTimer(
            b.atMs, [&b, this] { b.window = says(b.name, b.says); }, true);
    m_td.loop().startTimer(
        150000, [this] { unlock(); }, true);
    m_td.loop().runUntil([this] { return m_unlockedAt >= 0; }, 200000);
    m_td.loop().runFor(1000);

    const std::vector<std::vector<std::string>> sent = {
        {"全国包邮哦"}, {"今天就发货"}, {kPoorReply}, {"还在吗？"}, {"今天就发货"}};
    for (std::size_t i = 0; i < buyers.size(); ++i) {
        SCOPED_TRACE(std::string(buyers[i].name) + " " + buyers[i].says);
        ASSERT_NE(buyers[i].window, 0u);
        EXPECT_EQ(sentTexts(*m_client, buyers[i].window), sent[i]);
        EXPECT_FALSE(m_client->isOpen(buyers[i].window));
        for (const auto& e : eventsOf(*m_client, "send", buyers[i].window))
            EXPECT_LT(e.t, m_unlockedAt) << "answered only after the unlock";
    }
    // The greeting came a minute after the limit, in the window left open at the limit.
    const auto limitSends = eventsOf(*m_client, "send", buyers[3].window);
    ASSERT_EQ(limitSends.size(), 1u);
    EXPECT_GT(limitSends[0].t, eventsOf(*m_client, "buyer", buyers[3].window)[0].t + 60000);
    EXPECT_NE(m_form->failText().find("对->tb_c 在["), std::string::npos);
    expectKeysOnlyInChats();

    ASSERT_EQ(m_boxes->texts().size(), 1u);
    EXPECT_EQ(m_boxes->texts()[0],
              "在全自动模式工作下，请勿最小化或关闭本窗口\r\n\r\n你可以先停止工作再执行关闭等操作");
    EXPECT_EQ(m_boxes->deepest(), 1);
    EXPECT_TRUE(dt::isWindowVisible(m_form->hwnd()));
    EXPECT_FALSE(dt::isIconic(m_form->hwnd()));
}

// The lock comes at every 250 ms of a buyer's road: the road is never held under the box, the
// buyer is answered while the lock still holds the screen.
TEST_F(LockedScreenRoad, ALockComingAtAnyMomentOfARoadHoldsNoReplyBack) {
    for (int offset = 0; offset <= 4000; offset += 250) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        m_unlockedAt = -1;
        m_td.loop().startTimer(
            offset, [this] { lock(); }, true);
        const dt::Hwnd w = says("tb_a" + std::to_string(offset), "包邮吗");
        m_td.loop().startTimer(
            12000, [this] { unlock(); }, true);
        m_td.loop().runUntil([this] { return m_unlockedAt >= 0; }, 20000);
        m_td.loop().runFor(1000);
        const auto send = eventsOf(*m_client, "send", w);
        ASSERT_EQ(send.size(), 1u);
        EXPECT_EQ(send[0].text, "全国包邮哦");
        EXPECT_LT(send[0].t, m_unlockedAt);
        EXPECT_FALSE(m_client->isOpen(w));
        EXPECT_EQ(m_boxes->deepest(), 1);
    }
    expectKeysOnlyInChats();
}

// In manual and semi-automatic work the lock minimises the stopped robot's main window, which hides
// itself: the notices go unheard. The buyers' chats stay open with what they wrote, and once the
// seller is back, has shown the main window again from the taskbar band and clicked a chat, its
// suggestions come.
TEST_F(LockedScreenRoad, InTheAssistModesTheBuyersChatsWaitForTheSellerBack) {
    for (const int mode : {0, 1}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        m_form->cmdStopClick();
        m_form->setWorkMode(mode, m_form->Option2(mode), m_form->Option1(mode));
        lock();
        const std::string buyer = "tb_assist" + std::to_string(mode);
        m_td.loop().startTimer(
            5000, [&, this] { says(buyer, mode == 0 ? "包邮吗" : "发货吗"); }, true);
        m_td.loop().runFor(20000);
        const dt::Hwnd chat = m_client->chatWindowOf(buyer);
        ASSERT_NE(chat, 0u);
        EXPECT_FALSE(m_form->isVisible());
        unlock();

        QAction* showMain = m_form->trayBand()->menu().item("mnuShowMain");
        ASSERT_NE(showMain, nullptr);
        showMain->trigger();
        dt::showWindow(chat, dt::SW_RESTORE);
        m_td.loop().runFor(3000);
        EXPECT_TRUE(m_client->isOpen(chat));
        EXPECT_EQ(m_form->lastBuyerMessage(), mode == 0 ? "包邮吗" : "发货吗");
        EXPECT_TRUE(eventsOf(*m_client, "paste", chat).empty());
        EXPECT_TRUE(m_boxes->texts().empty());
    }
}

} // namespace
} // namespace qzn::engine
