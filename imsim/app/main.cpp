// imsim: the IM client simulator on the session's shared desktop. Plays a conversation script
// and writes the transcript, or opens a window where a person writes as the buyers. On a
// display (not the offscreen platform) every chat window is also shown as a real window.
//
//   imsim --script FILE [--transcript FILE] [--seller ACCOUNT] [--patience MS] [--stay [--played FILE]]
//   imsim --interactive [--transcript FILE] [--seller ACCOUNT]
//
// It joins the session's desktop as every program of the suite does (the service at
// $QZN_DESKTOP, else the session's, started when none runs). With --stay the client stays up
// after the script has played, its chat windows and buyers still there for a person to join or
// watch, until SIGTERM or SIGINT; --played FILE is made once the script has played, for a
// program that waits for that. SIGTERM, SIGINT and SIGHUP end every run cleanly: the windows
// closed, the transcript complete and flushed.

#include "imsim/ConversationScript.h"
#include "imsim/ImClient.h"
#include "imsim/ScriptRunner.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/RemoteDesktop.h"
#include "platform/paths/RuntimeFolder.h"

#ifdef QZN_IMSIM_INTERACTIVE
#include "imsim/view/ChatWindows.h"
#include "imsim/view/InteractiveWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/XDisplay.h"
#include <QApplication>
#endif
#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

namespace {

struct Options {
    std::string script;
    std::string transcript;
    std::string seller;
    int patienceMs = qzn::imsim::kDefaultPatienceMs;
    bool interactive = false;
    bool stay = false;
    std::string played;
};

volatile std::sig_atomic_t g_stopSignal = 0;

// SIGTERM and SIGINT are noted and end the run from the loop. A repeated one is noted too: a
// Ctrl+C reaches this program and the demo that then ends it with SIGTERM.
void noteStop(int signal) {
    if (g_stopSignal == 0)
        g_stopSignal = signal;
}

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

constexpr const char* kUsage =
    "usage: imsim --script FILE [--transcript FILE] [--seller ACCOUNT] [--patience MS]\n"
    "                   [--stay [--played FILE]]\n"
    "       imsim --interactive [--transcript FILE] [--seller ACCOUNT]\n"
    "  --script FILE      plays the lines <buyer><TAB><message>, sleep <seconds>, # comments\n"
    "  --interactive      a window where a person writes as the buyers (needs a display)\n"
    "  --transcript FILE  JSON Lines of what happens in the chats (default: standard output)\n"
    "  --seller ACCOUNT   the shop whose chats open (default 青禾宝小店)\n"
    "  --patience MS      how long a buyer waits for an answer before writing on\n"
    "  --stay             stays up after the script until SIGTERM or SIGINT\n"
    "  --played FILE      made once the script has played (with --stay)\n"
    "It joins the desktop at $QZN_DESKTOP, else the session's, starting its service when none runs.\n";

// One line: what is wrong and where to look.
int usage(const std::string& problem) {
    std::fprintf(stderr, "imsim: %s (imsim --help lists the options)\n", problem.c_str());
    return 2;
}

#ifdef QZN_IMSIM_INTERACTIVE
// Whether Qt would open windows on a display here.
bool displayAvailable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return std::string(platform).rfind("offscreen", 0) != 0 &&
               std::string(platform).rfind("minimal", 0) != 0;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// Why the simulator cannot show its windows here, with what to do; empty when it can. A script
// runs without them where there is no display at all.
std::string displayProblem(bool interactive) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (interactive && platform && *platform && !displayAvailable())
        return std::string("--interactive shows a window, which QT_QPA_PLATFORM=") + platform +
               " does not: unset it and set DISPLAY";
    if (interactive && !displayAvailable())
        return "--interactive shows a window and needs a display: set DISPLAY (for example start "
               "Xvfb :1 & and set DISPLAY=:1)";
    return qzn::ui::xDisplayProblem(!interactive);
}
#endif

bool parse(int argc, char** argv, Options& o, std::string& problem) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                problem = a + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        if (a == "--script") {
            if (!value(o.script))
                return false;
        } else if (a == "--transcript") {
            if (!value(o.transcript))
                return false;
        } else if (a == "--seller") {
            if (!value(o.seller))
                return false;
        } else if (a == "--patience") {
            std::string ms;
            if (!value(ms))
                return false;
            char* end = nullptr;
            const long v = std::strtol(ms.c_str(), &end, 10);
            if (ms.empty() || *end || v < 0 || v > 3600000) {
                problem = "--patience takes milliseconds from 0 to 3600000";
                return false;
            }
            o.patienceMs = static_cast<int>(v);
        } else if (a == "--interactive") {
            o.interactive = true;
        } else if (a == "--stay") {
            o.stay = true;
        } else if (a == "--played") {
            if (!value(o.played))
                return false;
        } else {
            problem = "unknown option " + a;
            return false;
        }
    }
    if (o.interactive == !o.script.empty()) {
        problem = "give either --script or --interactive";
        return false;
    }
    if (o.stay && o.interactive) {
        problem = "--stay goes with --script (--interactive stays until its window closes)";
        return false;
    }
    if (!o.played.empty() && !o.stay) {
        problem = "--played goes with --stay";
        return false;
    }
    return true;
}

