// qzn-demo: the assistant at work beside the IM client, in one command. Starts the desktop
// service, the assistant "Qzn智能客服" (offscreen without a display) and the simulator with a
// conversation script; chooses full-automatic mode and presses start through the assistant's
// own controls on the desktop; prints the conversation as it happens; when the script has been
// played, closes the assistant with WM_CLOSE.
//
//   qzn-demo [--db FILE] [--script FILE] [--transcript FILE] [--seller ACCOUNT] [--fast]

#include "demo/Automation.h"
#include "demo/Conversation.h"
#include "demo/DemoFolder.h"
#include "demo/FastRun.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/RemoteDesktop.h"
#include "platform/desktop/Wire.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qzn::demo {

std::string describeTranscriptLine(const std::string& jsonLine) {
    const QJsonObject e = QJsonDocument::fromJson(QByteArray::fromStdString(jsonLine)).object();
    if (e.isEmpty())
        return {};
    const std::string event = e.value("event").toString().toStdString();
    const std::string buyer = e.value("buyer").toString().toStdString();
    const std::string text = e.value("text").toString().toStdString();
    char at[32];
    std::snprintf(at, sizeof at, "[%7.1fs] ", e.value("t").toDouble() / 1000.0);
    if (event == "buyer")
        return at + buyer + ": " + text;
    if (event == "send")
        return at + std::string("  → ") + buyer + ": " + text;
    if (event == "open")
        return buyer.empty() ? std::string() : at + std::string("  (chat with ") + buyer + " opens)";
    if (event == "close")
        return at + std::string("  (chat with ") + buyer + " closed)";
    return {};
}

} // namespace qzn::demo

