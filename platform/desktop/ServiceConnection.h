#pragma once
// A program's connection to the desktop service: requests written out, their answers waited
// for, and every other frame the service sends handed to the program's handler as it comes,
// also while a request waits. Once a Qt application object exists, what comes is also read
// whenever the loop runs.

#include "platform/desktop/Wire.h"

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
    // for a few seconds. Null with *error set on failure.
    static std::unique_ptr<ServiceConnection> open(const std::string& address, const std::string& exeName,
                                                   Pid* pid, std::string* error,
                                                   const std::string& serviceProgram = {});
    ~ServiceConnection();
    ServiceConnection(const ServiceConnection&) = delete;
    ServiceConnection& operator=(const ServiceConnection&) = delete;

    // Frames other than answers (calls, hook calls, deliveries) go to the handler.
    void setFrameHandler(FrameHandler handler) { m_handler = std::move(handler); }
    bool connected() const { return m_fd >= 0; }
    // Sends a request as process asPid and waits (handing on what comes meanwhile) for its
    // answer; nullopt when the connection is gone or timeoutMs (>= 0) passed.
    std::optional<std::string> request(wire::Op op, Pid asPid, const wire::Writer& args, int timeoutMs = -1);
    // Answers a call or hook call of the service.
    void reply(std::uint32_t callId, const wire::Writer& answer);
    // Handles what the service has sent, waiting up to waitMs for something to come (real
    // time). Returns whether a frame was handled.
    bool processIncoming(int waitMs);
    // Says why on stderr and closes.
    void lost(const std::string& why);
    void disconnect();

private:
    explicit ServiceConnection(int fd) : m_fd(fd) {}
    std::optional<std::string> waitFor(std::uint32_t id, int timeoutMs);
    bool readSome(int waitMs);
    void handle(const wire::Frame& f);
    void scheduleDrain();
    void ensureNotifier();

    int m_fd = -1;
    wire::FrameBuffer m_in;
    std::uint32_t m_nextRequest = 1;
    std::map<std::uint32_t, std::string> m_arrived;
    std::set<std::uint32_t> m_abandoned;
    QSocketNotifier* m_notifier = nullptr;
    bool m_drainScheduled = false;
    int m_waiting = 0;
    FrameHandler m_handler;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qzn::desktop
