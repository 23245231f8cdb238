// The live update as separate programs on one desktop, on real time: the maker signs a new
// assistant with the signing tool, the local web server offers it, the updater downloads and
// checks it, the message box is answered as a user would, the running assistant is closed,
// the file installed and the assistant comes back from the program folder. A tampered file, and
// an older release the maker signed announced as a newer one, are refused and the assistant
// keeps running. Every wait has a deadline.

#include "demo/Automation.h"
#include "demo/DemoFolder.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/RemoteDesktop.h"
#include "platform/net/Http.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Messages.h"
#include "tests/fixtures/HttpFixtureServer.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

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
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kBin = QZN_PROGRAM_FOLDER;
const std::string kAssistant = "Qzn智能客服";
const std::string kServedPath = "/files/Qzn%E6%99%BA%E8%83%BD%E5%AE%A2%E6%9C%8D.exe";

using e2e::eventually;
using e2e::finish;
using e2e::spawn;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tool's output when it succeeded; empty when it failed.
std::string runTool(const std::vector<std::string>& args, const std::string& out) {
    fs::remove(out);
    const pid_t tool = spawn(kBin + "/qznUpdateSign", args, out);
    if (tool <= 0 || finish(tool, 30s) != 0)
        return {};
    return readFile(out);
}

// The value after "key=" on a line of the text; empty when there is none.
std::string valueOf(const std::string& text, const std::string& key) {
    const auto at = text.find(key + "=");
    return at == std::string::npos
               ? std::string()
               : text.substr(at + key.size() + 1, text.find('\n', at) - at - key.size() - 1);
}

class LiveUpdateOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_folder.make(kBin, kBin + "/answer.sample.dll"), "");
        m_program = m_folder.programFolder();
        ::setenv("QZN_DESKTOP", m_folder.desktopAddress().c_str(), 1);
        ::setenv("QZN_PROGRAM_DIR", m_program.c_str(), 1);
        ::setenv("QZN_ROOT", m_folder.root().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::string error;
        m_desktop =
            dt::RemoteDesktop::connect(m_folder.desktopAddress(), "test.exe", &error, kBin + "/qzn-desktopd");
        ASSERT_TRUE(m_desktop) << error;
        m_scoped = std::make_unique<dt::ScopedDesktop>(*m_desktop);
        ASSERT_TRUE(m_server.start());

        // The maker's key pair; the public key is the installation's setting.
        const std::string publicKey =
            valueOf(runTool({"keygen", m_folder.path() + "/maker.key"}, log("keygen")), "updateKey");
        ASSERT_EQ(publicKey.size(), 64u) << readFile(log("keygen"));
        std::ofstream(m_program + "/qzn.ini", std::ios::app)
            << "\r\n[server]\r\nmaker=" << m_server.baseUrl() << "\r\nupdateKey=" << publicKey << "\r\n";

        // The assistant installed now, and its next version: the same program with a mark added.
        fs::copy_file(kBin + "/" + kAssistant, m_program + "/" + kAssistant);
        m_newVersion = readFile(kBin + "/" + kAssistant) + "\n1.0.1\n";
        std::ofstream(m_folder.path() + "/new.exe", std::ios::binary) << m_newVersion;
    }
    void TearDown() override {
        // An updater a failed test left waiting.
        if (m_updater > 0)
            finish(m_updater, 0s);
        // A restarted assistant is not our child: closed through its window.
        for (dt::Hwnd h : mainWindows())
            dt::postMessage(h, dt::WM_CLOSE, 0, 0);
        eventually([&] { return mainWindows().empty(); }, 30s);
        if (m_first > 0)
            finish(m_first, 0s);
        m_scoped.reset();
        m_desktop.reset();
        for (const char* name : {"QZN_DESKTOP", "QZN_PROGRAM_DIR", "QZN_ROOT"})
            ::unsetenv(name);
    }

    std::string log(const std::string& name) const { return m_folder.path() + "/" + name + ".out"; }

    std::vector<dt::Hwnd> mainWindows() {
        std::vector<dt::Hwnd> out;
        for (dt::Hwnd h = dt::findWindowEx(0, 0, std::string(kFormClass), std::string(kMainCaption)); h;
             h = dt::findWindowEx(0, h, std::string(kFormClass), std::string(kMainCaption)))
            out.push_back(h);
        return out;
    }
    bool assistantReady() {
        const auto windows = mainWindows();
        return windows.size() == 1 && findControls(windows.front()).ready();
    }

    // The maker signs a release with the tool: the lines "ver=" and "sign=" for the list.
    std::string signRelease(const std::string& file, const std::string& version,
                            const std::string& name = "Qzn智能客服.exe") {
        const std::string lines =
            runTool({"sign", m_folder.path() + "/maker.key", file, version, name}, log("sign"));
        EXPECT_EQ(valueOf(lines, "ver"), version) << readFile(log("sign"));
        EXPECT_EQ(valueOf(lines, "sign").size(), 88u) << readFile(log("sign"));
        return lines;
    }
    // The server offers the bytes at the address, with a list of the tool's lines (the version
    // replaced when announced is given).
    void publish(const std::string& servedBytes, const std::string& toolLines,
                 const std::string& announced = {}, const std::string& path = kServedPath) {
        fixture::Reply file;
        file.body = servedBytes;
        file.contentType = "application/octet-stream";
        m_server.setReply(path, file);
        const std::string ver = announced.empty() ? valueOf(toolLines, "ver") : announced;
        fixture::Reply list;
        list.body =
            text::toGbk("[download]\r\nver=" + ver + "\r\nurl=" + m_server.url(path) +
                        "\r\ncontent=更快的回复|新的在线升级\r\nsign=" + valueOf(toolLines, "sign") + "\r\n");
        list.contentType = "text/plain";
        m_server.setReply("/qzn/liveUpdate.txt", list);
    }

    // The assistant runs; its update check has found the list (as its 20th tick does) and
    // starts the updater.
    pid_t startAssistantAndUpdater() {
        m_first = spawn(m_program + "/" + kAssistant, {}, log("first"));
        EXPECT_GT(m_first, 0);
        EXPECT_TRUE(eventually([&] { return assistantReady(); }, 30s)) << readFile(log("first"));
        EXPECT_TRUE(net::downloadToFile(m_server.url("/qzn/liveUpdate.txt"), m_program + "/liveUpdate.ini"));
        m_updater = spawn(kBin + "/qznLiveUpdate", {}, log("updater"));
        EXPECT_GT(m_updater, 0);
        return m_updater;
    }
    // The updater's window, once it shows.
    dt::Hwnd updaterWindow() {
        return dt::findWindow(std::string(kFormClass), std::string("青禾宝在线升级程序"));
    }
    // The number of lines in the updater's log (its one list box); -1 before it is there.
    int logLines(dt::Hwnd window) {
        const dt::Hwnd list =
            window ? dt::findWindowEx(window, 0, std::string("ThunderRT6ListBox"), std::nullopt) : 0;
        return list ? static_cast<int>(dt::sendMessage(list, ui::LB_GETCOUNT, 0, 0)) : -1;
    }
    // The updater's end, which it no longer needs to be waited for.
    int updaterEnds(std::chrono::seconds limit) {
        const int code = finish(m_updater, limit);
        m_updater = -1;
        return code;
    }

    DemoFolder m_folder;
    std::string m_program;
    std::unique_ptr<dt::RemoteDesktop> m_desktop;
    std::unique_ptr<dt::ScopedDesktop> m_scoped;
    fixture::HttpFixtureServer m_server;
    std::string m_newVersion;
    pid_t m_first = -1;
    pid_t m_updater = -1;
};

