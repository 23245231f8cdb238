/*
 * Checks the keyword dialog from start to finish. Each test gets a fresh program folder with a new
 * answer database, an engine connection string pointing at it, a local HTTP fixture server and an
 * open form from showKeyWordForm. Tests fill the three boxes and press buttons by sending BM_CLICK
 * to the control handles. They then compare the message boxes recorded by the test desktop, the
 * rows in qzn_qst and the requests the server saw. The server/maker key in qzn.ini decides whether
 * a report is sent and to which base address, so setMaker must run before the click it is meant to
 * affect.
 */
#include "kefujiqiren/dialogs/FrmKeyWord.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "platform/db/Database.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/paths/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxes.h"
#include "shared/Modini.h"
#include "tests/fixtures/HttpFixtureServer.h"
#include "tests/support/TempFolder.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qzn;
using namespace qzn::desktop;
using qzn::dialogs::FrmKeyWord;
using qzn::fixture::HttpFixtureServer;
using qzn::fixture::Reply;

namespace {

// The report path, relative to the maker base address; replies are registered for it on the
// fixture server.
constexpr const char* kUploadPath = "/qzn/addKeyWords.asp";

// Builds a canned server reply; delayMs holds the reply back so a slow server can be simulated.
Reply reply(int status, std::string body, int delayMs = 0) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.delayMs = delayMs;
    return r;
}

// Finds a loopback port with nothing listening on it: the socket is bound to port 0, the kernel
// picks a free port, and the socket is closed without ever listening, so a connection to that port
// is expected to be refused.
int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // getsockname fills the port in network byte order, hence the ntohs.
    return ntohs(addr.sin_port);
}

class KeyWordDialogTest : public ::testing::Test {
public:
    // Widgets need an application object, created once for the whole suite.
    static void SetUpTestSuite() { ui::testApplication(); }

    // The program folder is set first because the database, the ini file and the connection string
    // all derive from it; the seller account set here reappears as CURmyKfName in the report
    // address.
    void SetUp() override {
        paths::setProgramFolder(m_folder);
        ui::setProgramTitle("青禾宝智能客服人");
        engine::resetMemory();
        engine::memory().settings.sellerAccount = "tb_小店";
        auto created = db::Database::create(m_folder + "/answer.dll");
        ASSERT_TRUE(created.ok()) << created.error();
        m_db.emplace(std::move(*created));
        engine::buildConnString(m_folder + "\\answer.dll");
        ASSERT_TRUE(m_server.start());
        // The returned form is kept for the tests; pumping lets its load run, and boxes shown
        // while loading are dropped so each test sees only its own.
        form = &dialogs::showKeyWordForm();
        pump();
        m_desk.messageBoxes().clear();
    }
    void TearDown() override {
        // The fixture deletes the form itself, before the server and database it used are torn
        // down.
        delete form;
        m_server.stop();
        m_db.reset();
        engine::resetMemory();
        paths::setProgramFolder({});
    }

    // An empty address removes the key, giving the "no server set" case; otherwise the key is
    // written into qzn.ini in the program folder.
    void setMaker(const std::string& address) {
        if (address.empty())
            shared::deleteIniKey("server", "maker", m_folder + "/qzn.ini");
        else
            ASSERT_TRUE(shared::writeIni("server", "maker", address, m_folder + "/qzn.ini"));
    }
    void pump() { m_desk.loop().doEvents(); }
    Hwnd control(const std::string& name) { return form->formWindow().controlHwnd(name); }
    // The click goes through the desktop message API as a real button press would, and the pump
    // lets the handler and any queued events finish before the checks.
    void click(const std::string& name) {
        sendMessage(control(name), BM_CLICK, 0, 0);
        pump();
    }
    // Title and text are joined with "|" so one comparison covers both.
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (const auto& b : m_desk.boxes())
            out.push_back(b.title + "|" + b.text);
        return out;
    }
    std::int64_t rows() { return *m_db->rowCount("qzn_qst"); }
    std::vector<std::string> texts() {
        return {form->keywordText(), form->questionText(), form->answerText()};
    }

    TestDesktop m_desk{"Qzn智能客服.exe"};
    TempFolder m_temp{TempFolder::Use::Plain, "qzn-kw"};
    std::string m_folder = m_temp.path;
    std::optional<db::Database> m_db;
    HttpFixtureServer m_server;
    FrmKeyWord* form = nullptr;
};

} // namespace

