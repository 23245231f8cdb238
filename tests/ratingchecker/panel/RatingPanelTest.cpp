// The rating checker end to end on the virtual clock: its start, the panel docked beside the IM
// simulator's chat windows, the readers, and lookups against the local marketplace in the real
// browser engine, with the requests, the list, the toast and the flashes asserted; then the
// panel's commands and the report request.

#include "imsim/ImClient.h"
#include "kefujiqiren/mainwindow/frmMSG.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/process/Process.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/Twips.h"
#include "ratingchecker/app/ModRating.h"
#include "ratingchecker/app/PageFetch.h"
#include "ratingchecker/app/RatingList.h"
#include "ratingchecker/forms/FrmParent.h"
#include "ratingchecker/forms/FrmWW.h"
#include "ratingchecker/forms/RatingStart.h"
#include "ratingchecker/forms/RatingWeb.h"
#include "shared/ModChatWin.h"
#include "shared/ModFun.h"
#include "shared/Modini.h"
#include "tests/fixtures/MarketServer.h"
#include "tests/ratingchecker/panel/RatingCheckerStart.h"
#include "tests/support/TempFolder.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qzn;
using namespace qzn::rating;
using desktop::Hwnd;

namespace {

namespace fs = std::filesystem;

// Fixture for the end-to-end tests: each test gets a temporary folder with the test page and a
// copy of the sample marketplace, a local market server serving that copy, ini server keys
// pointing at it, and the assistant's window on the desktop. The panel is not created here; each
// test calls Main() or startChecker() itself, so a test can first change the market, the ini or
// the desktop.
class RatingPanel : public ::testing::Test {
public:
    // One application object for the whole suite, made before any test builds widgets.
    static void SetUpTestSuite() { ui::testApplication(); }

protected:
    void SetUp() override {
        // The standalone RatingWeb test further down passes this copy as its start page.
        fs::copy_file(QZN_TEST_PAGE, m_folder.path + "/bin/test.htm");
        fs::copy(QZN_MARKET_DIR, m_folder.path + "/market", fs::copy_options::recursive);
        // The server reads from the temporary copy, so useMarket and writeMarketFile can change
        // what it serves after it has started.
        m_market = std::make_unique<fixture::MarketServer>(m_folder.path + "/market");
        ASSERT_TRUE(m_market->start());
        setServer("memberCard", m_market->baseUrl());
        setServer("marketHosts", "127.0.0.1");
        setServer("maker", m_market->baseUrl());
        // The assistant's window is kept so that StartsOnlyBesideTheAssistantAndOnlyOnce can
        // destroy it and add a new one.
        m_assistant = startRatingChecker(m_desk, m_processes);
    }
    // The client and the panel are destroyed first, while the recording process backend is still
    // set and the market server still runs. The toast's design is put back for the tests that
    // follow, and the server stops last.
    void TearDown() override {
        m_client.reset();
        m_panel.reset();
        mainwindow::setToastDesign(mainwindow::ToastDesign::assistant());
        endRatingChecker();
        m_market->stop();
    }

    // The marketplace serves the folder in place of the sample.
    void useMarket(const std::string& folder) {
        // The old folder is removed first because a recursive std::filesystem::copy without
        // overwrite_existing fails on files that already exist. Removing it also keeps sample
        // files from mixing into the new market.
        fs::remove_all(m_folder.path + "/market");
        fs::copy(folder, m_folder.path + "/market", fs::copy_options::recursive);
    }
    // A failed ASSERT_TRUE in this void helper ends only the helper, not the calling test.
    void setServer(const std::string& key, const std::string& value) {
        ASSERT_TRUE(shared::writeIni("server", key, value, m_folder.path + "/bin/qzn.ini"));
    }
    void writeMarketFile(const std::string& rel, const std::string& utf8) {
        // Creates the parent folders of a nested path such as card/tb_far.htm. The path is taken
        // as UTF-8, and the text is written as GBK bytes in binary mode so no newlines are
        // translated.
        fs::create_directories(fs::path(m_folder.path + "/market/" + rel).parent_path());
        std::ofstream(fs::u8path(m_folder.path + "/market/" + rel), std::ios::binary) << text::toGbk(utf8);
    }

