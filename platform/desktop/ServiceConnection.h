#pragma once
// A program's connection to the desktop service: requests written out, their answers waited
// for, and every other frame the service sends handed to the program's handler. Once a Qt
// application object exists, what comes is read whenever the loop runs (also a modal loop).
//
// A program takes the messages sent to it in its loop. While it waits for an answer it takes
// only those the service marks as part of what it waits for (a program it sent a message to
// asks back): so two programs that send to each other never lock up, and no other program's
// message runs its handler (a message box, a modal loop) inside the wait. Everything else that
// comes meanwhile is kept, in order, and handled from the loop once the wait is over.

#include "platform/desktop/Wire.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class QSocketNotifier;

namespace qzn::desktop {

class ServiceConnection {
public:
    using FrameHandler = std::function<void(const wire::Frame&)>;

    // Connects to the service at address as a new process named exeName and gives its pid in
    // *pid. When nothing answers there and serviceProgram is given, starts it and tries again
    // for a few seconds. Refuses a socket in a folder that others can reach (without
    // serviceProgram, saying first that nothing answers there when nothing does) and a service
    // of another user. Null with *error set on failure.
    static std::unique_ptr<ServiceConnection> open(const std::string& address, const std::string& exeName,
                                                   Pid* pid, std::string* error,
                                                   const std::string& serviceProgram = {});
    ~ServiceConnection();
    ServiceConnection(const ServiceConnection&) = delete;
    ServiceConnection& operator=(const ServiceConnection&) = delete;

    // Frames other than answers (calls, hook calls, deliveries) go to the handler.
    void setFrameHandler(FrameHandler handler) { m_handler = std::move(handler); }
    bool connected() const { return m_fd >= 0; }
    // Sends a request as process asPid and waits for its answer; nullopt when the connection
    // is gone or timeoutMs (>= 0) passed.
    std::optional<std::string> request(wire::Op op, Pid asPid, const wire::Writer& args, int timeoutMs = -1);
    // Waits ms (real time) taking only what is part of a wait, as a request's wait does.
    void pause(int ms);
    // Answers a call or hook call of the service.
    void reply(std::uint32_t callId, const wire::Writer& answer);
    // The loop's part: handles what was kept during waits and what the service has sent,
    // waiting up to waitMs for something to come (real time). Returns whether a frame was
    // handled.
    bool processIncoming(int waitMs);
    // Says why on stderr and closes.
    void lost(const std::string& why);
    void disconnect();

private:
    explicit ServiceConnection(int fd) : m_fd(fd) {}
    // One attempt: connect and say hello.
    static std::unique_ptr<ServiceConnection> greet(const std::string& address, const std::string& exeName,
                                                    Pid* pid, std::string& why);
    // Waits for the answer id (none: only for the time), taking what is part of the wait.
    // takesCalls: the wait takes the calls that are part of it.
    std::optional<std::string> waitFor(std::optional<std::uint32_t> id, int timeoutMs, bool takesCalls);
    bool readSome(int waitMs);
    void handle(const wire::Frame& f);
    // A call the service marks as part of what this program waits for.
    static bool partOfWait(const wire::Frame& f);
    void scheduleDrain();
    void ensureNotifier();

    int m_fd = -1;
    wire::FrameBuffer m_in;
    std::uint32_t m_nextRequest = 1;
    std::map<std::uint32_t, std::string> m_arrived;
    std::set<std::uint32_t> m_abandoned;
    std::deque<wire::Frame> m_kept; // what came during waits, for the loop
    QSocketNotifier* m_notifier = nullptr;
    bool m_drainScheduled = false;
    FrameHandler m_handler;
    bool m_quiet = false; // while greeting: a failure is told by open()
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qzn::desktop
