// The suite as separate programs on real time: the demo's conversation through the desktop
// service, the same conversation in one process on the virtual clock, one assistant per
// desktop, and the assistant closed from another program. Every wait has a deadline.

#include "demo/Automation.h"
#include "demo/DemoFolder.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/RemoteDesktop.h"
#include "tests/support/ChildProcess.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qzn::demo {
namespace {

namespace dt = qzn::desktop;
using namespace std::chrono_literals;

const std::string kBin = QZN_PROGRAM_FOLDER;

struct Event {
    std::string event;
    std::string buyer;
    std::string text;
};

std::vector<Event> readTranscript(const std::string& path) {
    std::vector<Event> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        out.push_back({o.value("event").toString().toStdString(), o.value("buyer").toString().toStdString(),
                       o.value("text").toString().toStdString()});
    }
    return out;
}

using e2e::eventually;
using e2e::finish;
using e2e::spawn;

class DemoEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qzn-e2e-demo-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }

    std::vector<Event> runDemo(const std::vector<std::string>& extra, const std::string& name) {
        const std::string transcript = m_dir + "/" + name + ".jsonl";
        std::vector<std::string> args = {"--transcript", transcript};
        args.insert(args.end(), extra.begin(), extra.end());
        const pid_t demo = spawn(kBin + "/qzn-demo", args, m_dir + "/" + name + ".out");
        EXPECT_GT(demo, 0);
        EXPECT_EQ(finish(demo, 55s), 0) << "see " << m_dir << "/" << name << ".out";
        // The programs' Qt and web engine messages stay in the log, out of the conversation.
        const std::string out = readFile(m_dir + "/" + name + ".out");
        for (const char* noise : {"raise()", "GL Type", "XDG_RUNTIME_DIR", "graphics backend"})
            EXPECT_EQ(out.find(noise), std::string::npos) << noise << " in " << out;
        const auto named = out.find("the programs' messages: ");
        if (named != std::string::npos) {
            const std::string log = out.substr(named + 24, out.find('\n', named) - named - 24);
            EXPECT_FALSE(readFile(log).empty()) << log;
            std::system(("rm -rf '" + log.substr(0, log.rfind('/')) + "'").c_str());
        }
        return readTranscript(transcript);
    }

    static std::string readFile(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string m_dir;
};

// The sample script: a matched answer, a question the knowledge base does not know (a random
// "/:>_<" reply), and goodbyes answered with the closing words.
void expectSampleConversation(const std::vector<Event>& events) {
    std::vector<std::string> sends;
    for (const Event& e : events)
        if (e.event == "send")
            sends.push_back(e.buyer + "|" + e.text.substr(0, e.text.find('\n')));
    ASSERT_EQ(sends.size(), 6u);
    EXPECT_EQ(sends[0], "tb_xiaoming|亲，下午四点前付款当天发货，之后的订单第二天上午发出哦。");
    EXPECT_EQ(sends[1], "tb_lanlan|亲，支持七天无理由退换货，商品不影响二次销售即可，请在订单里申请哦。");
    EXPECT_EQ(sends[2].rfind("小红爱购物|/:>_<", 0), 0u) << sends[2];
    for (int i = 3; i < 6; ++i)
        EXPECT_NE(sends[i].find("欢迎下次再来"), std::string::npos) << sends[i];
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const Event& e) { return e.event == "close"; }),
              6);
}

TEST_F(DemoEndToEnd, SeparateProgramsPlayTheSampleConversationAndFastGivesTheSameEvents) {
    const auto separate = runDemo({}, "separate");
    expectSampleConversation(separate);
    const auto fast = runDemo({"--fast"}, "fast");
    expectSampleConversation(fast);
    ASSERT_EQ(separate.size(), fast.size());
    for (std::size_t i = 0; i < separate.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(separate[i].event, fast[i].event);
        EXPECT_EQ(separate[i].buyer, fast[i].buyer);
        // The reply to a question nobody taught it is picked at random.
        if (separate[i].text.rfind("/:>_<", 0) != 0) {
            EXPECT_EQ(separate[i].text, fast[i].text);
        }
    }
}

TEST_F(DemoEndToEnd, BadInputIsRefusedWithAClearMessageAndChangesNothing) {
    const std::string notADatabase = m_dir + "/notes.dll";
    std::ofstream(notADatabase) << "not a database";
    const std::string badScript = m_dir + "/bad.txt";
    std::ofstream(badScript) << "a line without a tab\n";
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--db", m_dir + "/missing.dll"}, "cannot read the database"},
        {{"--db", m_dir}, "cannot read the database"},
        {{"--db", notADatabase}, "is not a knowledge database"},
        {{"--db", notADatabase, "--seller", "tb_seller", "--fast"}, "is not a knowledge database"},
        {{"--script", badScript}, "cannot be played: line 1"},
        {{"--speed"}, "unknown option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const pid_t demo = spawn(kBin + "/qzn-demo", c.args, m_dir + "/bad.out");
        EXPECT_EQ(finish(demo, 20s), 2);
        EXPECT_NE(readFile(m_dir + "/bad.out").find(c.says), std::string::npos)
            << readFile(m_dir + "/bad.out");
    }
    EXPECT_EQ(readFile(notADatabase), "not a database");
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/missing.dll"));
}