    // Starts the program and its checker (the button "启用").
    void startChecker() {
        // Main() gives no panel when the assistant's window is missing or when a panel already
        // runs.
        m_panel = Main();
        ASSERT_TRUE(m_panel);
        // The checker starts stopped, and this first click on cmdStop switches it on.
        click("cmdStop");
        ASSERT_FALSE(memory().checkerStopped);
    }
    // BM_CLICK goes to the control's own window handle, and the events are pumped so the click
    // handler and whatever it posts have run before the caller checks anything.
    void click(const std::string& name) {
        desktop::sendMessage(m_panel->formWindow().controlHwnd(name), desktop::BM_CLICK, 0, 0);
        m_desk.loop().doEvents();
    }
    // Lets the clock run in small steps while real time passes for the browser engine and the
    // marketplace: the clock never runs far ahead of them.
    bool runUntil(const std::function<bool()>& done, int maxVirtualMs = 300000) {
        // Checks done() before each 10 ms virtual step and sleeps at least 1 ms of real time per
        // step. With 20000 virtual ms that is 2000 steps, so the browser and server get at least
        // two real seconds. done() is checked once more after the last step.
        for (int elapsed = 0; elapsed < maxVirtualMs; elapsed += 10) {
            if (done())
                return true;
            m_desk.loop().runFor(10);
            QThread::msleep(1);
        }
        return done();
    }
    // The predicate is never true, so the clock always runs the whole span in 10 ms steps. A span
    // that is not a multiple of ten is rounded up: 405 runs steps at 0 through 400, which is 410
    // ms.
    void runFor(int ms) {
        runUntil([] { return false; }, ms);
    }
    // A buyer writes; the lookup runs to its end.
    void lookUp(const std::string& buyer) {
        // The lookup is awaited in three phases. The first also makes sure frmParentIfMade()
        // exists, which the later predicates dereference without a check. Waiting for stage 1
        // before the last predicate keeps "no stage running and no flashing" from being met before
        // the lookup has begun.
        m_client->buyerSays(buyer, "在吗");
        ASSERT_TRUE(runUntil(
            [&] {
                return m_panel->frmParentIfMade() && m_panel->frmParentIfMade()->lookup().lookupNavigating();
            },
            20000))
            << "no rating page for " << buyer << "; notice " << m_panel->notice();
        ASSERT_TRUE(runUntil([&] { return m_panel->frmParentIfMade()->lookup().stageRunning(1); }, 60000));
        ASSERT_TRUE(runUntil([&] {
            auto& l = m_panel->frmParentIfMade()->lookup();
            return !l.anyStageRunning() && !l.flashing();
        }));
    }
    // The texts of one group's lines, read from the panel's list.
    std::vector<std::string> lines(int group) { return groupLines(m_panel->list(), group); }
    // Request targets (path plus query) in the order the server got them.
    std::vector<std::string> targets() {
        std::vector<std::string> out;
        for (const auto& r : m_market->http().requests())
            if (r.path != "/favicon.ico") // the browser's own
                out.push_back(r.target);
        return out;
    }
    // The text the toast form's message label shows now.
    std::string toastText() { return mainwindow::toastForm().LabMSG()->text().toStdString(); }

