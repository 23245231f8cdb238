#include "demo/Processes.h"

#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qzn::demo {

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

void noteStop(int signal) {
    if (g_stopSignal == 0)
        g_stopSignal = signal;
}

} // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

int stopSignal() {
    return g_stopSignal;
}

std::string signalName(int signal) {
    if (const char* abbreviation = ::sigabbrev_np(signal))
        return std::string("SIG") + abbreviation;
    return "signal " + std::to_string(signal);
}

std::string howItEnded(int status) {
    if (WIFSIGNALED(status))
        return "died of " + signalName(WTERMSIG(status)) + (WCOREDUMP(status) ? " (core dumped)" : "");
    return "ended with exit status " + std::to_string(WEXITSTATUS(status));
}

Children::~Children() {
    endAll();
}

pid_t Children::start(const std::string& program, const std::vector<std::string>& args,
                      bool outlivesTerminalSignals) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        ::sigaction(SIGTERM, &action, nullptr);
        action.sa_handler = outlivesTerminalSignals ? SIG_IGN : SIG_DFL;
        for (const int signal : {SIGINT, SIGHUP})
            ::sigaction(signal, &action, nullptr);
        ::execve(program.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    m_children.push_back({pid});
    return pid;
}

Children::Child* Children::find(pid_t pid) {
    for (auto& c : m_children)
        if (c.pid == pid)
            return &c;
    return nullptr;
}

bool Children::ended(pid_t pid) {
    Child* c = find(pid);
    if (!c)
        return true;
    if (!c->ended && ::waitpid(pid, &c->status, WNOHANG) == pid)
        c->ended = true;
    return c->ended;
}

int Children::status(pid_t pid) const {
    for (const auto& c : m_children)
        if (c.pid == pid)
            return c.status;
    return 0;
}

void Children::end(pid_t pid, std::chrono::milliseconds grace) {
    if (ended(pid))
        return;
    ::kill(pid, SIGTERM);
    for (const auto deadline = std::chrono::steady_clock::now() + grace;
         std::chrono::steady_clock::now() < deadline;) {
        if (ended(pid))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    Child* c = find(pid);
    if (::waitpid(pid, &c->status, 0) == pid)
        c->ended = true;
}

void Children::endAll(std::chrono::milliseconds grace) {
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        end(it->pid, grace);
}

} // namespace qzn::demo
