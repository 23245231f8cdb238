#include "platform/desktop/ProcessSide.h"

#include "platform/desktop/Constants.h"

#include <algorithm>
#include <cstring>

namespace qzn::desktop {

WindowTimers::WindowTimers(Pid& currentPid, Dispatch dispatch, std::function<bool(Pid)> skipsTicks)
    : m_currentPid(currentPid), m_dispatch(std::move(dispatch)), m_skipsTicks(std::move(skipsTicks)) {}

WindowTimers::~WindowTimers() {
    *m_alive = false;
    for (auto& [key, timer] : m_timers)
        if (timer.loop)
            timer.loop->killTimer(timer.loopTimer);
}

TimerIdPtr WindowTimers::set(Hwnd hwnd, TimerIdPtr id, Pid owner, std::uint32_t elapseMs,
                             TimerProc callback) {
    if (!hwnd && (id == 0 || !m_timers.count(Key{0, id})))
        id = m_nextThreadTimer++;
    const Key key{hwnd, id};
    kill(hwnd, id);
    Timer timer;
    timer.loop = &loop::current();
    timer.callback = std::move(callback);
    timer.owner = owner;
    std::weak_ptr<bool> alive = m_alive;
    timer.loopTimer = timer.loop->startTimer(static_cast<int>(std::min<std::uint32_t>(elapseMs, 0x7FFFFFFF)),
                                             [this, alive, key] {
                                                 if (alive.lock())
                                                     tick(key);
                                             });
    m_timers.emplace(key, std::move(timer));
    return id;
}

void WindowTimers::tick(Key key) {
    auto it = m_timers.find(key);
    if (it == m_timers.end())
        return;
    if (m_skipsTicks && m_skipsTicks(it->second.owner))
        return;
    const auto time = static_cast<std::uint32_t>(it->second.loop->nowMs());
    if (it->second.callback) {
        TimerProc callback = it->second.callback;
        AsProcess as(m_currentPid, it->second.owner);
        callback(key.hwnd, WM_TIMER, key.id, time);
    } else if (key.hwnd) {
        m_dispatch(key.hwnd, WM_TIMER, key.id, 0);
    }
}

bool WindowTimers::kill(Hwnd hwnd, TimerIdPtr id) {
    auto it = m_timers.find(Key{hwnd, id});
    if (it == m_timers.end())
        return false;
    if (it->second.loop)
        it->second.loop->killTimer(it->second.loopTimer);
    m_timers.erase(it);
    return true;
}

template <typename Pred> void WindowTimers::killIf(Pred pred) {
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (pred(it->first, it->second)) {
            if (it->second.loop)
                it->second.loop->killTimer(it->second.loopTimer);
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
}

void WindowTimers::killOfWindow(Hwnd hwnd) {
    killIf([hwnd](const Key& key, const Timer&) { return key.hwnd == hwnd; });
}

void WindowTimers::killOfProcess(Pid pid) {
    killIf([pid](const Key&, const Timer& timer) { return timer.owner == pid; });
}

LResult copyTitleToBuffer(const std::string& title, WParam size, LParam buffer) {
    auto* out = reinterpret_cast<char*>(buffer);
    if (!out || size == 0)
        return 0;
    const std::size_t maxBytes = static_cast<std::size_t>(size) - 1;
    std::size_t n = std::min(title.size(), maxBytes);
    while (n > 0 && n < title.size() && (static_cast<unsigned char>(title[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(out, title.data(), n);
    out[n] = '\0';
    return static_cast<LResult>(n);
}

} // namespace qzn::desktop