    TempFolder m_folder;
    desktop::TestDesktop m_desk{"qzn.exe"};
    process::RecordingBackend m_processes;
    std::unique_ptr<fixture::MarketServer> m_market;
    Hwnd m_assistant = 0;
    std::unique_ptr<FrmWW> m_panel;
    // The IM simulator exists from the start of each test, so a buyer can write at once.
    std::unique_ptr<imsim::ImClient> m_client = std::make_unique<imsim::ImClient>();
};

// First without the assistant: Main() fails with exactly one message box and no panel window. Then
// with the assistant: the panel starts stopped, with the hint line, both header templates and a
// blank notice.
TEST_F(RatingPanel, StartsOnlyBesideTheAssistantAndOnlyOnce) {
    desktop::destroyWindow(m_assistant);
    EXPECT_FALSE(Main());
    ASSERT_EQ(m_desk.boxes().size(), 1u);
    EXPECT_EQ(m_desk.boxes()[0].title, "安装提示");
    EXPECT_EQ(m_desk.boxes()[0].text,
              "你还没安装或运行[青禾宝智能客服助手]\r\n\r\n本程序监测旺旺模块无法载入\r\n\r\n"
              "请先安装及运行[青禾宝智能客服助手]");
    EXPECT_EQ(desktop::findWindow(std::string(kFormClass), std::string(kPanelCaption)), 0u);

    m_assistant = m_desk.addWindow(m_desk.addProcess("Qzn智能客服.exe"), kFormClass, kAssistantCaption);
    m_panel = Main();
    ASSERT_TRUE(m_panel);
    const Hwnd panel = m_panel->hwnd();
    EXPECT_EQ(desktop::findWindow(std::string(kFormClass), std::string(kPanelCaption)), panel);
    EXPECT_TRUE(memory().checkerStopped);
    EXPECT_EQ(m_panel->cmdStop()->text().toStdString(), "启用");
    EXPECT_EQ(lines(0), (std::vector<std::string>{kHintItem}));
    EXPECT_EQ(m_panel->list().headerText(0), kHeaderTemplate0);
    EXPECT_EQ(m_panel->list().headerText(1), kHeaderTemplate1);
    EXPECT_EQ(m_panel->notice(), " ");

    // The panel is minimised first so the test can see that the refused second start restores it
    // and brings it to the foreground.
    desktop::showWindow(panel, desktop::SW_MINIMIZE);
    EXPECT_FALSE(Main()) << "a second start ends";
    EXPECT_FALSE(desktop::isIconic(panel));
    EXPECT_EQ(desktop::getForegroundWindow(), panel);
    EXPECT_EQ(desktop::findWindow(std::string(kFormClass), std::string(kPanelCaption)), panel);
}

// cmdStop is never clicked, so the checker stays stopped for three virtual seconds: no chat is
// attached, the list keeps its hint and the market gets no request.
TEST_F(RatingPanel, WhileStoppedChatWindowsChangeNothing) {
    m_panel = Main();
    ASSERT_TRUE(m_panel);
    m_client->buyerSays("tb_xiaoming", "在吗");
    runFor(3000);
    EXPECT_EQ(shared::curChatHwnd, 0u);
    EXPECT_EQ(lines(0), (std::vector<std::string>{kHintItem}));
    EXPECT_TRUE(targets().empty());
}

TEST_F(RatingPanel, BadAndNeutralRatingsEndToEnd) {
    startChecker();
    lookUp("tb_xiaoming");
    const Hwnd chat = m_client->chatWindowOf("tb_xiaoming");
    EXPECT_EQ(shared::curChatHwnd, chat);
    // The card page is requested first and the rating page second.
    EXPECT_EQ(targets(),
              (std::vector<std::string>{
                  "/wangwang/ming_pian_new.htm?nick=tb%5Fxiaoming&from_nick=%C7%E0%BA%CC%B1%A6%D0%A1%B5%EA"
                  "&site=cntaobao",
                  "/rate/xiaoming.htm"}));
    // In the headers here, the number in braces is the count from the group's first line: 2 for
    // group 0 and 0 for group 1, the same as in the hung-page test.
    EXPECT_EQ(m_panel->list().headerText(0), "{2},[tb_xiaoming]给他人");
    EXPECT_EQ(lines(0), (std::vector<std::string>{"近期给过他人(2)个差评", "近期给过他人(1)个中评",
                                                  "近期给过他人(2)个好评", "给过他人所有评价(5)条"}));
    EXPECT_EQ(m_panel->list().headerText(1), "{0},卖家给[tb_xiaoming]");
    EXPECT_EQ(lines(1), (std::vector<std::string>{"近期卖家给过他(0)个差评", "近期卖家给过他(1)个中评",
                                                  "近期卖家给过他(1)个好评", "卖家给过他所有评价(2)条"}));
    EXPECT_EQ(toastText(), "请注意：\n\n该用户有过中差评记录！");
    EXPECT_EQ(mainwindow::toastForm().windowTitle().toStdString(), "青禾宝-消息");
    // Both groups warn, and each warning starts the five flashes afresh: a flash or more of the
    // first (or all five) may come before the second, as the page's answers take their real time.
    const auto& flashes = m_desk.flashes();
    // Each warning gives five flashes, so one or two warnings give from 5 to 10 flashes.
    ASSERT_GE(flashes.size(), 5u);
    ASSERT_LE(flashes.size(), 10u) << "two warnings at the most";
    EXPECT_EQ(flashes[0].hwnd, chat);
    EXPECT_EQ(flashes.back().hwnd, chat);
    // The last five flashes span 2000 ms, which is four gaps of 500 ms.
    EXPECT_EQ(flashes.back().atMs - flashes[flashes.size() - 5].atMs, 2000);
    EXPECT_EQ(memory().curOwnName, "青禾宝小店");
    // Docked at the chat window's left edge, 648 twips below its top.
    desktop::Rect chatRect;
    ASSERT_TRUE(desktop::getWindowRect(chat, chatRect));
    const desktop::Rect panelRect = m_panel->formWindow().outerRect();
    EXPECT_EQ(panelRect.right, chatRect.left);
    // The offset is in twips. At 15 twips per pixel, 648 twips is 43.2 pixels, so the expected top
    // goes through ui::twipsToPixels rather than a fixed pixel offset.
    EXPECT_EQ(panelRect.top, ui::twipsToPixels(chatRect.top * ui::twipsPerPixel() + 648));
}

TEST_F(RatingPanel, PagesWithoutWarnings) {
    struct Case {
        const char* buyer;
        const char* ratingPage;
        std::vector<std::string> group0;
        std::vector<std::string> group1;
    } cases[] = {
        {"tb_lanlan",
         "/rate/lanlan.htm",
         {"近期给过他人(0)个差评", "近期给过他人(0)个中评", "近期给过他人(3)个好评", "给过他人所有评价(3)条"},
         {"近期卖家给过他(0)个差评", "近期卖家给过他(0)个中评", "近期卖家给过他(1)个好评",
          "卖家给过他所有评价(1)条"}},
        {"tb_fengle", "/rate/fengle.htm", {"该用户已被查封!"}, {}},
        {"小红爱购物",
         "/rate/xiaohong.htm",
         {"近期给过他人(0)个差评", "近期给过他人(0)个中评", "近期给过他人(2)个好评", "给过他人所有评价(2)条"},
         {"没找到卖家给他的评价"}},
    };
    // The requests are cleared for each buyer, so targets() holds only that buyer's card and
    // rating page.
    startChecker();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buyer);
        m_market->http().clearRequests();
        lookUp(c.buyer);
        ASSERT_EQ(targets().size(), 2u);
        EXPECT_EQ(targets()[1], c.ratingPage);
        EXPECT_EQ(lines(0), c.group0);
        EXPECT_EQ(lines(1), c.group1);
        // The chat closes; the next buyer's window is attached afresh.
        desktop::postMessage(m_client->chatWindowOf(c.buyer), desktop::WM_CLOSE, 0, 0);
        runFor(1000);
    }
    // Checked after all three buyers: none of these pages warned, so there were no flashes and no
    // toast at any point.
    EXPECT_TRUE(m_desk.flashes().empty());
    EXPECT_TRUE(mainwindow::toastForm().isHidden());
}