TEST_F(KeyWordDialogTest, LoadsTopmostWithTheDesignedControls) {
    EXPECT_EQ(findWindow(std::string("ThunderRT6FormDC"), std::string("添加关键字和问题、答案")),
              form->hwnd());
    EXPECT_TRUE(current().isTopmost(form->hwnd()));
    for (const char* name : {"txtKeyWord", "TxtQST", "TxtResult", "CmdSave", "Command1"})
        EXPECT_NE(control(name), 0) << name;
    EXPECT_EQ(getWindowText(control("CmdSave")), "添 加");
    EXPECT_EQ(getWindowText(control("Command1")), "关 闭");
}

// Exactly empty boxes are refused one at a time, in the order keyword, question, answer, with the
// focus on the box; nothing is stored or sent.
TEST_F(KeyWordDialogTest, EmptyBoxesAreRefusedInOrderWithTheFocusOnTheBox) {
    // A server is set so that any request leaking past a refusal would be recorded and fail the
    // final check.
    setMaker(m_server.baseUrl());
    struct Case {
        std::string keyword, question, answer, message;
        QWidget* focus;
    } cases[] = {
        {"", "", "", "请输入关键字", form->txtKeyWord()},
        {"", "q", "a", "请输入关键字", form->txtKeyWord()},
        {"k", "", "a", "请输入包含关键字的问题", form->TxtQST()},
        {"k", "q", "", "请输入回复用的答案", form->TxtResult()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        m_desk.messageBoxes().clear();
        // The boxes are set exactly, with no blanks, so the refusal comes from emptiness alone.
        form->setTexts(c.keyword, c.question, c.answer);
        click("CmdSave");
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"提示|" + c.message});
        EXPECT_EQ(form->focusWidget(), c.focus);
        // A refusal leaves every box as typed.
        EXPECT_EQ(texts(), (std::vector<std::string>{c.keyword, c.question, c.answer}));
    }
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(m_server.requests().empty());
}

// A new entry: stored cleaned and approved, the success message, the exact report address with
// every value GBK-encoded, the boxes emptied and the form still open. The same keyword again:
// the duplicate message with the cleaned keyword, nothing stored, nothing sent, the boxes kept.
TEST_F(KeyWordDialogTest, AddsReportsAndRefusesTheSameKeywordAgain) {
    setMaker(m_server.baseUrl());
    m_server.setReply(kUploadPath, reply(200, "ok"));
    // Blanks around the values and the apostrophe are removed before storing: " 包邮's " becomes
    // "包邮s" and "全国包邮 " becomes "全国包邮".
    form->setTexts(" 包邮's ", "包邮吗？", "全国包邮 ");
    click("CmdSave");

    EXPECT_EQ(boxTexts(), std::vector<std::string>{"提示|保存新的关键字成功"});
    ASSERT_EQ(m_server.requests().size(), 1u);
    EXPECT_EQ(m_server.lastRequest().method, "GET");
    // The query carries four parameters, each percent-encoded from its GBK bytes; even the
    // underscore of the seller account is escaped, as %5F.
    EXPECT_EQ(m_server.lastRequest().target,
              "/qzn/addKeyWords.asp?keyWords=%B0%FC%D3%CAs&Question=%B0%FC%D3%CA%C2%F0%A3%BF"
              "&Answer=%C8%AB%B9%FA%B0%FC%D3%CA&CURmyKfName=tb%5F%D0%A1%B5%EA");
    auto rs = *m_db->query("select keywords, Question, Answer, passed from qzn_qst");
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.field("keywords").toText(), "包邮s");
    EXPECT_EQ(rs.field("Question").toText(), "包邮吗？");
    EXPECT_EQ(rs.field("Answer").toText(), "全国包邮");
    // passed is stored as 1, so the entry counts as approved.
    EXPECT_EQ(rs.field("passed").toInteger(), 1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"", "", ""}));
    EXPECT_TRUE(form->formWindow().isLoaded());
    EXPECT_TRUE(form->isVisible());

    m_desk.messageBoxes().clear();
    // "包邮s " cleans to the stored "包邮s", so the duplicate is found after cleaning, and the message
    // names the cleaned form.
    form->setTexts("包邮s ", "other", "other");
    click("CmdSave");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"提示|已经存在【包邮s】的关键字，请修改"});
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(m_server.requests().size(), 1u);
    EXPECT_EQ(texts(), (std::vector<std::string>{"包邮s ", "other", "other"}));
}

