// qzn-demo: the assistant at work beside the IM client, in one command. Starts the desktop
// service, the assistant "Qzn智能客服" (offscreen without a display) and the simulator with a
// conversation script; chooses full-automatic mode and presses start through the assistant's
// own controls on the desktop; prints the conversation as it happens; when the script has been
// played, closes the assistant with WM_CLOSE. The programs' own messages go to a log in the
// demo's temporary folder, named at the end; --verbose leaves them on the terminal.
//
// With --mode manual or semi the demo plays the seller instead of starting the robot: it
// answers each buyer message with the first suggestion of the phrase page (demo/SellerModes.h).
//
//   qzn-demo [--db FILE] [--script FILE] [--transcript FILE] [--seller ACCOUNT]
//            [--mode auto|semi|manual] [--fast] [--verbose]

#include "demo/Automation.h"
#include "demo/Conversation.h"
#include "demo/DemoFolder.h"
#include "demo/FastRun.h"
#include "demo/ProgramLog.h"
#include "demo/RatingDemo.h"
#include "demo/SellerModes.h"
#include "imsim/ConversationScript.h"
#include "imsim/Transcript.h"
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
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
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
    if (event == "rating")
        return describeRatingEvent(jsonLine);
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
    qzn::demo::WorkMode mode = qzn::demo::WorkMode::Auto;
    bool fast = false;
    bool verbose = false;
    bool rating = false;
    std::string market;
};

constexpr const char* kUsage =
    "usage: qzn-demo [--db FILE] [--script FILE] [--transcript FILE] "
    "[--seller ACCOUNT] [--mode auto|semi|manual] [--rating [--market DIR]] [--fast] [--verbose]\n";

int usage(const std::string& problem) {
    qzn::demo::complain(problem);
    std::fprintf(qzn::demo::console(), "%s", kUsage);
    return 2;
}