TEST_F(RatingPanel, ARatingAddressOnAForeignHostIsNotFollowed) {
    // The card of tb_far links to a host outside marketHosts. The card of tb_bad links into the
    // market, but that rating page loads an image from a foreign host.
    writeMarketFile("card/tb_far.htm", "买家:<a href=\"http://far.example/rate/x.htm\">x</a>");
    writeMarketFile("card/tb_bad.htm", "买家:<a href=\"{market}/rate/bad.htm\">x</a>");
    // A rating page whose script asks another host for more: the browser reaches nothing there.
    writeMarketFile("rate/bad.htm", "<html><body><p>共</p><img src=\"http://far.example/pixel.gif\">"
                                    "<a href=\"#\" onclick=\"return false\">给他人的评价</a></body></html>");
    startChecker();
    m_client->buyerSays("tb_far", "在吗");
    runFor(5000);
    // Only the card was requested, and no lookup is running or navigating, so the foreign address
    // was not followed.
    EXPECT_EQ(targets().size(), 1u);
    ASSERT_TRUE(m_panel->frmParentIfMade());
    EXPECT_FALSE(m_panel->frmParentIfMade()->lookup().lookupNavigating());
    EXPECT_FALSE(m_panel->frmParentIfMade()->lookup().anyStageRunning());

    m_client->buyerSays("tb_bad", "在吗");
    const auto& blocked = m_panel->frmParentIfMade()->Web1().blocked();
    // Web1().blocked() is held by reference and grows as the browser refuses addresses. The test
    // waits until it holds one and then reads the newest entry.
    ASSERT_TRUE(runUntil([&] { return !blocked.empty(); }, 20000));
    EXPECT_EQ(blocked.back(), "http://far.example/pixel.gif");
    EXPECT_EQ(targets().back(), "/rate/bad.htm");
}

