#pragma once
// The desktop service's parts, shared by its source files: the connection of each program,
// the calls it waits on, the key events its hooks see, and one request being answered.
// DesktopService.cpp serves the socket, ServiceCalls.cpp carries sent messages to their
// owners with their deadlines, ServiceKeyHooks.cpp runs the low-level keyboard hooks of the
// programs in turn, ServiceRequests.cpp answers each request by the handler of its operation.

#include "platform/desktop/DesktopModel.h"
#include "platform/desktop/DesktopService.h"
#include "platform/desktop/LocalDesktop.h"
#include "platform/loop/Loop.h"

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qzn::desktop {

namespace servicing {
using Clock = std::chrono::steady_clock;
inline constexpr int kHookTimeoutMs = 1000;  // as the low-level hooks' time-out of the system
inline constexpr int kNotAnsweringMs = 5000; // a program that has left a call unanswered this long is hung
inline constexpr std::uint32_t kMaxBuffer = 1u << 20; // a WM_GETTEXT buffer carried between programs
inline constexpr std::size_t kMaxUnread = 64u << 20;  // a program that leaves more unread is dropped
} // namespace servicing

// Runs what the in-process desktop posts (notices, posted messages) right after each request.
class DesktopService::ServiceLoop final : public loop::Loop {
public:
    std::int64_t nowMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(servicing::Clock::now() - m_start)
            .count();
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
    servicing::Clock::time_point m_start = servicing::Clock::now();
    std::deque<std::function<void()>> m_tasks;
};

struct DesktopService::Connection {
    int fd = -1;
    wire::FrameBuffer in;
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
    wire::Carry carry = wire::Carry::Value;
    bool hook = false;
    servicing::Clock::time_point since;
    std::optional<servicing::Clock::time_point> deadline;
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

enum class DesktopService::Reply {
    Now,      // the answer is written: send it
    Later,    // answered when a program replies (a forwarded send, a key past the hooks)
    Malformed // the request does not parse; the connection closes
};

// One request of a program, answered by the handler of its operation. The handlers keep the
// short names of the switch they replaced: d the desktop, model its state, r the arguments,
// w the answer.
struct DesktopService::Request {
    using Handler = Reply (Request::*)();
    // The handler of an operation; null for an unknown one.
    static Handler handlerOf(wire::Op op);

    // True when the arguments parsed whole; else the error names the request.
    bool argsDone();

    DesktopService& service;
    Connection& c;
    int self; // the connection's id
    std::uint32_t requestId;
    wire::Op op;
    Pid asPid; // the process it stands for
    wire::Reader& r;
    std::string& error;
    LocalDesktop& d;
    DesktopModel& model;
    wire::Writer w;

    Reply addProcess();
    Reply endProcess();
    Reply processes();
    Reply setHung();
    Reply setReplyDelay();
    Reply addWindow();
    Reply subtree();
    Reply endTask();
    Reply removeWindow();
    Reply windowInfo();
    Reply setTitle();
    Reply appendTitle();
    Reply setParent();
    Reply setWindowLong();
    Reply find();
    Reply descendants();
    Reply zOrder();
    Reply relative();
    Reply windowAt();
    Reply show();
    Reply setPos();
    Reply focus();
    Reply activate();
    Reply setFocus();
    Reply registerMessage();
    Reply send();
    Reply post();
    Reply shellHook();
    Reply replaceWindow();
    Reply openClipboard();
    Reply closeClipboard();
    Reply emptyClipboard();
    Reply setClipboardText();
    Reply getClipboardText();
    Reply clipboardState();
    Reply keyEvent();
    Reply mapVirtualKey();
    Reply keyState();
    Reply addHook();
    Reply removeHook();
    Reply cursor();
    Reply setCursor();
    Reply clipCursor();
    Reply mouseEvent();
    Reply flash();
    Reply setLayered();
    Reply layeredAlpha();
    Reply metrics();
    Reply setScreenSize();
    Reply storeDocument();
    Reply takeDocument();
};

} // namespace qzn::desktop