int run(int argc, char** argv, const Options& o, const qzn::imsim::ParsedScript& script,
        qzn::desktop::RemoteDesktop* remote) {
    std::unique_ptr<QCoreApplication> app;
#ifdef QZN_IMSIM_INTERACTIVE
    if (o.interactive || displayAvailable()) {
        qzn::ui::quietQtMessages();
        app = std::make_unique<QApplication>(argc, argv);
        qzn::ui::installQtTranslations();
        // The chat windows come and go with the chats; the run ends with the script or with
        // the interactive window.
        QApplication::setQuitOnLastWindowClosed(false);
    }
#endif
    if (!app)
        app = std::make_unique<QCoreApplication>(argc, argv);

    std::ofstream file;
    std::ostream* out = &std::cout;
    if (!o.transcript.empty()) {
        // Emptied, then appended to: another program (the demo playing the seller) may add its
        // own lines to the same transcript.
        file.open(o.transcript, std::ios::out | std::ios::trunc);
        file.close();
        file.open(o.transcript, std::ios::out | std::ios::app);
        if (!file) {
            std::fprintf(stderr, "imsim: cannot write the transcript %s\n", o.transcript.c_str());
            return 1;
        }
        out = &file;
    }

    qzn::imsim::ImClientOptions clientOptions;
    if (!o.seller.empty())
        clientOptions.seller = o.seller;
    auto client = std::make_unique<qzn::imsim::ImClient>(clientOptions);
    client->setTranscriptStream(out);

    std::unique_ptr<qzn::imsim::ScriptRunner> runner;
    // A lost desktop ends the run; so does a stop signal, cleanly, and without a fault once the
    // script has played (or in the interactive window, which has no end of its own).
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [remote, &runner] {
        if (const int s = g_stopSignal)
            QCoreApplication::exit(!runner || runner->finished() ? 0 : 128 + s);
        else if (!remote->connected())
            QCoreApplication::exit(1);
    });
    watchdog.start(200);

#ifdef QZN_IMSIM_INTERACTIVE
    std::unique_ptr<qzn::imsim::InteractiveWindow> window;
    std::unique_ptr<qzn::imsim::ChatWindows> chatWindows;
    if (qzn::imsim::onDisplay())
        chatWindows = std::make_unique<qzn::imsim::ChatWindows>(*client);
#endif
    if (o.interactive) {
#ifdef QZN_IMSIM_INTERACTIVE
        window = std::make_unique<qzn::imsim::InteractiveWindow>(*client);
        window->show();
#endif
    } else {
        runner = std::make_unique<qzn::imsim::ScriptRunner>(*client, script.steps, o.patienceMs);
        runner->setOnFinished([&o] {
            if (!o.stay) {
                QCoreApplication::exit(0);
                return;
            }
            std::fprintf(stderr, "imsim: the script has played; staying until SIGTERM or SIGINT\n");
            if (!o.played.empty() && !std::ofstream(o.played, std::ios::out | std::ios::trunc))
                std::fprintf(stderr, "imsim: cannot make %s\n", o.played.c_str());
        });
        runner->start();
    }
    const int code = app->exec();
    runner.reset();
#ifdef QZN_IMSIM_INTERACTIVE
    window.reset();
    chatWindows.reset();
#endif
    client.reset();
    out->flush();
    return code;
}

} // namespace

int main(int argc, char** argv) {
    catchStopSignals();
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    Options o;
    std::string problem;
    if (!parse(argc, argv, o, problem))
        return usage(problem);
#ifndef QZN_IMSIM_INTERACTIVE
    if (o.interactive)
        return usage("this build has no window for --interactive");
#endif
#ifdef QZN_IMSIM_INTERACTIVE
    if (const std::string why = displayProblem(o.interactive); !why.empty()) {
        std::fprintf(stderr, "imsim: %s\n", why.c_str());
        return 2;
    }
#endif
    qzn::imsim::ParsedScript script;
    if (!o.interactive) {
        script = qzn::imsim::loadScript(o.script);
        if (!script.ok()) {
            std::fprintf(stderr, "imsim: %s: %s\n", o.script.c_str(), script.error.c_str());
            return 1;
        }
    }

    // The simulator always lives on the session's shared desktop.
    if (const std::string error = qzn::desktop::joinSessionDesktop(); !error.empty()) {
        std::fprintf(stderr, "imsim: cannot join the desktop: %s\n", error.c_str());
        return 1;
    }
    auto* remote = dynamic_cast<qzn::desktop::RemoteDesktop*>(&qzn::desktop::current());
    qzn::paths::provideRuntimeFolder();
    const int code = run(argc, argv, o, script, remote);
    qzn::paths::removeRuntimeFolder();
    return code;
}
