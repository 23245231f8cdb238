// The desktop service's socket server: it accepts the programs, reads their frames and writes
// to each what it has to read, without ever waiting on one of them.

#include "platform/desktop/ServiceParts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qzn::desktop {

using namespace servicing;
using namespace wire;

namespace {
std::mutex g_logMutex;
} // namespace

DesktopService::DesktopService()
    : m_loop(std::make_unique<ServiceLoop>()), m_desktop(std::make_unique<LocalDesktop>("qzn-desktopd")) {
    // The service itself is no process of the desktop.
    m_desktop->endProcess(m_desktop->currentProcessId());
    m_forward = makeWndProc([this](Hwnd h, Msg m, WParam w, LParam l) { return forward(h, m, w, l); });
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
}

DesktopService::~DesktopService() {
    for (auto& [id, c] : m_connections)
        ::close(c->fd);
    m_desktop.reset();
    // Nothing of the service stays behind it: the socket, then its lock (still held, so no
    // other service takes the old one meanwhile), then the folder when this service made it.
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(m_path.c_str());
        ::unlink((m_path + ".lock").c_str());
        if (m_madeFolder)
            ::rmdir(m_path.substr(0, m_path.rfind('/')).c_str());
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    for (int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

void DesktopService::log(const std::string& line) {
    {
        std::lock_guard lock(g_logMutex);
        m_logLines.push_back(line);
    }
    if (m_log)
        m_log(line);
    else
        std::fprintf(stderr, "qzn-desktopd: %s\n", line.c_str());
}

std::vector<std::string> DesktopService::logLines() const {
    std::lock_guard lock(g_logMutex);
    return m_logLines;
}

std::string DesktopService::listen(const std::string& path) {
    bool made = false;
    if (std::string error = prepareSocketFolder(path, &made); !error.empty())
        return error;
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path)
        return "the desktop address is too long: " + path;
    // Only one service binds at a time; a socket nobody answers on is stale. A lock file that
    // an ending service removed while this one opened it is no lock: it is opened again.
    const std::string lockPath = path + ".lock";
    for (int attempt = 0;; ++attempt) {
        m_lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_lockFd < 0)
            return errno == ENOENT ? "another desktop service is starting at " + path
                                   : "cannot open " + lockPath + ": " + std::strerror(errno);
        if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0)
            return "another desktop service is starting at " + path;
        struct stat held {
        }, named{};
        if (::fstat(m_lockFd, &held) == 0 && ::stat(lockPath.c_str(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            break;
        ::close(m_lockFd);
        m_lockFd = -1;
        if (attempt == 10)
            return "another desktop service is starting at " + path;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe >= 0) {
        const bool live = ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(probe);
        if (live)
            return "a desktop service already runs at " + path;
    }
    ::unlink(path.c_str());
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd < 0)
        return std::string("socket: ") + std::strerror(errno);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listenFd, 64) != 0) {
        const std::string error = "cannot listen at " + path + ": " + std::strerror(errno);
        ::close(m_listenFd);
        m_listenFd = -1;
        return error;
    }
    ::chmod(path.c_str(), 0600);
    m_path = path;
    m_madeFolder = made;
    return {};
}

void DesktopService::stop() {
    m_stop = true;
    if (m_wake[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
    }
}

int DesktopService::run(int idleStartMs) {
    loop::ScopedLoop scopedLoop(*m_loop);
    const Clock::time_point started = Clock::now();
    while (!m_stop) {
        if (m_hadClient && m_connections.empty())
            break;
        if (!m_hadClient && Clock::now() - started > std::chrono::milliseconds(idleStartMs)) {
            log("no program connected; ending");
            break;
        }
        std::vector<pollfd> fds;
        std::vector<int> ids;
        fds.push_back({m_listenFd, POLLIN, 0});
        fds.push_back({m_wake[0], POLLIN, 0});
        for (auto& [id, c] : m_connections) {
            fds.push_back(
                {c->fd, static_cast<short>(POLLIN | (c->out.size() > c->outStart ? POLLOUT : 0)), 0});
            ids.push_back(id);
        }
        int timeout = nextDeadlineMs();
        if (!m_hadClient)
            timeout = timeout < 0 ? 200 : std::min(timeout, 200);
        const int n = ::poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno != EINTR)
            break;
        if (n > 0) {
            if (fds[0].revents & POLLIN)
                accept();
            for (std::size_t i = 0; i < ids.size(); ++i) {
                if (fds[i + 2].revents & POLLOUT)
                    if (auto it = m_connections.find(ids[i]); it != m_connections.end())
                        flush(*it->second);
                if (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))
                    readFrom(ids[i]);
            }
        }
        expireDeadlines();
        m_loop->doEvents();
    }
    return 0;
}

void DesktopService::accept() {
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
            log("refused a connection from user " + std::to_string(cred.uid) + " (pid " +
                std::to_string(cred.pid) + "): the desktop belongs to user " + std::to_string(::getuid()));
            ::close(fd);
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->osPid = cred.pid;
        m_connections.emplace(m_nextConnection++, std::move(c));
        m_connectionCount = m_connections.size();
        m_hadClient = true;
    }
}

