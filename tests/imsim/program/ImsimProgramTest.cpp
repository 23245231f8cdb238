// The simulator as a program on a desktop service of the test's own, on real time: it stays up
// after its script with --stay, and a stop signal ends it cleanly, its windows closed and its
// transcript complete. Every wait has a deadline.

#include "platform/desktop/Api.h"
#include "platform/desktop/RemoteDesktop.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qzn::imsim {
namespace {

namespace dt = qzn::desktop;
using e2e::eventually;
using e2e::finish;
using e2e::spawn;
using namespace std::chrono_literals;

const std::string kBin = QZN_PROGRAM_FOLDER;

class ImsimProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_temp.path.empty());
        const std::string address = m_temp.file("desktop.sock");
        ::setenv("QZN_DESKTOP", address.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        m_service = spawn(kBin + "/qzn-desktopd", {"--foreground"}, m_temp.file("service.out"));
        ASSERT_GT(m_service, 0);
        std::string error;
        ASSERT_TRUE(eventually(
            [&] { return (m_desktop = dt::RemoteDesktop::connect(address, "test.exe", &error)) != nullptr; },
            30s))
            << error;
        m_scoped = std::make_unique<dt::ScopedDesktop>(*m_desktop);
    }
    void TearDown() override {
        m_scoped.reset();
        m_desktop.reset();
        if (m_service > 0) {
            ::kill(m_service, SIGTERM);
            finish(m_service, 30s);
        }
        ::unsetenv("QZN_DESKTOP");
    }

    std::string writeFile(const std::string& name, const std::string& text) {
        std::ofstream(m_temp.file(name), std::ios::binary) << text;
        return m_temp.file(name);
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool running(pid_t pid) {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) == 0;
    }
    dt::Hwnd chatWindow() {
        return dt::findWindow(std::string("StandardFrame"), std::string("tb_a - 青禾宝小店"));
    }

    TempFolder m_temp{TempFolder::Use::Plain, "qzn-imsim-program"};
    pid_t m_service = -1;
    std::unique_ptr<dt::RemoteDesktop> m_desktop;
    std::unique_ptr<dt::ScopedDesktop> m_scoped;
};

TEST_F(ImsimProgram, StaysAfterItsScriptAndEndsCleanlyOnAStopSignal) {
    // No robot answers here: the chat window stays open; without patience the script goes on at once.
    const struct {
        const char* name;
        std::string script;
        std::vector<std::string> args;
        bool played; // with --played FILE
        int signal;
        int code; // a signal before the script has played is no clean finish
    } cases[] = {
        {"stay, SIGTERM", "tb_a\t你好\n", {"--stay"}, true, SIGTERM, 0},
        {"stay, SIGINT", "tb_a\t你好\n", {"--stay"}, false, SIGINT, 0},
        {"mid-script, SIGTERM", "tb_a\t你好\nsleep 600\n", {}, false, SIGTERM, 128 + SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Files of each case's own: a transcript left by the case before is no sign of this one.
        const std::string transcript = m_temp.file(std::string(c.name) + ".jsonl");
        const std::string out = m_temp.file(std::string(c.name) + ".out");
        const std::string played = m_temp.file(std::string(c.name) + ".played");
        std::vector<std::string> args = {
            "--script", writeFile("script.txt", c.script), "--transcript", transcript, "--patience", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (c.played)
            args.insert(args.end(), {"--played", played});
        const pid_t imsim = spawn(kBin + "/imsim", args, out);
        ASSERT_GT(imsim, 0);
        ASSERT_TRUE(
            eventually([&] { return readFile(transcript).find("\"buyer\"") != std::string::npos; }, 60s))
            << readFile(out);
        if (!c.args.empty()) {
            ASSERT_TRUE(eventually(
                [&] { return readFile(out).find("the script has played") != std::string::npos; }, 60s));
            EXPECT_EQ(std::filesystem::exists(played), c.played);
        }
        ASSERT_TRUE(running(imsim));
        dt::Hwnd window = 0;
        ASSERT_TRUE(eventually([&] { return (window = chatWindow()) != 0; }, 30s)) << "no chat window";

        ASSERT_EQ(::kill(imsim, c.signal), 0);
        EXPECT_EQ(finish(imsim, 30s), c.code) << readFile(out);
        EXPECT_TRUE(eventually([&] { return !dt::isWindow(window); }, 30s));
        const std::string lines = readFile(transcript);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), '\n');
        std::vector<std::string> events;
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line);) {
            const QJsonObject e = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
            EXPECT_FALSE(e.isEmpty()) << line;
            events.push_back(e.value("event").toString().toStdString());
        }
        EXPECT_EQ(events, (std::vector<std::string>{"open", "buyer"}));
    }
}

TEST_F(ImsimProgram, ACommandLineThatDoesNotFitIsRefusedInOneLineThatSaysWhatToDo) {
    const std::string script = writeFile("script.txt", "tb_a\t你好\n");
    const struct {
        std::vector<std::string> args;
        const char* says;
        const char* display; // nullptr: DISPLAY and QT_QPA_PLATFORM unset
    } cases[] = {
        {{"--interactive", "--stay"}, "--stay goes with --script", ""},
        {{"--script", script, "--played", m_temp.file("played")}, "--played goes with --stay", ""},
        {{"--script", script, "--stay", "--played"}, "--played needs a value", ""},
        {{"--bogus"}, "unknown option --bogus (imsim --help lists the options)", ""},
        {{}, "give either --script or --interactive", ""},
        {{"--interactive"}, "needs a display: set DISPLAY", nullptr},
        {{"--interactive"}, "no X server runs at DISPLAY=:987: start one (Xvfb :987 &)", ":987"},
        // A script runs without windows where there is no display, and opens them where one is.
        {{"--script", script},
         "no X server runs at DISPLAY=:987: start one (Xvfb :987 &), set DISPLAY to one that runs, or unset "
         "DISPLAY to run offscreen",
         ":987"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        if (c.display)
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        else
            ::unsetenv("QT_QPA_PLATFORM");
        if (c.display && *c.display) {
            ::unsetenv("QT_QPA_PLATFORM");
            ::setenv("DISPLAY", c.display, 1);
        }
        const pid_t imsim = spawn(kBin + "/imsim", c.args, m_temp.file("refused.out"));
        EXPECT_EQ(finish(imsim, 30s), 2);
        const std::string said = readFile(m_temp.file("refused.out"));
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    ::unsetenv("DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    EXPECT_FALSE(std::filesystem::exists(m_temp.file("played")));

    // --help tells the options on standard output and ends well.
    const pid_t help = spawn(kBin + "/imsim", {"--help"}, m_temp.file("help.out"));
    EXPECT_EQ(finish(help, 30s), 0);
    const std::string usage = readFile(m_temp.file("help.out"));
    for (const char* option :
         {"--script", "--interactive", "--transcript", "--seller", "--patience", "--stay", "--played"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

} // namespace
} // namespace qzn::imsim