TEST_F(LiveUpdateOnDesktop, ASignedUpdateIsInstalledAndTheAssistantComesBack) {
    // The tool signs only a version of three parts that the update check can compare.
    for (const char* version : {"1.0.1 beta", "1.0", "1.0.0.1"})
        EXPECT_EQ(runTool({"sign", m_folder.path() + "/maker.key", m_folder.path() + "/new.exe", version},
                          log("sign")),
                  "")
            << version;
    publish(m_newVersion, signRelease(m_folder.path() + "/new.exe", "1.0.1"));
    const dt::Hwnd oldWindow = [&] {
        startAssistantAndUpdater();
        const dt::Hwnd old = mainWindows().empty() ? 0 : mainWindows().front();
        // The updater asks before it closes the assistant; the user answers.
        dt::Hwnd ok = 0;
        EXPECT_TRUE(eventually(
            [&] {
                const dt::Hwnd box = dt::findWindow(std::string("#32770"), std::string("提示"));
                return box &&
                       (ok = dt::findWindowEx(box, 0, std::string("Button"), std::string("确定"))) != 0;
            },
            60s))
            << readFile(log("updater"));
        dt::postMessage(ok, dt::BM_CLICK, 0, 0);
        EXPECT_EQ(updaterEnds(60s), 0) << readFile(log("updater"));
        return old;
    }();
    EXPECT_EQ(finish(m_first, 30s), 0) << "the old assistant ended";
    m_first = -1;
    EXPECT_FALSE(dt::isWindow(oldWindow));

    // The new program is in place and running.
    EXPECT_TRUE(readFile(m_program + "/" + kAssistant) == m_newVersion);
    EXPECT_EQ(::access((m_program + "/" + kAssistant).c_str(), X_OK), 0);
    // A loaded machine may take a while to bring the web engine up again.
    ASSERT_TRUE(eventually([&] { return assistantReady(); }, 90s)) << readFile(log("updater"));
    EXPECT_NE(mainWindows().front(), oldWindow);
    EXPECT_FALSE(fs::exists(m_program + "/down/Qzn智能客服.exe"));
    EXPECT_FALSE(fs::exists(m_program + "/liveUpdate.ini"));
    EXPECT_EQ(m_server.requests().back().target, kServedPath);
}

// Refused after the download: a tampered file, and the installed release (signed by the maker as
// 1.0.0 when it came out) announced as 1.0.1.
TEST_F(LiveUpdateOnDesktop, ATamperedOrOlderReleaseIsRefusedAndTheAssistantKeepsRunning) {
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "an older release announced as newer" : "a tampered file");
        if (older) {
            const std::string installed = m_program + "/" + kAssistant;
            publish(readFile(installed), signRelease(installed, "1.0.0"), "1.0.1");
        } else {
            std::string tampered = m_newVersion;
            tampered[tampered.size() / 2] ^= 1;
            publish(tampered, signRelease(m_folder.path() + "/new.exe", "1.0.1"));
        }
        m_server.clearRequests();
        startAssistantAndUpdater();
        ASSERT_FALSE(mainWindows().empty());
        const dt::Hwnd assistant = mainWindows().front();
        dt::Hwnd window = 0;
        ASSERT_TRUE(eventually(
            [&] {
                // Once asked for, the file is on its way (".part") or saved until the check deletes it.
                window = dt::findWindow(std::string(kFormClass), std::string("青禾宝在线升级程序"));
                const std::string saved = m_program + "/down/Qzn智能客服.exe";
                return window != 0 && !m_server.requests().empty() &&
                       m_server.requests().back().target == kServedPath && !fs::exists(saved) &&
                       !fs::exists(saved + ".part");
            },
            60s));
        // The refusal leaves the window up for the user to read; the user closes it.
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(dt::findWindow(std::string("#32770"), std::nullopt) == 0);
        dt::postMessage(window, dt::WM_CLOSE, 0, 0);
        EXPECT_EQ(updaterEnds(30s), 0) << readFile(log("updater"));
        EXPECT_EQ(mainWindows(), std::vector<dt::Hwnd>{assistant});
        int status = 0;
        EXPECT_EQ(::waitpid(m_first, &status, WNOHANG), 0) << "the assistant still runs";
        EXPECT_TRUE(readFile(m_program + "/" + kAssistant) == readFile(kBin + "/" + kAssistant));
        // The next round starts the assistant afresh.
        dt::postMessage(assistant, dt::WM_CLOSE, 0, 0);
        EXPECT_EQ(finish(m_first, 30s), 0);
        m_first = -1;
        EXPECT_TRUE(eventually([&] { return mainWindows().empty(); }, 30s));
    }
}