namespace {

namespace dt = qzn::desktop;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options {
    std::string db;
    std::string script;
    std::string transcript;
    std::string seller;
    bool fast = false;
};

int usage(const std::string& problem) {
    std::fprintf(
        stderr,
        "qzn-demo: %s\nusage: qzn-demo [--db FILE] [--script FILE] [--transcript FILE] [--seller ACCOUNT] "
        "[--fast]\n",
        problem.c_str());
    return 2;
}

std::string ownFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    std::string exe(path, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

pid_t spawn(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// True when the child has ended (reaped).
bool ended(pid_t pid, int* status = nullptr) {
    int s = 0;
    if (::waitpid(pid, &s, WNOHANG) == pid) {
        if (status)
            *status = s;
        return true;
    }
    return false;
}

// Prints what the transcript has gained since the last call.
class TranscriptTail {
public:
    explicit TranscriptTail(std::string path) : m_path(std::move(path)) {}
    void print() {
        std::ifstream in(m_path);
        if (!in)
            return;
        in.seekg(static_cast<std::streamoff>(m_offset));
        std::string line;
        while (std::getline(in, line)) {
            if (in.eof())
                break; // a line still being written
            m_offset += line.size() + 1;
            if (const std::string shown = qzn::demo::describeTranscriptLine(line); !shown.empty())
                std::printf("%s\n", shown.c_str());
        }
        std::fflush(stdout);
    }

private:
    std::string m_path;
    std::size_t m_offset = 0;
};

int runSeparate(const Options& o, const qzn::demo::DemoFolder& folder, const std::string& bin) {
    ::setenv("QZN_DESKTOP", folder.desktopAddress().c_str(), 1);
    ::setenv("QZN_DESKTOP_SERVICE", (bin + "/qzn-desktopd").c_str(), 1);
    ::setenv("QZN_PROGRAM_DIR", folder.programFolder().c_str(), 1);
    ::setenv("QZN_ROOT", folder.root().c_str(), 1);
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The web engine's sandbox refuses to run as root (containers, CI); elsewhere it stays on.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);

    std::string error;
    auto desktop =
        dt::RemoteDesktop::connect(folder.desktopAddress(), "qzn-demo.exe", &error, bin + "/qzn-desktopd");
    if (!desktop) {
        std::fprintf(stderr, "qzn-demo: %s\n", error.c_str());
        return 1;
    }
    dt::ScopedDesktop scoped(*desktop);
    std::printf("desktop service at %s\n", folder.desktopAddress().c_str());

    const pid_t assistant = spawn(bin + "/Qzn智能客服", {});
    if (assistant < 0) {
        std::fprintf(stderr, "qzn-demo: cannot start %s/Qzn智能客服\n", bin.c_str());
        return 1;
    }
    auto stopAssistant = [&] {
        if (!ended(assistant)) {
            ::kill(assistant, SIGTERM);
            ::waitpid(assistant, nullptr, 0);
        }
    };
    dt::Hwnd main = 0;
    qzn::demo::MainControls controls;
    for (const auto deadline = Clock::now() + 60s; Clock::now() < deadline;) {
        main = qzn::demo::findMainWindow();
        controls = main ? qzn::demo::findControls(main) : qzn::demo::MainControls{};
        if (controls.ready())
            break;
        if (ended(assistant)) {
            std::fprintf(stderr, "qzn-demo: the assistant ended before its main window came\n");
            return 1;
        }
        desktop->processIncoming(100);
    }
    if (!controls.ready()) {
        std::fprintf(stderr, "qzn-demo: no main window \"%s\" with its controls came\n",
                     qzn::demo::kMainCaption);
        stopAssistant();
        return 1;
    }
    std::printf("assistant: full-automatic mode, start\n");
    dt::postMessage(controls.fullAutomatic, dt::BM_CLICK, 0, 0);
    dt::postMessage(controls.cmdStart, dt::BM_CLICK, 0, 0);

    const pid_t simulator =
        spawn(bin + "/imsim", {"--script", o.script, "--transcript", o.transcript, "--seller", o.seller});
    if (simulator < 0) {
        std::fprintf(stderr, "qzn-demo: cannot start %s/imsim\n", bin.c_str());
        stopAssistant();
        return 1;
    }
    TranscriptTail tail(o.transcript);
    int status = 0;
    int code = 0;
    for (const auto deadline = Clock::now() + 30min;;) {
        tail.print();
        if (ended(simulator, &status))
            break;
        if (Clock::now() > deadline || ended(assistant)) {
            std::fprintf(stderr, "qzn-demo: the run did not finish\n");
            ::kill(simulator, SIGTERM);
            ::waitpid(simulator, &status, 0);
            code = 1;
            break;
        }
        desktop->processIncoming(100);
    }
    tail.print();
    if (code == 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        std::fprintf(stderr, "qzn-demo: the simulator failed\n");
        code = 1;
    }
    std::printf("script played; closing the assistant\n");
    dt::postMessage(main, dt::WM_CLOSE, 0, 0);
    for (const auto deadline = Clock::now() + 30s; !ended(assistant);) {
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "qzn-demo: the assistant did not close\n");
            stopAssistant();
            code = 1;
            break;
        }
        desktop->processIncoming(50);
    }
    return code;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        if (a == "--fast") {
            o.fast = true;
        } else if ((a == "--db" && value(o.db)) || (a == "--script" && value(o.script)) ||
                   (a == "--transcript" && value(o.transcript)) || (a == "--seller" && value(o.seller))) {
        } else {
            return usage("unknown option or missing value: " + a);
        }
    }
    const std::string bin = ownFolder();
    if (o.db.empty())
        o.db = bin + "/answer.dll";
    if (o.script.empty())
        o.script = bin + "/scripts/demo.txt";
    if (::access(o.db.c_str(), R_OK) != 0)
        return usage("cannot read the database " + o.db);
    if (::access(o.script.c_str(), R_OK) != 0)
        return usage("cannot read the script " + o.script);
    if (o.seller.empty())
        o.seller = qzn::demo::sellerOf(o.db);
    if (o.seller.empty())
        return usage("the database has no seller account in its settings row; give --seller");

    qzn::demo::DemoFolder folder;
    if (const std::string error = folder.make(bin, o.db); !error.empty()) {
        std::fprintf(stderr, "qzn-demo: %s\n", error.c_str());
        return 1;
    }
    if (o.transcript.empty())
        o.transcript = folder.path() + "/transcript.jsonl";
    std::printf("seller %s, script %s\n", o.seller.c_str(), o.script.c_str());
    std::fflush(stdout);
    if (o.fast) {
        qzn::demo::RunOptions r{o.script, o.transcript, o.seller, folder.programFolder(), folder.root()};
        return qzn::demo::runFast(argc, argv, r);
    }
    return runSeparate(o, folder, bin);
}
