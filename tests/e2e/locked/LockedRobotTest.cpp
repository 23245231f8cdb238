// The seller away: the robot at work in full-automatic mode while the idle lock holds a real X
// screen with a window manager, the suite's separate programs on real time. The lock, started on
// a locked state, minimises every window every two seconds, the running main window and the chat
// windows included; three buyers write meanwhile. Each is answered in their own chat window and
// the chat closed while the lock still holds the screen, and never is more than one "do not
// minimise" box up. The password typed on the keyboard without a click unlocks it (through the X
// server's test extension; without its library through the desktop). After the unlock that one
// box is there to be answered and the main window shows on the desktop and on the screen. Every
// wait has a deadline. Without Xvfb and openbox the test is skipped.

#include "demo/Automation.h"
#include "desktoptools/lock/Module3.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/Automation.h"
#include "tests/support/SuiteOnRealScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qzn::lock {
namespace {

namespace dt = qzn::desktop;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::eventually;
using e2e::readFile;

constexpr const char* kPassword = "abc123";

// The transcript's lines of one kind for one buyer.
std::vector<std::string> events(const std::string& transcript, const std::string& kind,
                                const std::string& buyer) {
    std::vector<std::string> out;
    std::istringstream lines(transcript);
    for (std::string line; std::getline(lines, line);)
        if (line.find("\"event\": \"" + kind + "\"") != std::string::npos &&
            line.find("\"buyer\": \"" + buyer + "\"") != std::string::npos)
            out.push_back(line);
    return out;
}

// The message boxes on the desktop.
std::vector<dt::Hwnd> boxes() {
    std::vector<dt::Hwnd> out;
    for (dt::Hwnd h : dt::current().topLevelWindows())
        if (dt::getClassName(h) == dt::MESSAGE_BOX_CLASS && dt::isWindowVisible(h))
            out.push_back(h);
    return out;
}

class RobotUnderTheLock : public qzn::testing::SuiteOnRealScreen {
protected:
    RobotUnderTheLock() : SuiteOnRealScreen("qzn-locked-robot", "answer.sample.dll") {}

    // Waits as eventually does, counting the boxes up at each look.
    bool watching(const std::function<bool()>& done, std::chrono::seconds limit) {
        return eventually(
            [&] {
                m_mostBoxes = std::max(m_mostBoxes, boxes().size());
                return done();
            },
            limit, [] { std::this_thread::sleep_for(100ms); });
    }

    std::size_t m_mostBoxes = 0;
};

TEST_F(RobotUnderTheLock, EveryBuyerWritingWhileLockedIsAnsweredUnderOneBox) {
    start("Qzn智能客服", {});
    dt::Hwnd main = 0;
    ASSERT_TRUE(
        eventually([&] { return (main = demo::findMainWindow()) && demo::findControls(main).ready(); }, 120s))
        << readFile(out("Qzn智能客服"));
    std::string problem;
    ASSERT_TRUE(demo::chooseFullAutomaticAndStart(main, problem)) << problem;
    const dt::Hwnd cmdStart = demo::findControls(main).cmdStart;
    ASSERT_TRUE(
        eventually([&] { return (dt::getWindowLong(cmdStart, dt::GWL_STYLE) & dt::WS_DISABLED) != 0; }, 30s))
        << "the robot did not start";

    // Locked from a start of the lock on a locked state; its first round minimises the running
    // main window, which comes back with its box.
    fs::create_directories(m_folder.root() + "/C/WINDOWS");
    writeLockedIni(kPassword, "店主外出，请勿动电脑", kIniFile);
    const pid_t lock = start("qznLock", {});
    dt::Hwnd screen = 0;
    ASSERT_TRUE(watching(
        [&] { return (screen = dt::findWindow(std::string(demo::kFormClass), std::string("Form2"))); }, 60s))
        << readFile(out("qznLock"));
    ASSERT_TRUE(watching([&] { return !boxes().empty(); }, 30s))
        << "the lock did not minimise the main window";

    // Three buyers, a few of the lock's rounds apart.
    const std::string script = m_temp.file("buyers.txt");
    std::ofstream(script) << "tb_a\t什么时候发货？\nsleep 5\ntb_b\t可以退货吗？\nsleep 5\ntb_c\t包邮吗？\n";
    const std::string transcript = m_temp.file("transcript.jsonl");
    start("imsim", {"--script", script, "--stay", "--transcript", transcript});
    const std::vector<std::pair<std::string, std::string>> answers = {
        {"tb_a", "亲，下午四点前付款当天发货，之后的订单第二天上午发出哦。"},
        {"tb_b", "亲，支持七天无理由退换货，商品不影响二次销售即可，请在订单里申请哦。"},
        {"tb_c", "亲，全场满59元包邮（新疆、西藏、青海除外）。"}};
    EXPECT_TRUE(watching(
        [&] {
            const std::string t = readFile(transcript);
            return std::all_of(answers.begin(), answers.end(),
                               [&](const auto& a) { return !events(t, "close", a.first).empty(); });
        },
        120s))
        << readFile(transcript);
    // A few more of the lock's rounds.
    watching([] { return false; }, 7s);
    ASSERT_NE(dt::findWindow(std::string(demo::kFormClass), std::string("Form2")), 0u) << "the lock has gone";

    const std::string t = readFile(transcript);
    for (const auto& [buyer, answer] : answers) {
        const std::vector<std::string> sent = events(t, "send", buyer);
        ASSERT_EQ(sent.size(), 1u) << buyer << "\n" << t;
        EXPECT_NE(sent[0].find(answer), std::string::npos) << sent[0];
    }
    EXPECT_EQ(m_mostBoxes, 1u) << "boxes piled up";

    // The seller back types the password and Enter, without a click, into whatever holds the
    // keyboard: the lock does.
#ifdef QZN_HAVE_XTEST
    ASSERT_TRUE(m_x.type(std::string(kPassword) + "\r"));
#else
    ASSERT_TRUE(unlockThroughTheDesktop(screen, kPassword));
#endif
    EXPECT_EQ(ended(lock), 0) << readFile(out("qznLock"));

    // The one box is there to be answered, and the main window shows, on the desktop and on the
    // screen.
    const std::vector<dt::Hwnd> up = boxes();
    ASSERT_EQ(up.size(), 1u);
    dt::sendMessage(up[0], dt::WM_CLOSE, 0, 0);
    EXPECT_TRUE(eventually([&] { return boxes().empty(); }, 30s));
    EXPECT_TRUE(dt::isWindowVisible(main));
    EXPECT_FALSE(dt::isIconic(main));
    EXPECT_TRUE(eventually([&] { return m_x.window(demo::kMainCaption).shows(); }, 30s))
        << "the main window on the screen: " << m_x.window(demo::kMainCaption);
}

} // namespace
} // namespace qzn::lock
