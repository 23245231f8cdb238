// qzn-demo: the assistant at work beside the IM client, in one command. Starts the desktop
// service, the assistant "Qzn智能客服" (offscreen without a display) and the simulator with a
// conversation script; chooses full-automatic mode and presses start through the assistant's
// own controls on the desktop; prints the conversation as it happens; when the script has been
// played, closes the assistant with WM_CLOSE. The programs' own messages go to a log in the
// demo's temporary folder, kept with the folder when something failed (or with --keep);
// --verbose leaves them on the terminal. SIGTERM, SIGINT and SIGHUP end the programs it started
// and remove what it made. With --hold the suite stays up after the script until such a signal;
// the line "QZN_DESKTOP=<address>" printed at the start lets qzn-desktopctl and imsim join.
//
// With --mode manual or semi the demo plays the seller instead of starting the robot: it
// answers each buyer message with the first suggestion of the phrase page (demo/SellerModes.h).

#include "demo/Automation.h"
#include "demo/ClockOrder.h"
#include "demo/Conversation.h"
#include "demo/DatabaseCheck.h"
#include "demo/DemoFolder.h"
#include "demo/FastRun.h"
#include "demo/Processes.h"
#include "demo/ProgramLog.h"
#include "demo/RatingDemo.h"
#include "demo/SellerModes.h"
#include "imsim/ConversationScript.h"
#include "imsim/Transcript.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/Automation.h"
#include "platform/desktop/RemoteDesktop.h"
#include "platform/ui/XDisplay.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace dt = qzn::desktop;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using qzn::demo::complain;

struct Options {
    std::string db;
    std::string script;
    std::string transcript;
    std::string seller;
    std::string modeName;
    qzn::demo::WorkMode mode = qzn::demo::WorkMode::Auto;
    std::string market;
    bool rating = false;
    bool fast = false;
    bool verbose = false;
    bool keep = false;
    bool hold = false;
    bool help = false;
};

// The options: a flag sets its bool, a value option takes the next argument.
struct OptionSpec {
    const char* name;
    std::string Options::*value;
    bool Options::*flag;
    const char* help;
};
const OptionSpec kOptions[] = {
    {"--db", &Options::db, nullptr,
     "FILE   the knowledge database, answer.sample.dll by default (a copy is used; never changed)"},
    {"--script", &Options::script, nullptr,
     "FILE   the conversation: <buyer><TAB><message>, sleep <seconds>"},
    {"--transcript", &Options::transcript, nullptr,
     "FILE   JSON Lines of every open, buyer, paste, send and close"},
    {"--seller", &Options::seller, nullptr, "ACCOUNT   the seller account (for a database without one)"},
    {"--mode", &Options::modeName, nullptr,
     "auto|semi|manual   who answers: the robot (auto, the default) or the demo as the seller"},
    {"--rating", nullptr, &Options::rating,
     "   the rating checker beside the assistant, with a local marketplace"},
    {"--market", &Options::market, nullptr, "DIR   the marketplace's folder for --rating"},
    {"--fast", nullptr, &Options::fast, "   the same run in one process on the virtual clock"},
    {"--verbose", nullptr, &Options::verbose, "   the programs' own messages on the terminal, not in a log"},
    {"--keep", nullptr, &Options::keep,
     "   keep the demo's temporary folder (it is kept anyway when the run fails)"},
    {"--hold", nullptr, &Options::hold,
     "   after the script the suite stays up until SIGTERM or SIGINT; join it at QZN_DESKTOP"},
    {"--help", nullptr, &Options::help, "   this text"},
};

void printUsage(std::FILE* to) {
    std::fprintf(to, "usage: qzn-demo [options]\n");
    for (const auto& o : kOptions)
        std::fprintf(to, "  %s %s\n", o.name, o.help);
}

// A refusal: one line with the reason, the last thing on the terminal.
int refuse(const std::string& problem) {
    complain(problem);
    return 2;
}

