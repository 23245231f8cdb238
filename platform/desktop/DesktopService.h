#pragma once
// The desktop service: one per session, it holds the desktop's state for every program of the
// suite and the IM client simulator, which connect through a local socket (RemoteDesktop).
// Window procedures, timers and hooks stay in the program that owns them: a message sent to
// another program's window is carried to it and its result carried back, posted messages,
// shell notices and focus changes are delivered in order, and a program whose connection
// closes has its windows destroyed with the notices that follow. The service never waits on
// a program: it answers every request at once or forwards it and goes on.

#include "platform/desktop/Types.h"
#include "platform/desktop/Wire.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qzn::desktop {

class LocalDesktop;

class DesktopService {
public:
    DesktopService();
    ~DesktopService();
    DesktopService(const DesktopService&) = delete;
    DesktopService& operator=(const DesktopService&) = delete;

    // Binds the socket in a folder only this user can reach; a stale socket left by a service
    // that died is replaced. Returns an error text, empty on success. When the service ends,
    // the socket and its lock file go, and the folder too when listen made it.
    std::string listen(const std::string& path);
    // Serves until the last client has gone (once one came), until nobody came within
    // idleStartMs, or until stop(). Returns 0.
    int run(int idleStartMs = 30000);
    // From any thread.
    void stop();

    void setLog(std::function<void(const std::string&)> log) { m_log = std::move(log); }
    // Log lines so far (also written through the log function).
    std::vector<std::string> logLines() const;
    std::size_t connectionCount() const { return m_connectionCount.load(); }

private:
    struct Connection;
    struct Pending;
    struct KeyJob;
    class ServiceLoop;
    enum class Reply;
    struct Request;

    void accept();
    void readFrom(int id);
    void close(int id, const std::string& reason);
    int connectionId(const Connection& c) const;
    bool handleFrame(int id, const wire::Frame& f, std::string& error);
    bool handleRequest(Connection& c, std::uint32_t requestId, wire::Reader& r, std::string& error);
    bool handleCallReply(Connection& c, std::uint32_t callId, wire::Reader& r, std::string& error);
    void respond(int id, std::uint32_t requestId, const wire::Writer& w);
    void sendFrame(int id, wire::FrameType type, std::uint32_t frameId, const wire::Writer& w);
    void flush(Connection& c);
    int hostOfPid(Pid pid) const;
    int hostOfWindow(Hwnd hwnd) const;
    LResult forward(Hwnd hwnd, Msg msg, WParam wParam, LParam lParam);
    // Whether the program of connection waiter waits, itself or through the programs it waits
    // on, for an answer of one of the connections in on: a sent message it is to answer, or a
    // key event behind a hook it is to run. Such a message is part of what that waiter waits
    // for, and the waiter handles it in its wait.
    bool waitsOn(int waiter, const std::set<int>& on) const;
    void runKeyJobs();
    void finishKeyJob(bool swallowed);
    int nextDeadlineMs() const;
    void expireDeadlines();
    void log(const std::string& line);

    std::unique_ptr<ServiceLoop> m_loop;
    std::unique_ptr<LocalDesktop> m_desktop;
    WndProc m_forward;
    std::string m_path;
    int m_listenFd = -1;
    int m_lockFd = -1;
    bool m_madeFolder = false;
    int m_wake[2] = {-1, -1};
    std::map<int, std::unique_ptr<Connection>> m_connections;
    int m_nextConnection = 1;
    std::map<Pid, int> m_hosts; // process -> connection that hosts it
    std::map<std::uint32_t, Pending> m_pending;
    std::uint32_t m_nextCall = 1;
    std::deque<KeyJob> m_keyJobs;
    struct HookEntry {
        HookHandle handle;
        int connection;
    };
    std::vector<HookEntry> m_hooks; // newest first
    HookHandle m_nextHook = 0x00060001;
    std::function<void(const std::string&)> m_log;
    std::vector<std::string> m_logLines;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_connectionCount{0};
    bool m_hadClient = false;
};

} // namespace qzn::desktop