// Refused before the download, whatever the maker signed: a release older than the one installed
// last (1.0.10 after 2.0.0, which the update check's rule takes for newer), and a release whose
// target is the seller's knowledge database. The log shows the change notes and the refusal; the
// user closes the window; the assistant keeps running and its database stays.
TEST_F(LiveUpdateOnDesktop, AnOlderReleaseOrOneForTheDatabaseIsRefusedBeforeTheDownload) {
    const std::string database = readFile(m_program + "/answer.dll");
    ASSERT_FALSE(database.empty());
    std::ofstream(m_folder.path() + "/other.db", std::ios::binary) << "not the seller's database";
    for (const bool forDatabase : {true, false}) {
        SCOPED_TRACE(forDatabase ? "a signed answer.dll" : "1.0.10 after 2.0.0");
        std::string path = kServedPath;
        if (forDatabase) {
            path = "/files/answer.dll";
            publish(readFile(m_folder.path() + "/other.db"),
                    signRelease(m_folder.path() + "/other.db", "1.0.1", "answer.dll"), {}, path);
        } else {
            std::ofstream(m_program + "/qzn.ini", std::ios::app) << "\r\n[update]\r\ninstalled=2.0.0\r\n";
            publish(m_newVersion, signRelease(m_folder.path() + "/new.exe", "1.0.10"));
        }
        m_server.clearRequests();
        startAssistantAndUpdater();
        ASSERT_FALSE(mainWindows().empty());
        const dt::Hwnd assistant = mainWindows().front();
        dt::Hwnd window = 0;
        ASSERT_TRUE(eventually([&] { return logLines(window = updaterWindow()) >= 3; }, 60s))
            << readFile(log("updater"));
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(logLines(window), 3) << "the two notes and the refusal";
        for (const auto& request : m_server.requests())
            EXPECT_NE(request.path, path);
        EXPECT_TRUE(dt::findWindow(std::string("#32770"), std::nullopt) == 0);
        dt::postMessage(window, dt::WM_CLOSE, 0, 0);
        EXPECT_EQ(updaterEnds(30s), 0) << readFile(log("updater"));
        EXPECT_EQ(mainWindows(), std::vector<dt::Hwnd>{assistant});
        EXPECT_TRUE(readFile(m_program + "/answer.dll") == database);
        EXPECT_TRUE(readFile(m_program + "/" + kAssistant) == readFile(kBin + "/" + kAssistant));
        dt::postMessage(assistant, dt::WM_CLOSE, 0, 0);
        EXPECT_EQ(finish(m_first, 30s), 0);
        m_first = -1;
        EXPECT_TRUE(eventually([&] { return mainWindows().empty(); }, 30s));
    }
}

// A server that trickles the file at a byte a second. A second updater started meanwhile finds
// the first and ends at once, leaving the first's partial download, and so does one on another
// desktop that shares the program folder, where no window of the first is to be found; the first
// ends the transfer by the speed floor after about 30 seconds and closes by itself, nothing
// installed.
TEST_F(LiveUpdateOnDesktop, ASecondUpdaterEndsAtOnceAndATrickleEndsTheFirst) {
    publish(m_newVersion, signRelease(m_folder.path() + "/new.exe", "1.0.1"));
    fixture::Reply trickle;
    trickle.contentType = "application/octet-stream";
    trickle.generatedSize = 1000;
    trickle.tricklePiece = 1;
    trickle.trickleMs = 1000;
    m_server.setReply(kServedPath, trickle);
    ASSERT_TRUE(net::downloadToFile(m_server.url("/qzn/liveUpdate.txt"), m_program + "/liveUpdate.ini"));
    m_updater = spawn(kBin + "/qznLiveUpdate", {}, log("updater"));
    ASSERT_GT(m_updater, 0);
    const std::string part = m_program + "/down/Qzn智能客服.exe.part";
    ASSERT_TRUE(eventually([&] { return fs::exists(part); }, 60s)) << readFile(log("updater"));

    const pid_t second = spawn(kBin + "/qznLiveUpdate", {}, log("second"));
    const std::string desktop = m_folder.desktopAddress();
    ::setenv("QZN_DESKTOP", (m_folder.path() + "/other.sock").c_str(), 1);
    const pid_t elsewhere = spawn(kBin + "/qznLiveUpdate", {}, log("elsewhere"));
    ::setenv("QZN_DESKTOP", desktop.c_str(), 1);
    ASSERT_GT(second, 0);
    ASSERT_GT(elsewhere, 0);
    EXPECT_EQ(finish(second, 30s), 0) << readFile(log("second"));
    EXPECT_EQ(finish(elsewhere, 30s), 0) << readFile(log("elsewhere"));
    EXPECT_TRUE(fs::exists(part));
    EXPECT_NE(updaterWindow(), 0u);

    EXPECT_EQ(updaterEnds(120s), 0) << readFile(log("updater"));
    EXPECT_FALSE(fs::exists(part));
    EXPECT_TRUE(readFile(m_program + "/" + kAssistant) == readFile(kBin + "/" + kAssistant));
    EXPECT_TRUE(fs::exists(m_program + "/liveUpdate.ini"));
}

} // namespace
} // namespace qzn::demo