// Why the file cannot be read, empty when it can.
std::string unreadable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "it is a folder";
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    if (::access(path.c_str(), R_OK) != 0)
        return std::strerror(errno);
    return {};
}

// Why the file cannot be written in its place, empty when it can: an output is checked before
// anything starts, so that no run is played for an output it cannot give.
std::string unwritable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return "it is a folder; name a file";
        if (!S_ISREG(st.st_mode))
            return "it is not a regular file";
    }
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::stat(folder.c_str(), &st) != 0)
        return "its folder " + folder + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return folder + " is not a folder";
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "its folder " + folder + ": " + std::strerror(errno);
    return {};
}

// Parses the arguments; an error text, empty on success.
std::string parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const OptionSpec* spec = nullptr;
        for (const auto& s : kOptions)
            if (a == s.name || (a == "-h" && std::string(s.name) == "--help"))
                spec = &s;
        if (!spec)
            return "unknown option " + qzn::demo::escapeControls(a) + " (qzn-demo --help lists the options)";
        if (spec->flag) {
            o.*(spec->flag) = true;
        } else {
            if (i + 1 >= argc)
                return a + " needs a value";
            o.*(spec->value) = argv[++i];
        }
    }
    if (!o.modeName.empty()) {
        const auto mode = qzn::demo::workModeNamed(o.modeName);
        if (!mode)
            return "--mode takes auto, semi or manual";
        o.mode = *mode;
    }
    return {};
}

