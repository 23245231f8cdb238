// The reply road end to end: the IM client simulator and the real main window on the virtual
// clock. The seller picks full-automatic mode and starts the robot as a person would.

#include "chatdisplay/DLumo.h"
#include "kefujiqiren/mainwindow/FrmKf.h"
#include "platform/paths/Paths.h"
#include "platform/process/Process.h"
#include "platform/text/DateTime.h"
#include "platform/ui/Application.h"
#include "tests/engine/road/RoadFixture.h"

#include <QPlainTextEdit>
#include <QRadioButton>

#include <memory>
#include <regex>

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
        std::string pattern = (std::filesystem::temp_directory_path() / "qzn-e2e-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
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
        std::filesystem::remove_all(m_folder);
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
    std::string m_folder;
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

TEST_F(RoadEndToEnd, SellerClickingIntoTheMainWindowMidDeliveryKeepsTheSendKeyBack) {
    m_world.addKnowledge("包邮", "", "全国包邮哦");
    // Between the paste and the send key the seller clicks into the robot's own window.
    m_td.loop().startTimer(
        1500, [this] { dt::setForegroundWindow(m_form->hwnd()); }, true);
    dt::Hwnd w = say("tb_a", "包邮");
    EXPECT_EQ(eventsOf(*m_client, "paste", w).size(), 1u);
    EXPECT_TRUE(eventsOf(*m_client, "send").empty());
    EXPECT_TRUE(m_client->isOpen(w));
    for (const dt::KeyEvent& k : m_td.keys())
        EXPECT_EQ(dt::getAncestor(k.target, dt::GA_ROOT), w);
    EXPECT_NE(history().find("【未发送】聊天窗口已不在前台或已关闭：tb_a"), std::string::npos);
    EXPECT_TRUE(m_form->timer2Enabled());
    // The log says it was not sent, in grey, and shows no reply as sent.
    const std::string log = logHtml();
    EXPECT_NE(log.find("<font size=\"2\" color=\"gray\">【未发送】聊天窗口已不在前台或已关闭：tb_a</font>"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("全国包邮哦"), std::string::npos) << log;
}

} // namespace
} // namespace qzn::engine
