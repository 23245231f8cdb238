// A stop signal to a program's whole process group, as closing its terminal (SIGHUP) or `timeout`
// (SIGTERM) sends it: the web engine's helper processes end with it at once, and the program must
// not wait on them. Each program of the suite with a window starts in a group of its own, on a
// desktop and a temporary folder of its own, and is busy as a seller would leave it: the
// assistant with its phrase page loaded in a running web engine, the rating checker with its
// hidden browser's engine running, the updater in the middle of a download. After the signal each
// ends within a few seconds through its own end: it exits with the code the signal gives rather
// than dying by it, which for the assistant and the rating checker comes only after their main
// window's unload; the runtime folder it made is removed, its windows are gone from the desktop,
// and nothing of its group is left running. Every wait has a deadline.

#include "demo/Automation.h"
#include "demo/DemoFolder.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/RemoteDesktop.h"
#include "tests/fixtures/HttpFixtureServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RealScreen.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qzn::demo {
namespace {

namespace dt = qzn::desktop;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::entries;
using e2e::eventually;
using e2e::readFile;
using e2e::spawn;

const std::string kBin = QZN_PROGRAM_FOLDER;
// The assistant's unload paces itself for about two seconds; the rest is a loaded machine's margin.
constexpr auto kEndLimit = 20s;

// The processes of the group that still run (a zombie has ended; whoever reaps it).
std::vector<pid_t> runningIn(pid_t group) {
    std::vector<pid_t> out;
    for (const std::string& name : entries("/proc")) {
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = readFile("/proc/" + name + "/stat");
        // pid (comm) state ppid pgrp ...; the name may hold blanks and parentheses.
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0, pgrp = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) == 3 && pgrp == group &&
            state != 'Z')
            out.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return out;
}

// The top-level windows of the program's processes on the desktop.
std::vector<dt::Hwnd> windowsOf(const std::string& program, bool visibleOnly) {
    const std::vector<dt::Pid> pids = dt::processIdsNamed(program + ".exe");
    std::vector<dt::Hwnd> out;
    dt::enumWindows([&](dt::Hwnd h) {
        if (std::find(pids.begin(), pids.end(), dt::getWindowThreadProcessId(h)) != pids.end() &&
            (!visibleOnly || dt::isWindowVisible(h)))
            out.push_back(h);
        return true;
    });
    return out;
}

// The phrase page's browser pane inside the assistant's main window; 0 when there is none.
dt::Hwnd phrasePane(dt::Hwnd main) {
    dt::Hwnd pane = 0;
    dt::enumChildWindows(main, [&](dt::Hwnd h) {
        if (dt::getClassName(h) == "Internet Explorer_Server")
            pane = h;
        return pane == 0;
    });
    return pane;
}

class StopSignals;

// One program of the table: what it needs before it starts, and when it is busy enough for the
// signal to mean something.
struct Program {
    const char* id = nullptr; // for the test's name
    const char* name = nullptr;
    std::vector<std::string> args = {};
    // The caption of its main window on a real screen, for a program that needs one or runs
    // there as the seller has it; nullptr: offscreen.
    const char* screenCaption = nullptr;
    bool formsOnDesktop = true; // its windows are the desktop's (the simulator's own window is not)
    bool signalsCode = true;    // exits with 128 + the signal (else 0, as the simulator ends cleanly)
    std::function<void(StopSignals&)> prepare = {};
    std::function<bool(StopSignals&)> busy = {};
    // What its own end has done beyond the checks of every program; empty: nothing.
    std::function<bool(StopSignals&)> ended = {};
};

std::ostream& operator<<(std::ostream& out, const Program& p) {
    return out << p.name;
}

const char* const kServedFile = "/files/Qzn%E6%99%BA%E8%83%BD%E5%AE%A2%E6%9C%8D.exe";

class StopSignals : public ::testing::TestWithParam<std::tuple<Program, int>> {
public:
    static void TearDownTestSuite() { s_screen.reset(); }

    DemoFolder folder;
    fixture::HttpFixtureServer server;
    pid_t pid = -1;

    std::string log() const { return folder.path() + "/program.out"; }