std::string ownFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    std::string exe(path, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Prints what the transcript has gained since the last call, in the order of its clock: the
// simulator and the demo append to it, and a line may come a little after a later one. The clock
// is the simulator's, which starts a little after the demo started the simulator: the demo's own
// lines take their times from it too.
class TranscriptTail {
public:
    // sinceStart gives the milliseconds since the demo started the simulator.
    TranscriptTail(std::string path, std::function<std::int64_t()> sinceStart)
        : m_path(std::move(path)), m_sinceStart(std::move(sinceStart)) {}
    // Also hands each new line's event to the seller the demo plays, as soon as it is read.
    std::function<void(const qzn::imsim::TranscriptEvent&)> onEvent;
    void print() {
        std::ifstream in(m_path);
        if (in)
            in.seekg(static_cast<std::streamoff>(m_offset));
        std::string line;
        while (in && std::getline(in, line)) {
            if (in.eof())
                break; // a line still being written
            m_offset += line.size() + 1;
            bool timed = false;
            const qzn::imsim::TranscriptEvent ev = qzn::demo::transcriptEventOf(line, &timed);
            const std::int64_t t = ev.t;
            if (timed && isSimulatorEvent(ev.event)) {
                // Written as it happens: the simulator's clock is at most this far behind.
                const std::int64_t lag = std::max<std::int64_t>(m_sinceStart() - t, 0);
                m_lag = m_lag < 0 ? lag : std::min(m_lag, lag);
            }
            if (onEvent && !ev.event.empty() && ev.event != "suggest")
                onEvent(ev);
            if (const std::string shown = qzn::demo::describeTranscriptLine(line); !shown.empty())
                m_order.add(timed ? t : now(), shown);
        }
        show(m_order.due(now()));
    }
    // A line of the demo's own (what the seller does), at the clock's present among the others.
    void say(const std::string& line) {
        m_order.add(now(), line);
        show(m_order.due(now()));
    }
    // Everything read so far, held back or not.
    void flush() {
        print();
        show(m_order.rest());
    }
    // The transcript's clock now.
    std::int64_t now() const { return m_sinceStart() - simulatorLag(); }
    // How long after the demo started it the simulator's clock started, as far as its lines tell.
    std::int64_t simulatorLag() const { return std::max<std::int64_t>(m_lag, 0); }

private:
    static bool isSimulatorEvent(const std::string& event) {
        return event == "open" || event == "buyer" || event == "paste" || event == "send" || event == "close";
    }
    static void show(const std::vector<std::string>& lines) {
        for (const std::string& l : lines)
            std::printf("%s\n", l.c_str());
        std::fflush(stdout);
    }

    // Longer than a line of the demo's own takes to reach the file (the rating checker's lookups
    // are gathered every tenth of a second) on a loaded machine.
    static constexpr std::int64_t kHoldMs = 1000;
    std::string m_path;
    std::function<std::int64_t()> m_sinceStart;
    std::int64_t m_lag = -1; // unknown before the simulator's first line
    qzn::demo::ClockOrder m_order{kHoldMs};
    std::size_t m_offset = 0;
};

// The text of a message box up on the desktop (the assistant's start-up tells its failures in
// one), empty when none is.
std::string messageBoxText() {
    for (dt::Hwnd h : dt::current().topLevelWindows()) {
        if (dt::getClassName(h) != dt::MESSAGE_BOX_CLASS)
            continue;
        for (dt::Hwnd c : dt::current().children(h))
            if (dt::getClassName(c) == "Static")
                return qzn::demo::escapeControls(dt::getWindowText(c));
        return qzn::demo::escapeControls(dt::getWindowText(h));
    }
    return {};
}

// The run of separate programs on real time.
class SeparateRun {
public:
    SeparateRun(const Options& o, const qzn::demo::DemoFolder& folder, std::string bin, std::int64_t limitMs,
                std::string transcript)
        : m_o(o), m_folder(folder), m_bin(std::move(bin)), m_limitMs(limitMs),
          m_transcript(std::move(transcript)) {}

    int run();

private:
    bool startService();
    // Why the run cannot go on (a stop signal, the service gone), empty while it can.
    std::string interrupted();
    int fail(const std::string& why) {
        if (!why.empty())
            complain(why);
        return qzn::demo::stopSignal() ? 128 + qzn::demo::stopSignal() : 1;
    }
    void pump(int ms) { m_desktop->processIncoming(ms); }
    // Why the simulator that has ended failed, empty when it ended well.
    std::string simulatorFailure(pid_t simulator);
    std::string assistantFailure(pid_t assistant, const char* when);
    // Appends one event of the demo's own to the transcript the simulator writes.
    void append(qzn::imsim::TranscriptEvent e);

    const Options& m_o;
    const qzn::demo::DemoFolder& m_folder;
    std::string m_bin;
    std::int64_t m_limitMs;
    std::string m_transcript;
    Clock::time_point m_simulatorStart;
    long long m_simulatorStartEpochMs = 0;
    std::unique_ptr<TranscriptTail> m_tail; // the simulator's transcript, once it runs
    // Declared before what uses it: the programs end after the demo's own parts let go of them.
    qzn::demo::Children m_children;
    std::unique_ptr<dt::RemoteDesktop> m_desktop;
    pid_t m_service = -1;
};

bool SeparateRun::startService() {
    m_service = m_children.start(m_bin + "/qzn-desktopd", {"--foreground"}, true);
    if (m_service < 0) {
        complain("cannot start " + m_bin + "/qzn-desktopd");
        return false;
    }
    std::string error;
    for (const auto deadline = Clock::now() + 20s; Clock::now() < deadline && !qzn::demo::stopSignal();) {
        m_desktop = dt::RemoteDesktop::connect(m_folder.desktopAddress(), "qzn-demo.exe", &error);
        if (m_desktop)
            return true;
        if (m_children.ended(m_service))
            break;
        std::this_thread::sleep_for(50ms);
    }
    complain("the desktop service did not start: " + error);
    return false;
}

std::string SeparateRun::interrupted() {
    if (const int s = qzn::demo::stopSignal())
        return "stopped by " + qzn::demo::signalName(s);
    if (!m_desktop->connected() || m_children.ended(m_service))
        return "the desktop service has gone; the programs cannot go on without it";
    return {};
}

void SeparateRun::append(qzn::imsim::TranscriptEvent e) {
    e.t =
        m_tail
            ? m_tail->now()
            : std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_simulatorStart).count();
    const std::string line = qzn::imsim::transcriptLine(e) + "\n";
    const int fd = ::open(m_transcript.c_str(), O_WRONLY | O_APPEND);
    if (fd >= 0) {
        [[maybe_unused]] auto n = ::write(fd, line.data(), line.size());
        ::close(fd);
    }
}