// The report's answer does not matter: a slow server is given up after 3 s while the form keeps
// running, a 404 and a refused connection change nothing; without a server set no request goes.
TEST_F(KeyWordDialogTest, TheReportsFateNeverChangesTheSave) {
    // The 5000 ms delay is longer than the 3 s limit, so the slow case must finish between 2900
    // and 4500 ms.
    m_server.setReply(kUploadPath, reply(200, "late", 5000));
    // The 404 case uses base + "/gone", so its report lands on this path instead of the normal
    // one.
    m_server.setReply("/gone/qzn/addKeyWords.asp", reply(404, "not found"));
    struct Case {
        std::string name, maker;
        int minMs, maxMs;
        std::size_t requests;
    } cases[] = {
        {"slow", m_server.baseUrl(), 2900, 4500, 1},
        {"404", m_server.baseUrl() + "/gone", 0, 2000, 1},
        {"refused", "http://127.0.0.1:" + std::to_string(closedPort()), 0, 2000, 0},
        {"not set", "", 0, 2000, 0},
    };
    // Each save uses a fresh keyword ("词1", "词2", …) so that none is refused as a duplicate and
    // the row count equals n.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setMaker(c.maker);
        m_server.clearRequests();
        m_desk.messageBoxes().clear();
        int ticks = 0;
        // A 50 ms timer runs through the click; about 3 s of waiting yields some 60 ticks, so more
        // than 20 shows the event loop kept running during the wait.
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(50);
        form->setTexts("词" + std::to_string(++n), "q", "a");
        auto started = std::chrono::steady_clock::now();
        click("CmdSave");
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                .count();
        EXPECT_GE(ms, c.minMs);
        EXPECT_LT(ms, c.maxMs);
        // Only the slow case waits long enough for the tick count to mean anything.
        if (c.minMs > 0) {
            EXPECT_GT(ticks, 20); // the form's events ran during the wait
        }
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"提示|保存新的关键字成功"});
        EXPECT_EQ(m_server.requests().size(), c.requests);
        EXPECT_EQ(rows(), n);
        EXPECT_EQ(texts(), (std::vector<std::string>{"", "", ""}));
        EXPECT_TRUE(form->formWindow().isLoaded());
    }
}

TEST_F(KeyWordDialogTest, ADatabaseThatCannotBeOpenedStoresNothingSaysWhyAndKeepsTheBoxes) {
    setMaker(m_server.baseUrl());
    // Points the connection at a file that does not exist; the message shows the path with a
    // forward slash, though it was given with a backslash.
    engine::buildConnString(m_folder + "\\gone.dll");
    form->setTexts("包邮", "q", "a");
    click("CmdSave");
    ASSERT_EQ(m_desk.boxes().size(), 1u);
    EXPECT_EQ(m_desk.boxes()[0].text, "保存失败：找不到数据库文件：" + m_folder + "/gone.dll");
    EXPECT_EQ(texts(), (std::vector<std::string>{"包邮", "q", "a"}));
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_EQ(rows(), 0);
}

// Other windows fill the boxes before showing it; "关 闭" unloads it, and the next showing starts
// with empty boxes.
TEST_F(KeyWordDialogTest, OpensPrefilledAndStartsEmptyAfterAClose) {
    // Showing again while the form is open returns the same form and replaces the box texts; the
    // \r\n inside the question is kept as it is.
    FrmKeyWord& same = dialogs::showKeyWordForm("发票", "能开发票吗\r\n谢谢", "可以");
    EXPECT_EQ(&same, form);
    EXPECT_EQ(texts(), (std::vector<std::string>{"发票", "能开发票吗\r\n谢谢", "可以"}));
    EXPECT_TRUE(form->isVisible());

    // Closing unloads the window, but the object stays alive, so the same pointer is shown again
    // below.
    click("Command1");
    EXPECT_FALSE(form->formWindow().isLoaded());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(rows(), 0);

    dialogs::showKeyWordForm();
    pump();
    EXPECT_TRUE(form->formWindow().isLoaded());
    EXPECT_TRUE(current().isTopmost(form->hwnd()));
    EXPECT_EQ(texts(), (std::vector<std::string>{"", "", ""}));
}