// Each tab is a page of its own, reached through its link; the card's link forwards to the
// rating page first, and every table comes from the page's script a moment after the page.
TEST_F(RatingPanel, TabsThatArePagesOfTheirOwn) {
    // The tabs market replaces the sample market before the panel starts.
    useMarket(QZN_TABS_MARKET_DIR);
    struct Case {
        const char* buyer;
        std::vector<std::string> group0;
        std::vector<std::string> group1;
        bool warned;
    } cases[] = {
        {"buyer_mix",
         {"近期给过他人(3)个差评", "近期给过他人(1)个中评", "近期给过他人(2)个好评", "给过他人所有评价(6)条"},
         {"近期卖家给过他(0)个差评", "近期卖家给过他(0)个中评", "近期卖家给过他(2)个好评",
          "卖家给过他所有评价(2)条"},
         true},
        {"buyer_sellerbad",
         {"近期给过他人(0)个差评", "近期给过他人(0)个中评", "近期给过他人(2)个好评", "给过他人所有评价(2)条"},
         {"近期卖家给过他(2)个差评", "近期卖家给过他(0)个中评", "近期卖家给过他(1)个好评",
          "卖家给过他所有评价(3)条"},
         true},
        {"buyer_notab",
         {"近期给过他人(0)个差评", "近期给过他人(1)个中评", "近期给过他人(1)个好评", "给过他人所有评价(2)条"},
         {"没找到卖家给他的评价"},
         true},
    };
    startChecker();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buyer);
        m_market->http().clearRequests();
        // The flashes are counted before each lookup, so warned is compared only with the flashes
        // this buyer caused.
        const std::size_t flashes = m_desk.flashes().size();
        lookUp(c.buyer);
        // A count of zero means that each stage ended on its own and none ran into its limit.
        EXPECT_EQ(m_panel->frmParentIfMade()->lookup().stagesTimedOut(), 0)
            << "ended by itself, not at a stage's limit";
        EXPECT_EQ(lines(0), c.group0);
        EXPECT_EQ(lines(1), c.group1);
        EXPECT_EQ(m_desk.flashes().size() > flashes, c.warned);
        desktop::postMessage(m_client->chatWindowOf(c.buyer), desktop::WM_CLOSE, 0, 0);
        runFor(1000);
    }
}

TEST_F(RatingPanel, AHungRatingPageCostsOnlyItsOwnLookup) {
    useMarket(QZN_TABS_MARKET_DIR);
    startChecker();
    m_client->buyerSays("buyer_hung", "在吗");
    ASSERT_TRUE(runUntil(
        [&] { return m_panel->frmParentIfMade() && m_panel->frmParentIfMade()->lookup().lookupNavigating(); },
        20000));
    // 200 ms after it loaded, the page's script keeps it busy for good; the page is put aside.
    ASSERT_TRUE(runUntil([&] { return m_panel->frmParentIfMade()->Web1().hungPages() == 1; }, 600000));
    desktop::postMessage(m_client->chatWindowOf("buyer_hung"), desktop::WM_CLOSE, 0, 0);
    runFor(1000);
    // Requests are cleared after the hung buyer's chat is closed, so the five expected targets
    // belong to buyer_sellerbad alone.
    m_market->http().clearRequests();
    lookUp("buyer_sellerbad");
    EXPECT_EQ(targets().size(), 5u) << "the card, the forwarding address, the rating page and its two tabs";
    EXPECT_EQ(m_panel->list().headerText(1), "{2},卖家给[buyer_sellerbad]");
    EXPECT_EQ(lines(1), (std::vector<std::string>{"近期卖家给过他(2)个差评", "近期卖家给过他(0)个中评",
                                                  "近期卖家给过他(1)个好评", "卖家给过他所有评价(3)条"}));
    // Exactly five flashes: one warning from buyer_sellerbad, and none from the hung page.
    EXPECT_EQ(m_desk.flashes().size(), 5u) << "the warning";
}

// The browser itself: a page that leaves a question unanswered is replaced by a fresh one on the
// start page, which answers; the question gets no view.
TEST_F(RatingPanel, ABrowserPageThatDoesNotAnswerIsPutAsideForOneThatDoes) {
    useMarket(QZN_TABS_MARKET_DIR);
    // The browser is used on its own, with only the local host allowed and the copied test page as
    // its start page.
    RatingWeb web({"127.0.0.1"}, m_folder.path + "/bin/test.htm");
    bool loaded = false;
    web.setOnDocumentComplete([&] { loaded = true; });
    web.navigate(m_market->baseUrl() + "/rate/buyer_hung/index.htm");
    ASSERT_TRUE(runUntil([&] { return loaded; }, 100000));
    EXPECT_FALSE(web.onStartPage());
    // Questions, a moment apart, until one finds the page hung.
    std::optional<PageView> last;
    // Asks for one table up to 1000 times, stopping once a page is counted as hung. Each answered
    // question must come from the buyer_hung page, and an empty answer ends the loop.
    for (int asked = 0; asked < 1000 && web.hungPages() == 0; ++asked) {
        bool answered = false;
        web.ask({"", {"J_tab_3_table"}}, [&](std::optional<PageView> v) {
            answered = true;
            last = std::move(v);
        });
        ASSERT_TRUE(runUntil([&] { return answered; }, 600000));
        if (!last)
            break;
        EXPECT_NE(last->bodyText.find("buyer_hung"), std::string::npos);
        runFor(100);
    }
    EXPECT_EQ(web.hungPages(), 1);
    // The empty answer belongs to the question the hung page left unanswered.
    EXPECT_FALSE(last) << "the question the page left unanswered";
    EXPECT_TRUE(web.onStartPage());
    // The fresh page answers (with no document until its first load), soon from the start page.
    for (int asked = 0; asked < 100 && !(last && last->bodyText == "0"); ++asked) {
        bool answered = false;
        web.ask({"", {}}, [&](std::optional<PageView> v) {
            answered = true;
            last = std::move(v);
        });
        ASSERT_TRUE(runUntil([&] { return answered; }, 100000));
        runFor(100);
    }
    ASSERT_TRUE(last);
    EXPECT_EQ(last->bodyText, "0");
    EXPECT_EQ(web.hungPages(), 1);
    // Only one page is counted as hung, and no question is left pending.
    EXPECT_FALSE(web.busy());
}