int SeparateRun::run() {
    ::setenv("QZN_DESKTOP", m_folder.desktopAddress().c_str(), 1);
    ::setenv("QZN_DESKTOP_SERVICE", (m_bin + "/qzn-desktopd").c_str(), 1);
    ::setenv("QZN_PROGRAM_DIR", m_folder.programFolder().c_str(), 1);
    ::setenv("QZN_ROOT", m_folder.root().c_str(), 1);
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The web engine's sandbox refuses to run as root (containers, CI); elsewhere it stays on.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);

    if (!startService())
        return fail({});
    dt::ScopedDesktop scoped(*m_desktop);
    std::printf("QZN_DESKTOP=%s\n", m_folder.desktopAddress().c_str());
    std::fflush(stdout);

    const pid_t assistant = m_children.start(m_bin + "/Qzn智能客服", {});
    if (assistant < 0)
        return fail("cannot start " + m_bin + "/Qzn智能客服");
    dt::Hwnd main = 0;
    qzn::demo::MainControls controls;
    for (const auto deadline = Clock::now() + 60s;;) {
        main = qzn::demo::findMainWindow();
        controls = main ? qzn::demo::findControls(main) : qzn::demo::MainControls{};
        if (controls.ready())
            break;
        if (const std::string why = interrupted(); !why.empty())
            return fail(why);
        if (const std::string says = messageBoxText(); !says.empty())
            return fail("the assistant did not start; it says: " + says);
        if (m_children.ended(assistant))
            return fail("the assistant " + qzn::demo::howItEnded(m_children.status(assistant)) +
                        " before its main window came");
        if (Clock::now() > deadline)
            return fail(std::string("the assistant did not start: no main window \"") +
                        qzn::demo::kMainCaption +
                        "\" with its controls and the seller account came within a minute");
        pump(100);
    }
    if (m_o.mode == qzn::demo::WorkMode::Auto) {
        std::printf("assistant: full-automatic mode, start\n");
        dt::postMessage(controls.fullAutomatic, dt::BM_CLICK, 0, 0);
        dt::postMessage(controls.cmdStart, dt::BM_CLICK, 0, 0);
    } else {
        std::printf("assistant: %s mode, the demo plays the seller\n",
                    m_o.mode == qzn::demo::WorkMode::Manual ? "manual" : "semi-automatic");
        if (!qzn::demo::chooseSellerMode(main, m_o.mode, [&](int ms) { pump(ms); }))
            return fail(interrupted().empty() ? "the assistant's phrase page did not come" : interrupted());
    }

    // With the rating checker, the transcript gathers the simulator's events and the checker's.
    std::unique_ptr<qzn::demo::RatingRun> ratingRun;
    if (m_o.rating) {
        ratingRun = std::make_unique<qzn::demo::RatingRun>(m_folder.path(), m_transcript, m_children);
        if (const std::string error =
                ratingRun->start(m_bin, m_o.market, m_folder.programFolder(), [&](int ms) { pump(ms); });
            !error.empty())
            return fail(error);
    }
    std::vector<std::string> simulatorArgs = {"--script",   m_o.script, "--transcript",
                                              m_transcript, "--seller", m_o.seller};
    // A seller who reads the rating panel first keeps each chat open longer.
    if (m_o.rating && m_o.mode != qzn::demo::WorkMode::Auto)
        simulatorArgs.insert(simulatorArgs.end(),
                             {"--patience", std::to_string(qzn::demo::kRatingPatienceMs)});
    // Held, the simulator stays up after the script too, and says when it has played by a file.
    const std::string played = m_folder.path() + "/imsim.played";
    if (m_o.hold)
        simulatorArgs.insert(simulatorArgs.end(), {"--stay", "--played", played});
    const pid_t simulator = m_children.start(m_bin + "/imsim", simulatorArgs);
    if (simulator < 0)
        return fail("cannot start " + m_bin + "/imsim");
    m_simulatorStart = Clock::now();
    m_simulatorStartEpochMs = qzn::loop::current().epochMs();
    const auto sinceStart = [&]() -> std::int64_t {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_simulatorStart).count();
    };
    m_tail = std::make_unique<TranscriptTail>(m_transcript, sinceStart);
    TranscriptTail& tail = *m_tail;
    // The lookups' times on the transcript's clock.
    const auto pollRatings = [&] {
        if (!ratingRun)
            return;
        ratingRun->clockFrom(m_simulatorStartEpochMs + tail.simulatorLag());
        ratingRun->poll();
    };
    std::unique_ptr<qzn::demo::Seller> seller;
    if (m_o.mode != qzn::demo::WorkMode::Auto) {
        // The seller's events join the simulator's in the transcript, appended line by line.
        seller = std::make_unique<qzn::demo::Seller>(
            m_o.mode, main, [&](qzn::imsim::TranscriptEvent e) { append(std::move(e)); },
            [&](const std::string& line) { tail.say(line); }, sinceStart);
        seller->setWaitForRating(m_o.rating);
        tail.onEvent = [&](const qzn::imsim::TranscriptEvent& e) { seller->onEvent(e); };
    }
    std::string problem;
    for (const auto deadline = Clock::now() + std::chrono::milliseconds(m_limitMs);;) {
        tail.print();
        pollRatings();
        if (seller)
            seller->step();
        if ((m_children.ended(simulator) || (m_o.hold && ::access(played.c_str(), F_OK) == 0)) &&
            (!seller || seller->idle()))
            break;
        problem = interrupted();
        if (problem.empty() && m_children.ended(assistant))
            problem = "the assistant " + qzn::demo::howItEnded(m_children.status(assistant)) +
                      " in the middle of the conversation";
        if (problem.empty() && Clock::now() > deadline)
            problem = "the conversation did not finish within " + std::to_string(m_limitMs / 1000) +
                      " seconds (its script's pauses and 30 seconds a message)";
        if (!problem.empty())
            break;
        pump(100);
    }
    tail.flush();
    // A Ctrl+C reaches the simulator too: its end then is the stop, not a failure of its own.
    if (problem.empty() && qzn::demo::stopSignal())
        problem = interrupted();
    if (!problem.empty())
        return fail(problem);
    if (m_children.ended(simulator))
        if (const std::string why = simulatorFailure(simulator); !why.empty())
            return fail(why);
    if (m_o.hold) {
        std::printf("script played; the suite stays up until SIGTERM or SIGINT (QZN_DESKTOP=%s)\n",
                    m_folder.desktopAddress().c_str());
        std::fflush(stdout);
        while (!qzn::demo::stopSignal() && !m_children.ended(assistant)) {
            if (const std::string why = interrupted(); !why.empty())
                return fail(why);
            tail.print();
            pollRatings();
            pump(100);
        }
        tail.flush();
        if (m_children.ended(assistant)) {
            if (const std::string why = assistantFailure(assistant, "while the suite was held"); !why.empty())
                return fail(why);
            std::printf("the assistant has closed; the demo ends\n");
            return 0;
        }
        std::printf("%s: closing the assistant\n", qzn::demo::signalName(qzn::demo::stopSignal()).c_str());
    } else {
        std::printf("script played; closing the assistant\n");
    }
    std::fflush(stdout);
    if (ratingRun) {
        ratingRun->clockFrom(m_simulatorStartEpochMs + tail.simulatorLag());
        ratingRun->finish([&](int ms) { pump(ms); });
        tail.flush(); // a lookup that finished after the script
    }
    // Closed as a person would close it; a signal during --hold asked for this very end.
    const int signalBefore = qzn::demo::stopSignal();
    dt::postMessage(main, dt::WM_CLOSE, 0, 0);
    for (const auto deadline = Clock::now() + 30s; !m_children.ended(assistant);) {
        if (const std::string why = interrupted(); !why.empty() && !(signalBefore && qzn::demo::stopSignal()))
            return fail(why);
        if (Clock::now() > deadline)
            return fail("the assistant did not close within 30 seconds of WM_CLOSE");
        pump(50);
    }
    if (const std::string why = assistantFailure(assistant, "on its way out"); !why.empty())
        return fail(why);
    if (m_o.hold) {
        // The held simulator ends on SIGTERM with its windows closed and its transcript complete.
        m_children.end(simulator, std::chrono::seconds(30));
        tail.flush();
        if (const std::string why = simulatorFailure(simulator); !why.empty())
            return fail(why);
    }
    return 0;
}