    // The assistant's main window, started and its phrase page written by the running web engine
    // (the table's count row is there); the pane answers from the live page.
    bool phrasePageLoaded() {
        const dt::Hwnd main = findMainWindow();
        if (!main || !findControls(main).ready())
            return false;
        const dt::Hwnd pane = phrasePane(main);
        dt::LResult r = 0;
        if (!pane ||
            !dt::sendMessageTimeout(pane, dt::registerWindowMessage("WM_HTML_GETOBJECT"), 0, 0,
                                    dt::SMTO_ABORTIFHUNG, 5000, &r) ||
            r == 0)
            return false;
        const auto html = dt::documentFromLresult(r);
        return html && html->find("fntAwaysCount") != std::string::npos;
    }
    // The web engine's helper processes run in the program's group.
    bool webEngineRuns() { return runningIn(pid).size() > 1; }

    // The updater's list offers a release that the local server trickles, a byte a second.
    void offerTrickledRelease() {
        ASSERT_TRUE(server.start());
        fixture::Reply trickle;
        trickle.contentType = "application/octet-stream";
        trickle.generatedSize = 1000;
        trickle.tricklePiece = 1;
        trickle.trickleMs = 1000;
        server.setReply(kServedFile, trickle);
        std::ofstream(folder.programFolder() + "/liveUpdate.ini")
            << "[download]\r\nver=1.0.1\r\nurl=" << server.url(kServedFile) << "\r\ncontent=\r\nsign=\r\n";
    }
    std::string partialDownload() const { return folder.programFolder() + "/down/Qzn智能客服.exe.part"; }