TEST_F(RatingPanel, DockingFollowsTheChatWindow) {
    startChecker();
    const Hwnd chat = m_client->buyerSays("tb_nobody", "在吗");
    ASSERT_TRUE(runUntil([&] { return shared::curChatHwnd == chat; }, 2000));
    // The panel follows the chat in the first and last cases. The cases at left 5 and top 8 leave
    // it where the previous case put it. SCOPED_TRACE uses left, which differs in each case.
    struct Case {
        int left, top;
        bool moves;
    } cases[] = {{300, 200, true}, {5, 200, false}, {300, 8, false}, {400, 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        const desktop::Rect before = m_panel->formWindow().outerRect();
        // The move is followed by bringing the chat window to the front and running 400 ms, the
        // span the test gives the panel to follow.
        desktop::moveWindow(chat, c.left, c.top, 400, 300);
        desktop::setForegroundWindow(chat);
        runFor(400);
        const desktop::Rect after = m_panel->formWindow().outerRect();
        if (c.moves) {
            EXPECT_EQ(after.right, c.left);
            EXPECT_EQ(after.top, ui::twipsToPixels(c.top * ui::twipsPerPixel() + 648));
        } else {
            EXPECT_EQ(after.left, before.left);
            EXPECT_EQ(after.top, before.top);
        }
    }
    // Closing the chat window detaches the panel.
    desktop::postMessage(chat, desktop::WM_CLOSE, 0, 0);
    runFor(500);
    // Checks only that the closed chat is no longer the current one.
    EXPECT_NE(shared::curChatHwnd, chat);
}

TEST_F(RatingPanel, TheWorkbenchReaderLooksUpEachBuyerItShows) {
    startChecker();
    const Hwnd workbench = m_client->openWorkbench();
    ASSERT_TRUE(m_client->showInWorkbench("tb_lanlan"));
    desktop::setForegroundWindow(workbench);
    // The panel attaches to the workbench itself, and curChatKind reads 2.
    ASSERT_TRUE(runUntil([&] { return shared::curChatHwnd == workbench; }, 5000));
    EXPECT_EQ(shared::curChatKind, 2);
    // Waits up to 60 virtual seconds for both groups to have four lines.
    ASSERT_TRUE(runUntil([&] { return lines(0).size() == 4 && lines(1).size() == 4; }, 60000));
    EXPECT_EQ(lines(0)[2], "近期给过他人(3)个好评");
    EXPECT_EQ(m_panel->lastWorkbenchBuyer, "tb_lanlan");
    // Docked 20 twips below the workbench's top.
    desktop::Rect rect;
    ASSERT_TRUE(desktop::getWindowRect(workbench, rect));
    // Docked 20 twips below the workbench's top, converted the same way as the 648 twips beside a
    // chat window.
    EXPECT_EQ(m_panel->formWindow().outerRect().top, ui::twipsToPixels(rect.top * ui::twipsPerPixel() + 20));
}

// ---- the panel's commands and the report request

TEST_F(RatingPanel, StartStopCaptionsAndTheTwoFaces) {
    m_panel = Main();
    ASSERT_TRUE(m_panel);
    // isVisibleTo checks visibility relative to the panel, so the faces can be checked whatever
    // the panel's own window state is.
    EXPECT_TRUE(m_panel->Frame1()->isVisibleTo(m_panel.get()));
    EXPECT_FALSE(m_panel->Frame2()->isVisibleTo(m_panel.get()));
    click("cmdStop");
    EXPECT_EQ(m_panel->cmdStop()->text().toStdString(), "停用");
    EXPECT_FALSE(memory().checkerStopped);
    click("cmdStop");
    EXPECT_EQ(m_panel->cmdStop()->text().toStdString(), "启用");
    EXPECT_TRUE(memory().checkerStopped);
    click("cmdBad");
    EXPECT_FALSE(m_panel->Frame1()->isVisibleTo(m_panel.get()));
    EXPECT_TRUE(m_panel->Frame2()->isVisibleTo(m_panel.get()));
    // The design values of the report form.
    EXPECT_TRUE(m_panel->OptID(0)->isChecked());
    EXPECT_FALSE(m_panel->OptID(1)->isEnabled());
    EXPECT_FALSE(m_panel->OptID(2)->isEnabled());
    EXPECT_TRUE(m_panel->Option3(5)->isChecked());
    EXPECT_EQ(m_panel->Option3(5)->text().toStdString(), "挑剔着");
    EXPECT_EQ(m_panel->txtcon()->toPlainText().toStdString(), "(聊天记录或其他说明)：\n");
    // The click handler clears this placeholder text from the account box.
    m_panel->txtId()->setText("请输入..");
    m_panel->txtIdClick();
    EXPECT_TRUE(m_panel->txtId()->text().isEmpty());
    click("CmdBack");
    EXPECT_TRUE(m_panel->Frame1()->isVisibleTo(m_panel.get()));
    EXPECT_FALSE(m_panel->Frame2()->isVisibleTo(m_panel.get()));
}

// Fixture for the report tests: the report address answers "ok", and the panel starts on its
// report face. The checker itself is never started here.
class RatingReport : public RatingPanel {
protected:
    void SetUp() override {
        RatingPanel::SetUp();
        fixture::Reply ok;
        ok.body = "ok";
        m_market->http().setReply("/qzn/jubao.asp", ok);
        m_panel = Main();
        ASSERT_TRUE(m_panel);
        click("cmdBad");
    }
    void fill(const std::string& account, const std::string& evidence) {
        m_panel->txtId()->setText(QString::fromStdString(account));
        m_panel->txtcon()->setPlainText(QString::fromStdString(evidence));
    }
    std::vector<std::string> reports() {
        std::vector<std::string> out;
        for (const auto& r : m_market->http().requests())
            if (r.path == "/qzn/jubao.asp")
                out.push_back(r.target);
        return out;
    }
};

TEST_F(RatingReport, TheRequestLineAndItsConfirmation) {
    // The own name set here is sent as CURmyKfName.
    memory().curOwnName = "青禾宝小店";
    fill("坏 a&b", "(聊天记录或其他说明)：\n骗子");
    click("Command3");
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0],
              "/qzn/jubao.asp?txtId=%BB%B5%20a%26b&fromSite=0&jbType=5&content=%28%C1%C4%CC%EC%BC%C7%C2"
              "%BC%BB%F2%C6%E4%CB%FB%CB%B5%C3%F7%29%A3%BA%0D%0A%C6%AD%D7%D3&CURmyKfName=%C7%E0%BA%CC%B1"
              "%A6%D0%A1%B5%EA");
    EXPECT_EQ(m_panel->notice(), "已经举报该账号，谢谢。");
    EXPECT_EQ(toastText(), "已经举报该账号，谢谢。");
    // After a confirmed report, both texts are emptied and the panel goes back to the rating face.
    EXPECT_TRUE(m_panel->txtId()->text().isEmpty());
    EXPECT_TRUE(m_panel->txtcon()->toPlainText().isEmpty());
    EXPECT_TRUE(m_panel->Frame1()->isVisibleTo(m_panel.get()));

    // Nothing chosen: the number of options stands in.
    click("cmdBad");
    // Radio buttons in an exclusive group cannot be unchecked, so auto-exclusivity is switched off
    // first. The loops cover 3 and 8 buttons, the values sent as fromSite=3 and jbType=8.
    for (int i = 0; i < 3; ++i) {
        m_panel->OptID(i)->setAutoExclusive(false);
        m_panel->OptID(i)->setChecked(false);
    }
    for (int i = 0; i < 8; ++i) {
        m_panel->Option3(i)->setAutoExclusive(false);
        m_panel->Option3(i)->setChecked(false);
    }
    memory().curOwnName.clear();
    fill("x", "y");
    click("Command3");
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_EQ(reports()[1], "/qzn/jubao.asp?txtId=x&fromSite=3&jbType=8&content=y&CURmyKfName=");
}