// A crash is a failure, not a closed assistant; a stop signal that reached it with the demo
// (Ctrl+C to the group) ends it with the code of that signal. when: "on its way out" ...
std::string SeparateRun::assistantFailure(pid_t assistant, const char* when) {
    const int status = m_children.status(assistant);
    if (WIFEXITED(status) &&
        (WEXITSTATUS(status) == 0 ||
         (qzn::demo::stopSignal() && WEXITSTATUS(status) == 128 + qzn::demo::stopSignal())))
        return {};
    return "the assistant " + qzn::demo::howItEnded(status) + " " + when;
}

std::string SeparateRun::simulatorFailure(pid_t simulator) {
    const int status = m_children.status(simulator);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    return "the simulator failed (exit status " +
           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) + ")";
}

} // namespace

int main(int argc, char** argv) {
    qzn::demo::catchStopSignals();
    Options o;
    if (const std::string problem = parse(argc, argv, o); !problem.empty())
        return refuse(problem);
    if (o.help) {
        printUsage(stdout);
        return 0;
    }
    if (o.hold && o.fast)
        return refuse(
            "--hold keeps the separate programs up for others to join; with --fast everything runs in "
            "one process and there is nothing to join");
    const std::string bin = ownFolder();
    if (o.db.empty())
        o.db = bin + "/answer.sample.dll";
    if (!o.market.empty() && !o.rating)
        return refuse("--market goes with --rating");
    if (o.rating && o.market.empty())
        o.market = bin + "/market";
    if (o.rating && !qzn::demo::isFolder(o.market))
        return refuse("the marketplace folder " + o.market + " is not a folder");
    if (o.script.empty())
        o.script = bin + (o.rating ? "/scripts/rating.txt" : "/scripts/demo.txt");
    if (const std::string why = unreadable(o.db); !why.empty())
        return refuse("cannot read the database " + o.db + ": " + why);
    if (struct stat st{}; ::stat(o.db.c_str(), &st) == 0 && st.st_size == 0)
        return refuse("the file " + o.db + " is not a knowledge database: it is empty");
    if (const std::string why = unreadable(o.script); !why.empty())
        return refuse("the script " + o.script + " is not a file that can be read: " + why);
    const auto script = qzn::imsim::loadScript(o.script);
    if (!script.ok())
        return refuse("the script " + o.script + " cannot be played: " + script.error);
    if (!o.transcript.empty()) {
        for (const std::string* input : {&o.db, &o.script})
            if (sameFile(o.transcript, *input))
                return refuse("the transcript " + o.transcript + " would overwrite the input " + *input);
        if (const std::string why = unwritable(o.transcript); !why.empty())
            return refuse("cannot write the transcript " + o.transcript + ": " + why);
    }
    // The separate programs open their windows on the display; Qt's own words for one that does
    // not answer would reach only the log.
    if (!o.fast)
        if (const std::string why = qzn::ui::xDisplayProblem(true); !why.empty())
            return refuse(why);

    // The database is checked and used as a copy: the file given is never opened for writing.
    qzn::demo::DemoFolder folder;
    if (const std::string error = folder.make(bin, o.db); !error.empty()) {
        complain(error);
        return 1;
    }
    if (const std::string error = folder.linkPrograms(bin); !error.empty()) {
        complain(error);
        return 1;
    }
    ::setenv("XDG_RUNTIME_DIR", folder.runtimeFolder().c_str(), 1);
    const qzn::demo::DatabaseCheck check = qzn::demo::checkDatabaseWithin(folder.database(), 15s);
    if (!check.problem.empty())
        return refuse("the file " + o.db +
                      " is not a knowledge database the assistant can use: " + check.problem);
    if (o.seller.empty() && check.seller.empty())
        return refuse("the database has no seller account in its settings row; give --seller ACCOUNT");
    if (o.seller.empty()) {
        o.seller = check.seller;
    } else if (check.seller.empty()) {
        if (const std::string error = qzn::demo::setSeller(folder.database(), o.seller); !error.empty()) {
            complain("cannot set the seller account in the demo's copy of the database: " + error);
            return 1;
        }
    } else if (o.seller != check.seller) {
        return refuse(
            "--seller " + qzn::demo::escapeControls(o.seller) + " is not the database's seller account \"" +
            qzn::demo::escapeControls(check.seller) +
            "\": the robot answers only chats with its own seller; leave --seller out or give that one");
    }

    // The transcript is written beside its place under a temporary name and renamed at the end.
    std::string transcript = folder.path() + "/transcript.jsonl";
    if (!o.transcript.empty()) {
        std::string pattern = o.transcript + ".XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            complain("cannot write the transcript " + o.transcript + ": " + std::strerror(errno));
            return 1;
        }
        ::close(fd);
        transcript = pattern;
    }

    qzn::demo::ProgramLog log;
    if (!o.verbose) {
        if (const std::string error = log.open(folder.logPath()); !error.empty()) {
            complain(error);
            ::unlink(transcript.c_str());
            return 1;
        }
    }
    std::printf("seller %s, script %s\n", qzn::demo::escapeControls(o.seller).c_str(), o.script.c_str());
    std::fflush(stdout);
    // A seller who reads the rating panel first may wait 30 seconds a message for it.
    const bool readsPanel = o.rating && o.mode != qzn::demo::WorkMode::Auto;
    const std::int64_t limitMs = qzn::demo::conversationLimitMs(script.steps, readsPanel ? 30000 : 0);
    int code = 0;
    if (o.fast) {
        qzn::demo::RunOptions r;
        r.script = o.script;
        r.transcript = transcript;
        r.seller = o.seller;
        r.programFolder = folder.programFolder();
        r.root = folder.root();
        r.mode = o.mode;
        r.market = o.rating ? o.market : std::string();
        r.limitMs = limitMs;
        code = qzn::demo::runFast(argc, argv, r);
    } else {
        code = SeparateRun(o, folder, bin, limitMs, transcript).run();
    }
    log.close();
    if (!o.transcript.empty()) {
        if (code != 0 && qzn::demo::stopSignal()) {
            ::unlink(transcript.c_str());
        } else if (::rename(transcript.c_str(), o.transcript.c_str()) != 0) {
            complain("cannot write the transcript " + o.transcript + ": " + std::strerror(errno));
            ::unlink(transcript.c_str());
            code = code ? code : 1;
        }
    }
    const bool logged = !o.verbose && folder.filterLog();
    // A run that failed keeps its folder for a look; one stopped by a signal removes it.
    if ((code != 0 && !qzn::demo::stopSignal()) || o.keep) {
        folder.keep();
        std::printf("the demo's folder is kept: %s\n", folder.path().c_str());
        if (logged)
            std::printf("the programs' messages: %s\n", log.path().c_str());
    }
    return code;
}