    // The assistant's main window as the rating checker looks for it.
    void assistantWindow() {
        dt::WindowSpec spec;
        spec.className = kFormClass;
        spec.title = kMainCaption;
        spec.rect = {0, 0, 300, 400};
        spec.style = dt::WS_VISIBLE;
        ASSERT_NE(dt::createWindow(spec), 0u);
    }

protected:
    void SetUp() override {
        const Program& program = std::get<0>(GetParam());
        ASSERT_EQ(folder.make(kBin, kBin + "/answer.sample.dll"), "");
        if (program.screenCaption) {
            if (!s_screen) {
                s_screen = std::make_unique<testing::RealScreen>();
                s_screenProblem = s_screen->start(s_screenLogs.file("screen"));
            }
            if (!s_screenProblem.empty())
                GTEST_SKIP() << s_screenProblem;
            ::setenv("DISPLAY", s_screen->display().c_str(), 1);
            ::unsetenv("QT_QPA_PLATFORM");
        } else {
            ::unsetenv("DISPLAY");
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        // A temporary folder of the program's own and no runtime folder: the program makes one
        // there for its run, and only its own end removes it.
        m_tmp = folder.path() + "/tmp";
        fs::create_directory(m_tmp);
        ::setenv("TMPDIR", m_tmp.c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("QZN_DESKTOP", folder.desktopAddress().c_str(), 1);
        ::setenv("QZN_PROGRAM_DIR", folder.programFolder().c_str(), 1);
        ::setenv("QZN_ROOT", folder.root().c_str(), 1);
        std::string error;
        m_desktop =
            dt::RemoteDesktop::connect(folder.desktopAddress(), "test.exe", &error, kBin + "/qzn-desktopd");
        ASSERT_TRUE(m_desktop) << error;
        m_scoped = std::make_unique<dt::ScopedDesktop>(*m_desktop);
    }
    void TearDown() override {
        // A program a failed test left running, with its group.
        if (pid > 0) {
            ::kill(-pid, SIGKILL);
            e2e::finish(pid, 30s);
        }
        m_scoped.reset();
        m_desktop.reset();
        for (const char* name : {"TMPDIR", "QZN_DESKTOP", "QZN_PROGRAM_DIR", "QZN_ROOT", "DISPLAY"})
            ::unsetenv(name);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    std::string m_tmp;
    std::unique_ptr<dt::RemoteDesktop> m_desktop;
    std::unique_ptr<dt::ScopedDesktop> m_scoped;
    // One screen for the cases that need one, with its logs.
    static TempFolder s_screenLogs;
    static std::unique_ptr<testing::RealScreen> s_screen;
    static std::string s_screenProblem;
};

TempFolder StopSignals::s_screenLogs{TempFolder::Use::Plain, "qzn-signals-screen"};
std::unique_ptr<testing::RealScreen> StopSignals::s_screen;
std::string StopSignals::s_screenProblem;

TEST_P(StopSignals, TheProgramEndsWithinSecondsThroughItsOwnEnd) {
    const auto& [program, signal] = GetParam();
    if (program.prepare) {
        program.prepare(*this);
        ASSERT_FALSE(HasFatalFailure());
    }
    pid = spawn(kBin + "/" + program.name, program.args, log(), false, true);
    ASSERT_GT(pid, 0);
    const auto shows = [&](bool visibleOnly) {
        if (program.formsOnDesktop && windowsOf(program.name, visibleOnly).empty())
            return false;
        if (!program.screenCaption)
            return true;
        const testing::RealWindow w = s_screen->window(program.screenCaption);
        return visibleOnly ? w.shows() : w.found;
    };
    const auto gone = [&] {
        return (!program.formsOnDesktop || windowsOf(program.name, false).empty()) &&
               (!program.screenCaption || !s_screen->window(program.screenCaption).found);
    };
    // A loaded machine may take a while to bring the web engine up.
    ASSERT_TRUE(eventually([&] { return shows(true); }, 90s)) << readFile(log());
    if (program.busy) {
        ASSERT_TRUE(eventually([&] { return program.busy(*this); }, 90s)) << readFile(log());
    }

    ASSERT_EQ(::kill(-pid, signal), 0);
    const auto sent = std::chrono::steady_clock::now();
    int status = 0;
    const bool ended = eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, kEndLimit);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    ASSERT_TRUE(ended) << program.name << " still runs " << kEndLimit.count() << " s after the signal\n"
                       << readFile(log());
    const pid_t group = std::exchange(pid, -1);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << readFile(log());
    EXPECT_EQ(WEXITSTATUS(status), program.signalsCode ? 128 + signal : 0) << readFile(log());
    std::printf("%s ended %lld ms after the signal\n", program.name, static_cast<long long>(took.count()));

    EXPECT_TRUE(entries(m_tmp).empty())
        << "left in the temporary folder: " << ::testing::PrintToString(entries(m_tmp));
    EXPECT_TRUE(eventually(gone, 30s));
    if (program.ended) {
        EXPECT_TRUE(program.ended(*this));
    }
    EXPECT_TRUE(eventually([&] { return runningIn(group).empty(); }, 30s))
        << ::testing::PrintToString(runningIn(group));
}

const Program kPrograms[] = {
    {.id = "assistant",
     .name = "Qzn智能客服",
     .screenCaption = kMainCaption,
     .busy = [](StopSignals& t) { return t.phrasePageLoaded() && t.webEngineRuns(); }},
    {.id = "ratingChecker",
     .name = "qzn",
     .prepare = [](StopSignals& t) { t.assistantWindow(); },
     .busy = [](StopSignals& t) { return t.webEngineRuns(); }},
    {.id = "updater",
     .name = "qznLiveUpdate",
     .prepare = [](StopSignals& t) { t.offerTrickledRelease(); },
     .busy = [](StopSignals& t) { return fs::exists(t.partialDownload()); },
     // The download was stopped, not cut off: a stopped one takes its partial file with it.
     .ended = [](StopSignals& t) { return !fs::exists(t.partialDownload()); }},
    {.id = "lock", .name = "qznLock"},
    {.id = "shutdown", .name = "暮钟"},
    {.id = "simulator",
     .name = "imsim",
     .args = {"--interactive", "--seller", "青禾宝小店"},
     .screenCaption = "买家模拟器 — 青禾宝小店",
     .formsOnDesktop = false,
     .signalsCode = false},
};

INSTANTIATE_TEST_SUITE_P(GroupSignals, StopSignals,
                         ::testing::Combine(::testing::ValuesIn(kPrograms),
                                            ::testing::Values(SIGHUP, SIGTERM)),
                         [](const ::testing::TestParamInfo<StopSignals::ParamType>& info) {
                             return std::string(std::get<0>(info.param).id) +
                                    (std::get<1>(info.param) == SIGHUP ? "_SIGHUP" : "_SIGTERM");
                         });

} // namespace
} // namespace qzn::demo