void DesktopService::readFrom(int id) {
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    Connection& c = *it->second;
    char buffer[65536];
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        close(id, "");
        return;
    }
    if (n < 0)
        return;
    c.in.append(buffer, static_cast<std::size_t>(n));
    for (;;) {
        auto f = c.in.next();
        if (!f) {
            if (!c.in.error().empty())
                close(id, "malformed input: " + c.in.error());
            return;
        }
        std::string error;
        if (!handleFrame(id, *f, error)) {
            close(id, "malformed input: " + error);
            return;
        }
        m_loop->doEvents();
        if (!m_connections.count(id))
            return;
    }
}

void DesktopService::close(int id, const std::string& reason) {
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    std::unique_ptr<Connection> c = std::move(it->second);
    m_connections.erase(it);
    m_connectionCount = m_connections.size();
    ::close(c->fd);
    const std::string who = "connection " + std::to_string(id) + " (" + (c->name.empty() ? "?" : c->name) +
                            ", pid " + std::to_string(c->osPid) + ")";
    if (!reason.empty())
        log("closing " + who + ": " + reason);
    for (Pid pid : c->hosted)
        m_hosts.erase(pid);
    std::erase_if(m_hooks, [id](const HookEntry& h) { return h.connection == id; });
    // Calls it was to answer fail; answers to its own calls have nobody to go to.
    std::vector<std::uint32_t> failed;
    for (auto& [callId, p] : m_pending)
        if (p.to == id || p.from == id)
            failed.push_back(callId);
    for (std::uint32_t callId : failed) {
        Pending p = m_pending[callId];
        m_pending.erase(callId);
        if (p.hook) {
            if (!m_keyJobs.empty() && m_keyJobs.front().awaiting == callId) {
                m_keyJobs.front().awaiting = 0;
            }
        } else if (p.to == id) {
            Writer w;
            w.u8(3).i64(0).str("");
            respond(p.from, p.fromId, w);
        }
    }
    // Its processes end: their windows are destroyed, with the notices that follow.
    for (Pid pid : c->hosted)
        m_desktop->endProcess(pid);
    m_loop->doEvents();
    runKeyJobs();
}

// Never blocks: what a program does not read at once waits in its queue.
void DesktopService::sendFrame(int id, FrameType type, std::uint32_t frameId, const Writer& w) {
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    Connection& c = *it->second;
    c.out += frame(type, frameId, w.bytes());
    flush(c);
    if (c.out.size() - c.outStart > kMaxUnread) {
        log("dropping connection " + std::to_string(id) + " (" + c.name + "): it reads nothing");
        // The read side sees the close and cleans up.
        ::shutdown(c.fd, SHUT_RDWR);
        c.out.clear();
        c.outStart = 0;
    }
}

void DesktopService::flush(Connection& c) {
    while (c.outStart < c.out.size()) {
        const ssize_t n =
            ::send(c.fd, c.out.data() + c.outStart, c.out.size() - c.outStart, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                ::shutdown(c.fd, SHUT_RDWR);
            break;
        }
        c.outStart += static_cast<std::size_t>(n);
    }
    if (c.outStart == c.out.size()) {
        c.out.clear();
        c.outStart = 0;
    } else if (c.outStart > (1u << 20)) {
        c.out.erase(0, c.outStart);
        c.outStart = 0;
    }
}

void DesktopService::respond(int id, std::uint32_t requestId, const Writer& w) {
    sendFrame(id, FrameType::Response, requestId, w);
}

int DesktopService::hostOfPid(Pid pid) const {
    auto it = m_hosts.find(pid);
    return it == m_hosts.end() ? 0 : it->second;
}

int DesktopService::hostOfWindow(Hwnd hwnd) const {
    const WindowRecord* w = m_desktop->model().window(hwnd);
    return w ? hostOfPid(w->owner) : 0;
}

int DesktopService::connectionId(const Connection& c) const {
    for (auto& [id, conn] : m_connections)
        if (conn.get() == &c)
            return id;
    return 0;
}

bool DesktopService::handleFrame(int id, const Frame& f, std::string& error) {
    Connection& c = *m_connections.at(id);
    Reader r(f.fields);
    if (!c.hello) {
        if (f.type != FrameType::Hello) {
            error = "the first frame is no hello";
            return false;
        }
        const std::uint32_t version = r.u32();
        std::string name = r.str();
        if (!r.complete() || name.empty() || name.size() > 260) {
            error = "bad hello";
            return false;
        }
        if (version != kProtocolVersion) {
            error = "protocol version " + std::to_string(version) + ", expected " +
                    std::to_string(kProtocolVersion);
            return false;
        }
        c.hello = true;
        c.name = name;
        c.pid = m_desktop->createProcess(name);
        c.hosted.insert(c.pid);
        m_hosts[c.pid] = id;
        Writer w;
        w.u32(c.pid);
        respond(id, f.id, w);
        return true;
    }
    switch (f.type) {
    case FrameType::Request:
        return handleRequest(c, f.id, r, error);
    case FrameType::CallReply:
        return handleCallReply(c, f.id, r, error);
    default:
        error = "frame type " + std::to_string(static_cast<int>(f.type)) + " is not for the service";
        return false;
    }
}

} // namespace qzn::desktop
