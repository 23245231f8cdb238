// The session's desktop as a person meets it, with separate programs on real time: without an
// address the assistant starts the session's desktop service and the simulator started later
// joins it, its buyer is answered, and once both have ended the service is gone with its socket,
// lock and folder, and nothing of the programs is left in the temporary folder. A program that
// cannot join its desktop ends at once and says why. Every wait has a deadline.

#include "demo/Automation.h"
#include "demo/DemoFolder.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/RemoteDesktop.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qzn::demo {
namespace {

namespace dt = qzn::desktop;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::eventually;
using e2e::finish;
using e2e::readFile;
using e2e::spawn;

const std::string kBin = QZN_PROGRAM_FOLDER;

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> out = e2e::entries(folder);
    std::sort(out.begin(), out.end());
    return out;
}

// The programs run with a temporary folder of the test's own and no runtime folder, as in a
// fresh shell of a machine without a desktop session, and no address of a desktop.
class SessionDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_temp.path.empty());
        m_tmp = m_temp.file("tmp");
        fs::create_directory(m_tmp);
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        m_savedRuntime = runtime ? runtime : "";
        ::setenv("TMPDIR", m_tmp.c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("QZN_DESKTOP");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    void TearDown() override {
        for (const char* name : {"TMPDIR", "QZN_DESKTOP", "QZN_PROGRAM_DIR", "QZN_ROOT"})
            ::unsetenv(name);
        if (!m_savedRuntime.empty())
            ::setenv("XDG_RUNTIME_DIR", m_savedRuntime.c_str(), 1);
    }

    std::string out(const std::string& name) const { return m_temp.file(name + ".out"); }

    TempFolder m_temp{TempFolder::Use::Plain, "qzn-e2e-session"};
    std::string m_tmp;
    std::string m_savedRuntime;
};

TEST_F(SessionDesktop, TheAssistantStartsTheSessionsDesktopTheSimulatorJoinsItAndNothingStaysBehind) {
    DemoFolder folder;
    ASSERT_EQ(folder.make(kBin, kBin + "/answer.dll"), "");
    ::setenv("QZN_PROGRAM_DIR", folder.programFolder().c_str(), 1);
    ::setenv("QZN_ROOT", folder.root().c_str(), 1);
    const std::string address = m_tmp + "/qzn-desktop-" + std::to_string(::getuid()) + "/desktop.sock";

    const pid_t assistant = spawn(kBin + "/Qzn智能客服", {}, out("assistant"));
    ASSERT_GT(assistant, 0);
    std::unique_ptr<dt::RemoteDesktop> desktop;
    std::string error;
    ASSERT_TRUE(eventually(
        [&] { return (desktop = dt::RemoteDesktop::connect(address, "test.exe", &error)) != nullptr; }, 30s))
        << error << "\n"
        << readFile(out("assistant"));
    {
        dt::ScopedDesktop scoped(*desktop);
        dt::Hwnd main = 0;
        ASSERT_TRUE(eventually([&] { return (main = findMainWindow()) && findControls(main).ready(); }, 60s))
            << readFile(out("assistant"));
        std::string problem;
        ASSERT_TRUE(chooseFullAutomaticAndStart(main, problem)) << problem;

        // The buyer's side, started later and on its own, finds the same desktop.
        const std::string script = m_temp.file("buyer.txt");
        std::ofstream(script) << "tb_a\t什么时候发货？\n";
        const std::string transcript = m_temp.file("transcript.jsonl");
        const pid_t imsim =
            spawn(kBin + "/imsim", {"--script", script, "--transcript", transcript, "--seller", "青禾宝小店"},
                  out("imsim"));
        ASSERT_GT(imsim, 0);
        EXPECT_EQ(finish(imsim, 120s), 0) << readFile(out("imsim"));
        EXPECT_NE(readFile(transcript).find("\"event\": \"send\""), std::string::npos)
            << readFile(transcript);

        dt::postMessage(main, dt::WM_CLOSE, 0, 0);
        EXPECT_EQ(finish(assistant, 60s), 0) << readFile(out("assistant"));
    }
    // The service ends with its last program and takes its folder with it.
    desktop.reset();
    fs::remove_all(folder.path());
    EXPECT_TRUE(eventually([&] { return entries(m_tmp).empty(); }, 30s))
        << "left in the temporary folder: " << ::testing::PrintToString(entries(m_tmp));
    for (const char* name : {"assistant", "imsim"}) {
        const std::string said = readFile(out(name));
        EXPECT_EQ(said.find("XDG_RUNTIME_DIR"), std::string::npos) << said;
    }
}

TEST_F(SessionDesktop, AProgramThatCannotJoinItsDesktopEndsAtOnceSayingWhy) {
    // A desktop in a folder that other users can reach may be anybody's: nobody joins it.
    const std::string open = m_temp.file("open");
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    ::setenv("QZN_DESKTOP", (open + "/desktop.sock").c_str(), 1);
    const std::string script = m_temp.file("buyer.txt");
    std::ofstream(script) << "tb_a\t你好\n";
    const struct {
        const char* program;
        std::vector<std::string> args;
    } programs[] = {
        {"Qzn智能客服", {}}, {"qzn", {}},  {"qznLiveUpdate", {}},
        {"qznLock", {}},     {"暮钟", {}}, {"imsim", {"--script", script}},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.program);
        const pid_t pid = spawn(kBin + "/" + p.program, p.args, out(p.program));
        ASSERT_GT(pid, 0);
        EXPECT_EQ(finish(pid, 30s), 1);
        const std::string said = readFile(out(p.program));
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(": cannot join the desktop: " + open + " can be reached by other users"),
                  std::string::npos)
            << said;
    }
    EXPECT_TRUE(entries(open).empty()) << "a service started there";
    EXPECT_TRUE(entries(m_tmp).empty()) << ::testing::PrintToString(entries(m_tmp));
}

} // namespace
} // namespace qzn::demo
