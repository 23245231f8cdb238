#pragma once
// The demo's child programs and the signals that end it. Every child is started with a
// parent-death signal, so that it ends with the demo however the demo ends (a crash, SIGKILL);
// a SIGTERM, SIGINT or SIGHUP to the demo is only noted, and the demo's loops end the run,
// its children and its folder in order.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qzn::demo {

// Notes SIGTERM, SIGINT and SIGHUP from now on instead of ending at once.
void catchStopSignals();
// The stop signal that came, 0 while none did.
int stopSignal();
// "SIGTERM", "SIGINT", "SIGSEGV" ...
std::string signalName(int signal);
// How a child with that wait status ended: "died of SIGSEGV", "ended with exit status 1".
std::string howItEnded(int status);

class Children {
public:
    Children() = default;
    ~Children();
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;

    // Starts the program with the arguments and this process's environment; -1 when it cannot.
    // A child that must outlive the others (the desktop service they all talk to) ignores the
    // terminal's SIGINT and SIGHUP, which reach the whole group at once: the demo ends it last.
    pid_t start(const std::string& program, const std::vector<std::string>& args,
                bool outlivesTerminalSignals = false);
    // Whether the child has ended; the first look that sees it reaps it and keeps its status.
    bool ended(pid_t pid);
    // The wait status of an ended child.
    int status(pid_t pid) const;
    // Ends the child: SIGTERM, then SIGKILL after the grace time. Waits for it.
    void end(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(5));
    // Ends every child still running, the latest started first.
    void endAll(std::chrono::milliseconds grace = std::chrono::seconds(5));

private:
    struct Child {
        pid_t pid = -1;
        bool ended = false;
        int status = 0;
    };
    Child* find(pid_t pid);
    std::vector<Child> m_children;
};

} // namespace qzn::demo
