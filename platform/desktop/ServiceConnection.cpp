#include "platform/desktop/ServiceConnection.h"

#include "platform/loop/Loop.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qzn::desktop {

using namespace wire;
using Clock = std::chrono::steady_clock;

namespace {

int connectTo(const std::string& address) {
    sockaddr_un addr{};
    if (address.size() >= sizeof addr.sun_path)
        return -1;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, address.c_str(), address.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Starts the service program for the address; it detaches once it listens. False with the
// reason when it could not be started or ended with a failure (it has said why).
bool startService(const std::string& program, const std::string& address, std::string& why) {
    const std::string env = "QZN_DESKTOP=" + address;
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QZN_DESKTOP=", 12) != 0)
            envs.emplace_back(*e);
    envs.push_back(env);
    std::vector<char*> envp;
    for (auto& e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = 0;
    if (const int e = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()); e != 0) {
        why = "cannot start the desktop service " + program + ": " + std::strerror(e);
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "the desktop service " + program + " did not start";
        return false;
    }
    return true;
}

// Whether the program listening at the other end runs as this user.
bool peerIsThisUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

} // namespace

std::unique_ptr<ServiceConnection>
ServiceConnection::greet(const std::string& address, const std::string& exeName, Pid* pid, std::string& why) {
    const int fd = connectTo(address);
    if (fd < 0) {
        why = "no desktop service answers at " + address;
        return nullptr;
    }
    if (!peerIsThisUser(fd)) {
        ::close(fd);
        why = "the desktop service at " + address + " runs as another user";
        return nullptr;
    }
    std::unique_ptr<ServiceConnection> connection(new ServiceConnection(fd));
    connection->m_quiet = true;
    Writer hello;
    hello.u32(kProtocolVersion).str(exeName);
    if (!writeAll(fd, frame(FrameType::Hello, 0, hello.bytes()))) {
        why = "the desktop service at " + address + " closed the connection";
        return nullptr;
    }
    auto answer = connection->waitFor(0, 10000, false);
    if (!answer) {
        why = "the desktop service at " + address + " did not greet this program (one of another build?)";
        return nullptr;
    }
    connection->m_quiet = false;
    Reader r(*answer);
    if (pid)
        *pid = r.u32();
    return connection;
}

std::unique_ptr<ServiceConnection> ServiceConnection::open(const std::string& address,
                                                           const std::string& exeName, Pid* pid,
                                                           std::string* error,
                                                           const std::string& serviceProgram) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    // A socket in a folder that others can reach may be anybody's: it is not even connected to
    // (a service counts a connection that comes and goes as its last program leaving). For a
    // program that only joins, that no socket lies there at all comes first.
    if (const std::string problem = socketFolderProblem(address); !problem.empty()) {
        struct stat st {};
        const bool noSocket = ::lstat(address.c_str(), &st) != 0 && errno == ENOENT;
        return fail(serviceProgram.empty() && noSocket ? "no desktop service answers at " + address
                                                       : problem);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::optional<Clock::time_point> started;
    for (;;) {
        std::string why;
        if (auto connection = greet(address, exeName, pid, why)) {
            connection->ensureNotifier();
            return connection;
        }
        if (serviceProgram.empty() || Clock::now() >= deadline)
            return fail(why);
        // Nothing answers, or a service that was just ending closed on this program: start one
        // (again, once its predecessor has had time to go).
        if (!started || Clock::now() - *started > std::chrono::seconds(1)) {
            if (!startService(serviceProgram, address, why))
                return fail(why);
            started = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

ServiceConnection::~ServiceConnection() {
    *m_alive = false;
    disconnect();
}

void ServiceConnection::disconnect() {
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void ServiceConnection::lost(const std::string& why) {
    if (m_fd < 0)
        return;
    if (!m_quiet)
        std::fprintf(stderr, "desktop: %s\n", why.c_str());
    disconnect();
}

void ServiceConnection::ensureNotifier() {
    if (m_notifier || m_fd < 0 || !QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read);
    std::weak_ptr<bool> alive = m_alive;
    // Only a running loop (also a modal one inside a handler) gets here, never a wait itself:
    // what comes is read and handled, so the notifier does not fire again and again.
    QObject::connect(m_notifier, &QSocketNotifier::activated, [this, alive] {
        if (alive.lock())
            processIncoming(0);
    });
}

bool ServiceConnection::readSome(int waitMs) {
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    const int n = ::poll(&p, 1, waitMs);
    if (n <= 0)
        return false;
    char buffer[65536];
    const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        lost("the desktop service has gone");
        return false;
    }
    if (got > 0)
        m_in.append(buffer, static_cast<std::size_t>(got));
    return got > 0;
}

bool ServiceConnection::partOfWait(const Frame& f) {
    return (f.type == FrameType::Call || f.type == FrameType::HookCall) && !f.fields.empty() &&
           f.fields.back() != 0;
}

bool ServiceConnection::processIncoming(int waitMs) {
    ensureNotifier();
    bool handled = false;
    // What was kept came before what is still buffered; a handler's own waits may keep more.
    auto pull = [&] {
        for (;;) {
            if (!m_kept.empty()) {
                const Frame f = std::move(m_kept.front());
                m_kept.pop_front();
                handle(f);
            } else if (auto f = m_in.next()) {
                handle(*f);
            } else {
                break;
            }
            handled = true;
        }
        if (!m_in.error().empty())
            lost("malformed input from the desktop service: " + m_in.error());
    };
    pull();
    if (!handled && readSome(waitMs))
        pull();
    // Whatever else is there now.
    while (m_fd >= 0 && readSome(0))
        pull();
    return handled;
}

void ServiceConnection::scheduleDrain() {
    if (m_drainScheduled)
        return;
    m_drainScheduled = true;
    std::weak_ptr<bool> alive = m_alive;
    loop::current().post([this, alive] {
        if (!alive.lock())
            return;
        m_drainScheduled = false;
        processIncoming(0);
    });
}

std::optional<std::string> ServiceConnection::waitFor(std::optional<std::uint32_t> id, int timeoutMs,
                                                      bool takesCalls) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    std::optional<std::string> answer;
    // A call that is part of the wait, kept by an inner wait that took none, goes first.
    auto takeKept = [&] {
        if (!takesCalls)
            return false;
        const auto it = std::find_if(m_kept.begin(), m_kept.end(), partOfWait);
        if (it == m_kept.end())
            return false;
        const Frame f = std::move(*it);
        m_kept.erase(it);
        handle(f);
        return true;
    };
    for (;;) {
        if (id) {
            if (auto it = m_arrived.find(*id); it != m_arrived.end()) {
                answer = std::move(it->second);
                m_arrived.erase(it);
                break;
            }
        }
        if (m_fd < 0)
            break;
        if (takeKept())
            continue;
        if (auto f = m_in.next()) {
            if (f->type == FrameType::Response || (takesCalls && partOfWait(*f)))
                handle(*f);
            else
                m_kept.push_back(std::move(*f));
            continue;
        }
        if (!m_in.error().empty()) {
            lost("malformed input from the desktop service: " + m_in.error());
            break;
        }
        int wait = -1;
        if (timeoutMs >= 0) {
            // Rounded up: a wait never ends before its time-out, not even by a fraction of a ms.
            const auto now = Clock::now();
            if (now >= deadline) {
                if (id)
                    m_abandoned.insert(*id);
                break;
            }
            wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        }
        readSome(wait);
    }
    // What was kept or read along with the answer waits for the loop.
    if (m_fd >= 0 && (m_in.buffered() || !m_kept.empty()))
        scheduleDrain();
    return answer;
}

std::optional<std::string> ServiceConnection::request(Op op, Pid asPid, const Writer& a, int timeoutMs) {
    if (m_fd < 0)
        return std::nullopt;
    ensureNotifier();
    const std::uint32_t id = m_nextRequest++;
    Writer head;
    head.u16(static_cast<std::uint16_t>(op)).u32(asPid);
    if (!writeAll(m_fd, frame(FrameType::Request, id, head.bytes() + a.bytes()))) {
        lost("the desktop service has gone");
        return std::nullopt;
    }
    // Only a sent message and a key event wait on other programs, which may ask back.
    return waitFor(id, timeoutMs, op == Op::Send || op == Op::KeyEvent);
}

void ServiceConnection::pause(int ms) {
    if (m_fd >= 0 && ms > 0)
        waitFor(std::nullopt, ms, true);
}

void ServiceConnection::reply(std::uint32_t callId, const Writer& answer) {
    if (m_fd >= 0 && !writeAll(m_fd, frame(FrameType::CallReply, callId, answer.bytes())))
        lost("the desktop service has gone");
}

void ServiceConnection::handle(const Frame& f) {
    if (f.type == FrameType::Response) {
        if (m_abandoned.erase(f.id) == 0)
            m_arrived[f.id] = f.fields;
    } else if (m_handler) {
        m_handler(f);
    }
}

} // namespace qzn::desktop