TEST_F(RatingReport, NothingIsSentIncompleteWithoutAServerOrTwice) {
    // An empty account gives a notice and sends nothing, and the evidence text stays as typed.
    fill("", "证据");
    click("Command3");
    EXPECT_EQ(m_panel->notice(), "请填写完整的内容");
    EXPECT_TRUE(m_panel->Frame1()->isVisibleTo(m_panel.get()));
    EXPECT_EQ(m_panel->txtcon()->toPlainText().toStdString(), "证据") << "kept for the next try";

    // With the maker key gone, a complete report is refused before any request is made.
    ASSERT_TRUE(shared::deleteIniKey("server", "maker", m_folder.path + "/bin/qzn.ini"));
    fill("a", "b");
    click("Command3");
    EXPECT_EQ(m_panel->notice(), "没有设置举报服务器，举报无法发送。");
    EXPECT_TRUE(reports().empty());

    // A second press while the first report is on its way sends nothing more.
    setServer("maker", m_market->baseUrl());
    int started = 0;
    // The replacement request presses Command3 again during its first wait and reports itself done
    // on the fourth wait. started counts the requests made, so a count of 1 shows the second press
    // made none. The replacement is removed right after the click, since it captures the counter
    // and the panel by reference.
    setPageTransport([&](const std::string&) -> std::unique_ptr<PageRequest> {
        ++started;
        struct Pressing : PageRequest {
            FrmWW* panel;
            int waits = 0;
            explicit Pressing(FrmWW* p) : panel(p) {}
            bool wait(int) override {
                if (++waits == 1)
                    panel->command3Click();
                return waits > 3;
            }
            std::string body() const override { return "ok"; }
            int status() const override { return 200; }
        };
        return std::make_unique<Pressing>(m_panel.get());
    });
    click("Command3");
    setPageTransport({});
    EXPECT_EQ(started, 1);
    EXPECT_EQ(m_panel->notice(), "已经举报该账号，谢谢。");
}