using qzn::demo::complain;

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
    // Also hands each new line's event to the seller the demo plays.
    std::function<void(const qzn::imsim::TranscriptEvent&)> onEvent;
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
            if (onEvent) {
                const QJsonObject e = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
                qzn::imsim::TranscriptEvent ev;
                ev.event = e.value("event").toString().toStdString();
                ev.buyer = e.value("buyer").toString().toStdString();
                ev.window = static_cast<std::uint32_t>(e.value("window").toDouble());
                ev.text = e.value("text").toString().toStdString();
                if (!ev.event.empty() && ev.event != "suggest")
                    onEvent(ev);
            }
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
        complain("the desktop service did not start: " + error);
        return 1;
    }
    dt::ScopedDesktop scoped(*desktop);
    std::printf("desktop service at %s\n", folder.desktopAddress().c_str());

    const pid_t assistant = spawn(bin + "/Qzn智能客服", {});
    if (assistant < 0) {
        complain("cannot start " + bin + "/Qzn智能客服");
        return 1;
    }
    // Reaped once; later looks must still see it gone.
    bool assistantGone = false;
    auto assistantEnded = [&] { return assistantGone || (assistantGone = ended(assistant)); };
    auto stopAssistant = [&] {
        if (!assistantEnded()) {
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
        if (assistantEnded()) {
            complain("the assistant ended before its main window came");
            return 1;
        }
        desktop->processIncoming(100);
    }
    if (!controls.ready()) {
        complain(std::string("the assistant did not start: no main window \"") + qzn::demo::kMainCaption +
                 "\" with its controls and the seller account came within a minute");
        stopAssistant();
        return 1;
    }
    if (o.mode == qzn::demo::WorkMode::Auto) {
        std::printf("assistant: full-automatic mode, start\n");
        dt::postMessage(controls.fullAutomatic, dt::BM_CLICK, 0, 0);
        dt::postMessage(controls.cmdStart, dt::BM_CLICK, 0, 0);
    } else {
        std::printf("assistant: %s mode, the demo plays the seller\n",
                    o.mode == qzn::demo::WorkMode::Manual ? "manual" : "semi-automatic");
        if (!qzn::demo::chooseSellerMode(main, o.mode, [&](int ms) { desktop->processIncoming(ms); })) {
            complain("the assistant's phrase page did not come");
            stopAssistant();
            return 1;
        }
    }

    // With the rating checker, the transcript gathers the simulator's events and the checker's.
    std::unique_ptr<qzn::demo::RatingRun> ratingRun;
    if (o.rating) {
        ratingRun = std::make_unique<qzn::demo::RatingRun>(folder.path(), o.transcript);
        if (const std::string error = ratingRun->start(bin, o.market, folder.programFolder(),
                                                       [&](int ms) { desktop->processIncoming(ms); });
            !error.empty()) {
            complain(error);
            stopAssistant();
            return 1;
        }
    }
    const pid_t simulator =
        spawn(bin + "/imsim", {"--script", o.script, "--transcript", o.transcript, "--seller", o.seller});
    if (simulator < 0) {
        complain("cannot start " + bin + "/imsim");
        stopAssistant();
        return 1;
    }
    const auto simulatorStart = Clock::now();
    auto msSinceStart = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - simulatorStart).count();
    };
    TranscriptTail tail(o.transcript);
    std::unique_ptr<qzn::demo::Seller> seller;
    if (o.mode != qzn::demo::WorkMode::Auto) {
        // The seller's events join the simulator's in the transcript, appended line by line.
        seller = std::make_unique<qzn::demo::Seller>(
            o.mode, main,
            [&](qzn::imsim::TranscriptEvent e) {
                e.t = msSinceStart();
                const std::string line = qzn::imsim::transcriptLine(e) + "\n";
                const int fd = ::open(o.transcript.c_str(), O_WRONLY | O_APPEND);
                if (fd >= 0) {
                    [[maybe_unused]] auto n = ::write(fd, line.data(), line.size());
                    ::close(fd);
                }
            },
            [](const std::string& line) { std::printf("%s\n", line.c_str()); }, msSinceStart);
        tail.onEvent = [&](const qzn::imsim::TranscriptEvent& e) { seller->onEvent(e); };
    }
    int status = 0;
    int code = 0;
    bool simulatorEnded = false;
    for (const auto deadline = Clock::now() + 30min;;) {
        tail.print();
        if (ratingRun)
            ratingRun->poll();
        if (seller)
            seller->step();
        if (!simulatorEnded)
            simulatorEnded = ended(simulator, &status);
        if (simulatorEnded && (!seller || seller->idle()))
            break;
        if (Clock::now() > deadline || assistantEnded()) {
            complain(assistantEnded() ? "the assistant ended in the middle of the conversation"
                                      : "the conversation did not finish within 30 minutes");
            if (!simulatorEnded) {
                ::kill(simulator, SIGTERM);
                ::waitpid(simulator, &status, 0);
            }
            code = 1;
            break;
        }
        desktop->processIncoming(100);
    }
    tail.print();
    if (ratingRun)
        ratingRun->finish([&](int ms) { desktop->processIncoming(ms); });
    if (code == 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        complain("the simulator failed (exit status " +
                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) + ")");
        code = 1;
    }
    std::printf("script played; closing the assistant\n");
    dt::postMessage(main, dt::WM_CLOSE, 0, 0);
    for (const auto deadline = Clock::now() + 30s; !assistantEnded();) {
        if (Clock::now() > deadline) {
            complain("the assistant did not close within 30 seconds of WM_CLOSE");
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
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--fast") {
            o.fast = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--mode") {
            std::string m;
            const auto mode = value(m) ? qzn::demo::workModeNamed(m) : std::nullopt;
            if (!mode)
                return usage("--mode takes auto, semi or manual");
            o.mode = *mode;
        } else if (a == "--rating") {
            o.rating = true;
        } else if (a == "--market" && value(o.market)) {
        } else if ((a == "--db" && value(o.db)) || (a == "--script" && value(o.script)) ||
                   (a == "--transcript" && value(o.transcript)) || (a == "--seller" && value(o.seller))) {
        } else {
            return usage("unknown option or missing value: " + a);
        }
    }
    const std::string bin = ownFolder();
    if (o.db.empty())
        o.db = bin + "/answer.dll";
    if (!o.market.empty() && !o.rating)
        return usage("--market goes with --rating");
    if (o.rating && o.market.empty())
        o.market = bin + "/market";
    if (o.rating && !qzn::demo::isFolder(o.market))
        return usage("the marketplace folder " + o.market + " is not a folder");
    if (o.script.empty())
        o.script = bin + (o.rating ? "/scripts/rating.txt" : "/scripts/demo.txt");
    struct stat st {};
    if (::stat(o.db.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(o.db.c_str(), R_OK) != 0)
        return usage("cannot read the database " + o.db);
    if (const auto script = qzn::imsim::loadScript(o.script); !script.ok())
        return usage("the script " + o.script + " cannot be played: " + script.error);

    // The database is checked and used as a copy: the file given is never opened for writing.
    qzn::demo::DemoFolder folder;
    if (const std::string error = folder.make(bin, o.db); !error.empty()) {
        complain(error);
        return 1;
    }
    if (const std::string why = qzn::demo::checkDatabase(folder.database()); !why.empty())
        return usage("the file " + o.db + " is not a knowledge database the assistant can use: " + why);
    if (o.seller.empty())
        o.seller = qzn::demo::sellerOf(folder.database());
    if (o.seller.empty())
        return usage("the database has no seller account in its settings row; give --seller");
    if (o.transcript.empty())
        o.transcript = folder.path() + "/transcript.jsonl";

    qzn::demo::ProgramLog log;
    if (!o.verbose) {
        if (const std::string error = log.open(folder.logPath()); !error.empty()) {
            complain(error);
            return 1;
        }
    }
    std::printf("seller %s, script %s\n", o.seller.c_str(), o.script.c_str());
    std::fflush(stdout);
    int code = 0;
    if (o.fast) {
        qzn::demo::RunOptions r{o.script,      o.transcript, o.seller, folder.programFolder(),
                                folder.root(), o.mode};
        r.market = o.rating ? o.market : std::string();
        code = qzn::demo::runFast(argc, argv, r);
    } else {
        code = runSeparate(o, folder, bin);
    }
    log.close();
    if (log.hasContent())
        std::printf("the programs' messages: %s\n", log.path().c_str());
    return code;
}
