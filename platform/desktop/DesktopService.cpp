#include "platform/desktop/DesktopService.h"

#include "platform/desktop/Keys.h"
#include "platform/desktop/LocalDesktop.h"
#include "platform/loop/Loop.h"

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

using Clock = std::chrono::steady_clock;
using namespace wire;

namespace {

constexpr int kHookTimeoutMs = 1000;           // as the low-level hooks' time-out of the system
constexpr int kNotAnsweringMs = 5000;          // a program that has left a call unanswered this long is hung
constexpr std::uint32_t kMaxBuffer = 1u << 20; // a WM_GETTEXT buffer carried between programs
constexpr std::size_t kMaxUnread = 64u << 20;  // a program that leaves more unread is dropped

std::mutex g_logMutex;

// Keeps the key record the in-process desktop makes of an event.
class KeyRecorder final : public DesktopObserver {
public:
    void onKey(const KeyEvent& e) override { last = e; }
    KeyEvent last;
};

} // namespace

// Runs what the in-process desktop posts (notices, posted messages) right after each request.
class DesktopService::ServiceLoop final : public loop::Loop {
public:
    std::int64_t nowMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start).count();
    }
    loop::LocalTime localNow() const override { return loop::localTimeFromEpochMs(epochMs()); }
    std::int64_t epochMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    void post(std::function<void()> task) override { m_tasks.push_back(std::move(task)); }
    loop::TimerId startTimer(int, std::function<void()>, bool) override { return 0; }
    void killTimer(loop::TimerId) override {}
    void doEvents() override {
        while (!m_tasks.empty()) {
            auto task = std::move(m_tasks.front());
            m_tasks.pop_front();
            task();
        }
    }
    void waitPumping(int) override { doEvents(); }
    void sleepNoPump(int) override {}

private:
    Clock::time_point m_start = Clock::now();
    std::deque<std::function<void()>> m_tasks;
};

struct DesktopService::Connection {
    int fd = -1;
    FrameBuffer in;
    std::string out; // what the program has not read yet
    std::size_t outStart = 0;
    bool hello = false;
    Pid pid = 0;
    long osPid = 0;
    std::string name;
    std::set<Pid> hosted;
};

struct DesktopService::Pending {
    int from = 0; // 0: a hook call of the key job at the front
    std::uint32_t fromId = 0;
    int to = 0;
    Carry carry = Carry::Value;
    bool hook = false;
    Clock::time_point since;
    std::optional<Clock::time_point> deadline;
};

struct DesktopService::KeyJob {
    int from = 0;
    std::uint32_t fromId = 0;
    Pid asPid = 0;
    std::uint32_t vk = 0, scan = 0, flags = 0;
    std::uint64_t extra = 0;
    std::vector<HookEntry> chain;
    std::size_t next = 0;
    std::uint32_t awaiting = 0; // the hook call under way
    bool started = false;
};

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
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(m_path.c_str());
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
    if (std::string error = prepareSocketFolder(path); !error.empty())
        return error;
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path)
        return "the desktop address is too long: " + path;
    // Only one service binds at a time; a socket nobody answers on is stale.
    const std::string lockPath = path + ".lock";
    m_lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0)
        return "another desktop service is starting at " + path;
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