TEST_F(RatingReport, AFailedOrUnansweredReportSaysSoAndKeepsTheTexts) {
    // A 500 answer counts as not delivered: the notice says so, both texts stay, and no toast
    // appears.
    fixture::Reply failing;
    failing.status = 500;
    m_market->http().setReply("/qzn/jubao.asp", failing);
    fill("a", "b");
    click("Command3");
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_EQ(m_panel->notice(), "举报没有送达，请稍后再试。");
    EXPECT_EQ(m_panel->txtId()->text().toStdString(), "a");
    EXPECT_EQ(m_panel->txtcon()->toPlainText().toStdString(), "b");
    EXPECT_TRUE(mainwindow::toastForm().isHidden());

    // No answer within 30 seconds.
    setPageTransport([](const std::string&) -> std::unique_ptr<PageRequest> {
        struct Silent : PageRequest {
            bool wait(int) override { return false; }
            std::string body() const override { return {}; }
            int status() const override { return 0; }
        };
        return std::make_unique<Silent>();
    });
    const std::int64_t start = m_desk.loop().nowMs();
    click("cmdBad");
    click("Command3");
    setPageTransport({});
    EXPECT_GE(m_desk.loop().nowMs() - start, 31000);
    EXPECT_EQ(m_panel->notice(), "举报没有送达，请稍后再试。");
    EXPECT_EQ(m_panel->txtId()->text().toStdString(), "a");
    EXPECT_TRUE(m_panel->Command3()->isEnabled());
}

TEST_F(RatingReport, OthersReportsOpenInTheBrowserOnlyOverHttp) {
    // Without a reportSite key, Command2 starts no program.
    click("Command2");
    EXPECT_TRUE(m_processes.spawned.empty()) << "no page set: nothing opens";
    setServer("reportSite", "reports.maker.test/list.asp");
    click("Command2");
    ASSERT_EQ(m_processes.spawned.size(), 1u);
    EXPECT_EQ(m_processes.spawned[0],
              (std::vector<std::string>{"xdg-open", "http://reports.maker.test/list.asp"}));
    // An address that would be two arguments is refused.
    m_panel->openWeb("https://reports.maker.test/a b");
    EXPECT_EQ(m_processes.spawned.size(), 1u);
    m_panel->openWeb("  https://reports.maker.test/x  ");
    ASSERT_EQ(m_processes.spawned.size(), 2u);
    EXPECT_EQ(m_processes.spawned[1][1], "https://reports.maker.test/x");
}

} // namespace