// The assistant alone on a desktop of the test's own.
class AssistantOnDesktop : public DemoEndToEnd {
protected:
    void SetUp() override {
        DemoEndToEnd::SetUp();
        ASSERT_EQ(m_folder.make(kBin, kBin + "/answer.dll"), "");
        ::setenv("QZN_DESKTOP", m_folder.desktopAddress().c_str(), 1);
        ::setenv("QZN_PROGRAM_DIR", m_folder.programFolder().c_str(), 1);
        ::setenv("QZN_ROOT", m_folder.root().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::string error;
        m_desktop =
            dt::RemoteDesktop::connect(m_folder.desktopAddress(), "test.exe", &error, kBin + "/qzn-desktopd");
        ASSERT_TRUE(m_desktop) << error;
        m_scoped = std::make_unique<dt::ScopedDesktop>(*m_desktop);
        m_first = spawn(kBin + "/Qzn智能客服", {}, m_dir + "/first.out");
        ASSERT_GT(m_first, 0);
        // Start-up has finished once the seller account is shown.
        ASSERT_TRUE(eventually(
            [&] { return mainWindows().size() == 1 && findControls(mainWindows().front()).ready(); }, 30s));
    }
    void TearDown() override {
        if (m_first > 0)
            finish(m_first, 0s);
        m_scoped.reset();
        m_desktop.reset();
        for (const char* name : {"QZN_DESKTOP", "QZN_PROGRAM_DIR", "QZN_ROOT"})
            ::unsetenv(name);
        DemoEndToEnd::TearDown();
    }

    std::vector<dt::Hwnd> mainWindows() {
        std::vector<dt::Hwnd> out;
        for (dt::Hwnd h = dt::findWindowEx(0, 0, std::string(kFormClass), std::string(kMainCaption)); h;
             h = dt::findWindowEx(0, h, std::string(kFormClass), std::string(kMainCaption)))
            out.push_back(h);
        return out;
    }

    DemoFolder m_folder;
    std::unique_ptr<dt::RemoteDesktop> m_desktop;
    std::unique_ptr<dt::ScopedDesktop> m_scoped;
    pid_t m_first = -1;
};

TEST_F(AssistantOnDesktop, ASecondStartBringsTheFirstForward) {
    const dt::Hwnd first = mainWindows().front();
    // Another window in front first, so that bringing forward shows.
    dt::WindowSpec spec;
    spec.className = "Notepad";
    spec.title = "另一个程序";
    spec.rect = {0, 0, 300, 200};
    spec.style = dt::WS_VISIBLE;
    const dt::Hwnd other = dt::createWindow(spec);
    ASSERT_TRUE(dt::setForegroundWindow(other));
    ASSERT_EQ(dt::getForegroundWindow(), other);

    const pid_t second = spawn(kBin + "/Qzn智能客服", {}, m_dir + "/second.out");
    EXPECT_EQ(finish(second, 30s), 0);
    EXPECT_EQ(mainWindows(), std::vector<dt::Hwnd>{first});
    EXPECT_TRUE(eventually([&] { return dt::getForegroundWindow() == first; }, 10s));
    int status = 0;
    EXPECT_EQ(::waitpid(m_first, &status, WNOHANG), 0) << "the first assistant still runs";
}

TEST_F(AssistantOnDesktop, WmCloseFromAnotherProgramEndsTheAssistantWhileItsToastIsUp) {
    const dt::Hwnd main = mainWindows().front();
    // A work-mode notice puts the toast up; the close comes while it stands.
    const dt::Hwnd fullAutomatic = findControls(main).fullAutomatic;
    ASSERT_NE(fullAutomatic, 0u);
    ASSERT_TRUE(dt::postMessage(fullAutomatic, dt::BM_CLICK, 0, 0));
    dt::Hwnd toast = 0;
    ASSERT_TRUE(eventually(
        [&] {
            toast = dt::findWindow(std::string(kFormClass), std::string("青禾宝-->温馨提示"));
            return toast != 0 && dt::isWindowVisible(toast);
        },
        10s));

    ASSERT_TRUE(dt::postMessage(main, dt::WM_CLOSE, 0, 0));
    EXPECT_EQ(finish(m_first, 30s), 0);
    m_first = -1;
    EXPECT_FALSE(dt::isWindow(main));
    EXPECT_FALSE(dt::isWindow(toast));
    EXPECT_TRUE(mainWindows().empty());
}

} // namespace
} // namespace qzn::demo