LResult DesktopService::forward(Hwnd hwnd, Msg msg, WParam wParam, LParam lParam) {
    // The creating program runs WM_CREATE itself, before it shows the window.
    if (msg == WM_CREATE)
        return 0;
    const int host = hostOfWindow(hwnd);
    if (!host)
        return 0;
    Writer w;
    w.u32(hwnd).u32(msg).u64(wParam).i64(lParam);
    // A placement's WINDOWPOS travels by value.
    if ((msg == WM_WINDOWPOSCHANGING || msg == WM_WINDOWPOSCHANGED) && lParam) {
        const auto* pos = reinterpret_cast<const WindowPos*>(lParam);
        w.u32(pos->hwnd)
            .u32(pos->insertAfter)
            .i32(pos->x)
            .i32(pos->y)
            .i32(pos->cx)
            .i32(pos->cy)
            .u32(pos->flags);
    }
    sendFrame(host, msg == WM_DESTROY ? FrameType::Gone : FrameType::Deliver, 0, w);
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

bool DesktopService::handleCallReply(Connection& c, std::uint32_t callId, Reader& r, std::string& error) {
    const LResult result = r.i64();
    std::string bytes = r.str();
    if (!r.complete()) {
        error = "bad call reply";
        return false;
    }
    auto it = m_pending.find(callId);
    const int self = [&] {
        for (auto& [id, conn] : m_connections)
            if (conn.get() == &c)
                return id;
        return 0;
    }();
    // A late answer (its caller gave up or went) is dropped.
    if (it == m_pending.end() || it->second.to != self)
        return true;
    Pending p = it->second;
    m_pending.erase(it);
    if (p.hook) {
        if (!m_keyJobs.empty() && m_keyJobs.front().awaiting == callId) {
            m_keyJobs.front().awaiting = 0;
            if (result != 0)
                finishKeyJob(true);
            else
                runKeyJobs();
        }
        return true;
    }
    if (p.carry != Carry::Buffer)
        bytes.clear();
    Writer w;
    w.u8(0).i64(result).str(bytes);
    respond(p.from, p.fromId, w);
    return true;
}

bool DesktopService::handleRequest(Connection& c, std::uint32_t requestId, Reader& r, std::string& error) {
    const int self = [&] {
        for (auto& [id, conn] : m_connections)
            if (conn.get() == &c)
                return id;
        return 0;
    }();
    const auto op = static_cast<Op>(r.u16());
    Pid asPid = r.u32();
    if (!c.hosted.count(asPid))
        asPid = c.pid;
    m_desktop->setCurrentProcess(asPid);
    LocalDesktop& d = *m_desktop;
    DesktopModel& model = d.model();
    Writer w;
    // Reads the arguments; the answer is written only when they parsed whole.
#define QZN_ARGS_DONE                                                                                        \
    if (!r.complete()) {                                                                                     \
        error = "bad arguments for request " + std::to_string(static_cast<int>(op));                         \
        return false;                                                                                        \
    }
    switch (op) {
    case Op::AddProcess: {
        const std::string name = r.str();
        QZN_ARGS_DONE
        const Pid pid = d.createProcess(name);
        c.hosted.insert(pid);
        m_hosts[pid] = self;
        w.u32(pid);
        break;
    }
    case Op::EndProcess: {
        const Pid pid = r.u32();
        QZN_ARGS_DONE
        bool ok = false;
        if (d.process(pid)) {
            ok = d.endProcess(pid);
            const int host = hostOfPid(pid);
            if (host && m_connections.count(host))
                m_connections[host]->hosted.erase(pid);
            m_hosts.erase(pid);
        }
        w.boolean(ok);
        break;
    }
    case Op::Processes: {
        QZN_ARGS_DONE
        const auto list = d.processes();
        w.u32(static_cast<std::uint32_t>(list.size()));
        for (const ProcessInfo& p : list)
            w.u32(p.pid).str(p.exeName).boolean(p.hung);
        break;
    }
    case Op::SetHung: {
        const Pid pid = r.u32();
        const bool hung = r.boolean();
        QZN_ARGS_DONE
        d.setProcessHung(pid, hung);
        break;
    }
    case Op::SetReplyDelay: {
        const Pid pid = r.u32();
        const int ms = r.i32();
        QZN_ARGS_DONE
        d.setProcessReplyDelay(pid, ms);
        break;
    }
    case Op::AddWindow: {
        WindowSpec spec;
        spec.className = r.str();
        spec.title = r.str();
        spec.parent = r.u32();
        spec.rect = readRect(r);
        spec.style = r.u32() & ~WS_VISIBLE;
        spec.exStyle = r.u32();
        spec.id = r.i32();
        spec.ownerPid = r.u32();
        QZN_ARGS_DONE
        if (!spec.ownerPid)
            spec.ownerPid = asPid;
        Hwnd hwnd = 0;
        if (c.hosted.count(spec.ownerPid)) {
            spec.wndProc = m_forward;
            hwnd = d.createWindow(spec);
        }
        w.u32(hwnd);
        break;
    }
    case Op::Subtree: {
        const Hwnd hwnd = r.u32();
        QZN_ARGS_DONE
        w.handles(model.window(hwnd) ? model.subtree(hwnd) : std::vector<Hwnd>{});
        break;
    }
    case Op::EndTask: {
        const Hwnd hwnd = r.u32();
        QZN_ARGS_DONE
        // The notice goes first; the owner hears of the destruction by a Gone frame.
        w.boolean(d.endTask(hwnd));
        break;
    }
    case Op::RemoveWindow: {
        const Hwnd hwnd = r.u32();
        QZN_ARGS_DONE
        const int host = hostOfWindow(hwnd);
        bool ok = host != 0;
        if (ok && host == self) {
            ok = d.destroyWindow(hwnd);
        } else if (ok) {
            // Another program's window: its owner destroys it, running its WM_DESTROY.
            Writer dw;
            dw.u32(hwnd);
            sendFrame(host, FrameType::Destroy, 0, dw);
        }
        w.boolean(ok);
        break;
    }
    case Op::WindowInfo: {
        const Hwnd hwnd = r.u32();
        QZN_ARGS_DONE
        WindowInfo info;
        if (const WindowRecord* rec = model.window(hwnd)) {
            info.exists = true;
            info.className = rec->className;
            info.title = rec->title;
            info.parent = rec->parent;
            info.children = rec->children;
            info.owner = rec->owner;
            info.root = model.rootOf(hwnd);
            info.rect[0] = rec->rect.left;
            info.rect[1] = rec->rect.top;
            info.rect[2] = rec->rect.right;
            info.rect[3] = rec->rect.bottom;
            const Rect s = model.screenRect(hwnd).value_or(Rect{});
            info.screen[0] = s.left;
            info.screen[1] = s.top;
            info.screen[2] = s.right;
            info.screen[3] = s.bottom;
            const Rect client = model.clientRect(hwnd).value_or(Rect{});
            info.client[0] = client.left;
            info.client[1] = client.top;
            info.client[2] = client.right;
            info.client[3] = client.bottom;
            info.style = model.fullStyle(hwnd);
            info.exStyle = rec->exStyle;
            info.id = rec->id;
            info.userData = rec->userData;
            info.visible = model.isVisible(hwnd);
            info.minimized = rec->minimized;
            info.maximized = rec->maximized;
            info.topmost = rec->topmost();
        }
        writeWindowInfo(w, info);
        break;
    }
    case Op::SetTitle: {
        const Hwnd hwnd = r.u32();
        std::string title = r.str();
        QZN_ARGS_DONE
        WindowRecord* rec = model.window(hwnd);
        if (rec)
            rec->title = std::move(title);
        w.boolean(rec != nullptr);
        break;
    }
    case Op::SetParent: {
        const Hwnd hwnd = r.u32();
        const Hwnd parent = r.u32();
        QZN_ARGS_DONE
        w.u32(d.setParent(hwnd, parent));
        break;
    }
    case Op::SetWindowLong: {
        const Hwnd hwnd = r.u32();
        const int index = r.i32();
        const std::int64_t value = r.i64();
        QZN_ARGS_DONE
        w.i64(d.setWindowLong(hwnd, index, value));
        break;
    }
    case Op::Find: {
        const Hwnd parent = r.u32();
        const Hwnd after = r.u32();
        const auto cls = r.optStr();
        const auto title = r.optStr();
        QZN_ARGS_DONE
        w.u32(d.findWindowEx(parent, after, cls, title));
        break;
    }
    case Op::Descendants: {
        const Hwnd parent = r.u32();
        QZN_ARGS_DONE
        w.boolean(parent == 0 || model.window(parent) != nullptr).handles(model.descendants(parent));
        break;
    }
    case Op::ZOrder:
        QZN_ARGS_DONE
        w.handles(model.zOrder());
        break;
    case Op::Relative: {
        const Hwnd hwnd = r.u32();
        const int relation = r.i32();
        QZN_ARGS_DONE
        w.u32(d.getWindow(hwnd, relation));
        break;
    }
    case Op::WindowAt: {
        Point p;
        p.x = r.i32();
        p.y = r.i32();
        QZN_ARGS_DONE
        w.u32(d.windowFromPoint(p));
        break;
    }
    case Op::Show: {
        const Hwnd hwnd = r.u32();
        const int command = r.i32();
        QZN_ARGS_DONE
        w.boolean(d.showWindow(hwnd, command));
        break;
    }
    case Op::SetPos: {
        const Hwnd hwnd = r.u32();
        const Hwnd after = r.u32();
        const int x = r.i32(), y = r.i32(), cx = r.i32(), cy = r.i32();
        const std::uint32_t flags = r.u32();
        QZN_ARGS_DONE
        w.boolean(d.setWindowPos(hwnd, after, x, y, cx, cy, flags));
        break;
    }
    case Op::Focus:
        QZN_ARGS_DONE
        w.u32(model.active()).u32(model.focus());
        break;
    case Op::Activate: {
        const Hwnd hwnd = r.u32();
        QZN_ARGS_DONE
        const Hwnd old = model.active();
        const bool ok = d.setForegroundWindow(hwnd);
        w.boolean(ok).u32(old);
        break;
    }
    case Op::SetFocus: {
        const Hwnd hwnd = r.u32();
        QZN_ARGS_DONE
        w.u32(d.setFocus(hwnd));
        break;
    }
    case Op::RegisterMessage: {
        const std::string name = r.str();
        QZN_ARGS_DONE
        w.u32(d.registerWindowMessage(name));
        break;
    }
    case Op::Send: {
        const Hwnd hwnd = r.u32();
        const Msg msg = r.u32();
        const WParam wParam = r.u64();
        const LParam lParam = r.i64();
        const auto carry = static_cast<Carry>(r.u8());
        const std::uint32_t flags = r.u32();
        std::string text;
        if (carry == Carry::Text)
            text = r.str();
        QZN_ARGS_DONE
        if (carry > Carry::Buffer || (carry == Carry::Buffer && wParam > kMaxBuffer)) {
            error = "bad carried message";
            return false;
        }
        const WindowRecord* rec = model.window(hwnd);
        const int host = rec ? hostOfPid(rec->owner) : 0;
        if (!rec || !host) {
            w.u8(1).i64(0).str("");
            break;
        }
        bool hung = model.isHung(rec->owner);
        if (!hung && (flags & SMTO_ABORTIFHUNG))
            for (const auto& [id, p] : m_pending)
                if (p.to == host && Clock::now() - p.since > std::chrono::milliseconds(kNotAnsweringMs))
                    hung = true;
        if (hung) {
            w.u8(2).i64(0).str("");
            break;
        }
        if (host == self) {
            w.u8(4).i64(0).str(""); // the caller's own window: it runs the procedure itself
            break;
        }
        const std::uint32_t callId = m_nextCall++;
        Pending p;
        p.from = self;
        p.fromId = requestId;
        p.to = host;
        p.carry = carry;
        p.since = Clock::now();
        m_pending[callId] = p;
        Writer call;
        call.u32(hwnd).u32(msg).u64(wParam).i64(lParam).u8(static_cast<std::uint8_t>(carry)).str(text);
        sendFrame(host, FrameType::Call, callId, call);
        return true; // answered when the owner replies
    }
    case Op::Post: {
        const Hwnd hwnd = r.u32();
        const Msg msg = r.u32();
        const WParam wParam = r.u64();
        const LParam lParam = r.i64();
        QZN_ARGS_DONE
        w.boolean(d.postMessage(hwnd, msg, wParam, lParam));
        break;
    }
    case Op::AddShellHook:
    case Op::RemoveShellHook: {
        const Hwnd hwnd = r.u32();
        QZN_ARGS_DONE
        w.boolean(op == Op::AddShellHook ? d.registerShellHookWindow(hwnd)
                                         : d.deregisterShellHookWindow(hwnd));
        break;
    }
    case Op::ReplaceWindow: {
        const Hwnd oldHwnd = r.u32();
        const Hwnd newHwnd = r.u32();
        QZN_ARGS_DONE
        d.replaceWindow(oldHwnd, newHwnd);
        break;
    }
    case Op::OpenClipboard: {
        const Hwnd owner = r.u32();
        QZN_ARGS_DONE
        w.boolean(d.openClipboard(owner));
        break;
    }
    case Op::CloseClipboard:
        QZN_ARGS_DONE
        w.boolean(d.closeClipboard());
        break;
    case Op::EmptyClipboard:
        QZN_ARGS_DONE
        w.boolean(d.emptyClipboard());
        break;
    case Op::SetClipboardText: {
        const std::string text = r.str();
        QZN_ARGS_DONE
        w.boolean(d.setClipboardText(text));
        break;
    }
    case Op::GetClipboardText:
        QZN_ARGS_DONE
        w.optStr(d.getClipboardText());
        break;
    case Op::ClipboardState:
        QZN_ARGS_DONE
        w.boolean(d.isClipboardTextAvailable()).u32(d.clipboardHolder()).u32(d.clipboardOwner());
        break;
    case Op::KeyEvent: {
        KeyJob job;
        job.from = self;
        job.fromId = requestId;
        job.asPid = asPid;
        job.vk = r.u32();
        job.scan = r.u32();
        job.flags = r.u32();
        job.extra = r.u64();
        QZN_ARGS_DONE
        m_keyJobs.push_back(std::move(job));
        if (m_keyJobs.size() == 1)
            runKeyJobs();
        return true; // answered when the hooks have run
    }
    case Op::MapVirtualKey: {
        const std::uint32_t code = r.u32();
        const std::uint32_t type = r.u32();
        QZN_ARGS_DONE
        w.u32(d.mapVirtualKey(code, type));
        break;
    }
    case Op::KeyState: {
        const std::uint32_t vk = r.u32();
        QZN_ARGS_DONE
        w.i32(d.getAsyncKeyState(vk));
        break;
    }
    case Op::AddHook: {
        QZN_ARGS_DONE
        const HookHandle handle = m_nextHook;
        m_nextHook += 2;
        m_hooks.insert(m_hooks.begin(), HookEntry{handle, self});
        w.u32(handle);
        break;
    }
    case Op::RemoveHook: {
        const HookHandle handle = r.u32();
        QZN_ARGS_DONE
        w.boolean(std::erase_if(m_hooks, [&](const HookEntry& h) {
                      return h.handle == handle && h.connection == self;
                  }) > 0);
        break;
    }
    case Op::Cursor: {
        QZN_ARGS_DONE
        const Point p = d.cursorPos();
        w.i32(p.x).i32(p.y);
        const auto clip = d.cursorClip();
        w.boolean(clip.has_value());
        writeRect(w, clip.value_or(Rect{}));
        break;
    }
    case Op::SetCursor: {
        const int x = r.i32();
        const int y = r.i32();
        QZN_ARGS_DONE
        w.boolean(d.setCursorPos(x, y));
        break;
    }
    case Op::ClipCursor: {
        const bool has = r.boolean();
        const Rect rect = readRect(r);
        QZN_ARGS_DONE
        w.boolean(d.clipCursor(has ? std::optional<Rect>(rect) : std::nullopt));
        break;
    }
    case Op::MouseEvent: {
        const std::uint32_t flags = r.u32();
        const int dx = r.i32();
        const int dy = r.i32();
        QZN_ARGS_DONE
        d.mouseEvent(flags, dx, dy);
        break;
    }
    case Op::Flash: {
        const Hwnd hwnd = r.u32();
        const bool invert = r.boolean();
        QZN_ARGS_DONE
        w.boolean(d.flashWindow(hwnd, invert));
        break;
    }
    case Op::SetLayered: {
        const Hwnd hwnd = r.u32();
        const std::uint32_t colorKey = r.u32();
        const std::uint8_t alpha = r.u8();
        const std::uint32_t flags = r.u32();
        QZN_ARGS_DONE
        w.boolean(d.setLayeredWindowAttributes(hwnd, colorKey, alpha, flags));
        break;
    }
    case Op::LayeredAlpha: {
        const Hwnd hwnd = r.u32();
        QZN_ARGS_DONE
        const auto alpha = d.layeredAlpha(hwnd);
        w.boolean(alpha.has_value());
        w.u8(alpha.value_or(0));
        break;
    }
    case Op::Metrics: {
        const int index = r.i32();
        QZN_ARGS_DONE
        w.i32(d.systemMetrics(index));
        writeRect(w, d.workArea());
        break;
    }
    case Op::SetScreenSize: {
        const int width = r.i32();
        const int height = r.i32();
        QZN_ARGS_DONE
        d.setScreenSize(width, height);
        break;
    }
    case Op::StoreDocument: {
        const std::string html = r.str();
        QZN_ARGS_DONE
        w.i64(d.lresultFromDocument(html));
        break;
    }
    case Op::TakeDocument: {
        const LResult cookie = r.i64();
        QZN_ARGS_DONE
        w.optStr(d.documentFromLresult(cookie));
        break;
    }
    default:
        error = "unknown request " + std::to_string(static_cast<int>(op));
        return false;
    }
#undef QZN_ARGS_DONE
    respond(self, requestId, w);
    return true;
}

// The low-level keyboard hooks run one after the other, each in its own program; the first
// that answers non-zero keeps the key from every window. Then the key goes to the focus.
void DesktopService::runKeyJobs() {
    while (!m_keyJobs.empty()) {
        KeyJob& job = m_keyJobs.front();
        if (job.awaiting)
            return;
        if (!job.started) {
            job.started = true;
            job.chain = m_hooks;
        }
        while (job.next < job.chain.size()) {
            const HookEntry hook = job.chain[job.next++];
            const bool live = std::any_of(m_hooks.begin(), m_hooks.end(),
                                          [&](const HookEntry& h) { return h.handle == hook.handle; });
            if (!live || !m_connections.count(hook.connection))
                continue;
            const DesktopModel& model = m_desktop->model();
            const KeyStroke k = keyStroke(model, job.vk, job.flags);
            const std::uint32_t vk = k.vk;
            const Msg message = k.message;
            const std::uint32_t flags = k.hookFlags;
            const std::uint32_t callId = m_nextCall++;
            Pending p;
            p.from = 0;
            p.to = hook.connection;
            p.hook = true;
            p.since = Clock::now();
            p.deadline = p.since + std::chrono::milliseconds(kHookTimeoutMs);
            m_pending[callId] = p;
            job.awaiting = callId;
            Writer call;
            call.u32(hook.handle).i32(HC_ACTION).u64(message).u32(vk).u32(job.scan).u32(flags);
            call.u32(static_cast<std::uint32_t>(m_loop->nowMs())).u64(job.extra);
            sendFrame(hook.connection, FrameType::HookCall, callId, call);
            return;
        }
        finishKeyJob(false);
    }
}

void DesktopService::finishKeyJob(bool swallowed) {
    KeyJob job = std::move(m_keyJobs.front());
    m_keyJobs.pop_front();
    KeyRecorder recorder;
    recorder.last.vk = job.vk & 0xFF;
    recorder.last.scan = job.scan;
    recorder.last.up = (job.flags & KEYEVENTF_KEYUP) != 0;
    recorder.last.swallowed = swallowed;
    if (!swallowed) {
        m_desktop->setCurrentProcess(job.asPid);
        m_desktop->setObserver(&recorder);
        m_desktop->keybdEvent(job.vk, job.scan, job.flags, job.extra);
        m_desktop->setObserver(nullptr);
        m_loop->doEvents();
    }
    Writer w;
    w.boolean(recorder.last.swallowed).u32(recorder.last.target).u32(recorder.last.message);
    respond(job.from, job.fromId, w);
    if (swallowed)
        runKeyJobs();
}

int DesktopService::nextDeadlineMs() const {
    std::optional<Clock::time_point> first;
    for (const auto& [id, p] : m_pending)
        if (p.deadline && (!first || *p.deadline < *first))
            first = p.deadline;
    if (!first)
        return -1;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*first - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(ms + 1, 0, 60000));
}

void DesktopService::expireDeadlines() {
    const auto now = Clock::now();
    std::vector<std::uint32_t> expired;
    for (const auto& [id, p] : m_pending)
        if (p.deadline && *p.deadline <= now)
            expired.push_back(id);
    for (std::uint32_t id : expired) {
        m_pending.erase(id);
        // A hook that does not answer in time is passed over.
        if (!m_keyJobs.empty() && m_keyJobs.front().awaiting == id) {
            m_keyJobs.front().awaiting = 0;
            runKeyJobs();
        }
    }
}

} // namespace qzn::desktop
