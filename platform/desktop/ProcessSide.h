#pragma once
// What every desktop backend keeps on the side of the programs rather than in the desktop's
// state: running code as the process it belongs to, window timers on the current loop, and
// the default procedure's copy of a title into a WM_GETTEXT buffer.

#include "platform/desktop/Types.h"
#include "platform/loop/Loop.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace qzn::desktop {

// Runs a block as another process and switches back afterwards; pid 0 keeps the current one.
class AsProcess {
public:
    AsProcess(Pid& current, Pid pid) : m_current(current), m_previous(current) {
        if (pid)
            m_current = pid;
    }
    ~AsProcess() { m_current = m_previous; }
    AsProcess(const AsProcess&) = delete;
    AsProcess& operator=(const AsProcess&) = delete;

private:
    Pid& m_current;
    Pid m_previous;
};

// SetTimer / KillTimer: each timer runs on the loop current when it was set. A tick calls the
// timer's callback as its owner, or sends WM_TIMER to its window when there is none.
class WindowTimers {
public:
    using Dispatch = std::function<LResult(Hwnd, Msg, WParam, LParam)>;
    // currentPid is switched to the owner while a callback runs; a process for which
    // skipsTicks holds (a hung one) handles no ticks.
    WindowTimers(Pid& currentPid, Dispatch dispatch, std::function<bool(Pid)> skipsTicks = {});
    ~WindowTimers();
    WindowTimers(const WindowTimers&) = delete;
    WindowTimers& operator=(const WindowTimers&) = delete;

    // A timer without a window (hwnd 0) and an id not in use gets a new id; setting an existing
    // timer again restarts it. Returns the id.
    TimerIdPtr set(Hwnd hwnd, TimerIdPtr id, Pid owner, std::uint32_t elapseMs, TimerProc callback);
    bool kill(Hwnd hwnd, TimerIdPtr id);
    void killOfWindow(Hwnd hwnd);
    void killOfProcess(Pid pid);

private:
    struct Key {
        Hwnd hwnd;
        TimerIdPtr id;
        auto operator<=>(const Key&) const = default;
    };
    struct Timer {
        loop::TimerId loopTimer = 0;
        loop::Loop* loop = nullptr;
        TimerProc callback;
        Pid owner = 0;
    };
    void tick(Key key);
    template <typename Pred> void killIf(Pred pred);

    Pid& m_currentPid;
    Dispatch m_dispatch;
    std::function<bool(Pid)> m_skipsTicks;
    std::map<Key, Timer> m_timers;
    TimerIdPtr m_nextThreadTimer = 0x7FF0;
    // Ticks on the loop hold this weakly, so timers gone before their loop drop them.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// WM_GETTEXT of the default procedure: as much of title as fits a buffer of size bytes with
// its terminating zero, never splitting a UTF-8 character. Returns the bytes copied.
LResult copyTitleToBuffer(const std::string& title, WParam size, LParam buffer);

} // namespace qzn::desktop
