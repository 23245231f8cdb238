/*
 * Runs tests on a clock that only moves when the loop runs something or a wait ends. Posted tasks
 * and timer ticks share one queue ordered by due instant, kind and sequence. runOneDueBy takes the
 * first entry due by a limit under the mutex, moves the clock to it and runs its handler outside
 * the lock, so handlers can post, start timers, sleep or pump again. A timer entry counts only
 * while its sequence matches the timer's key, so killing just erases the timer.
 */
#include "platform/loop/VirtualLoop.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <thread>

namespace qzn::loop {

namespace {
// As Windows raises shorter timer intervals to USER_TIMER_MINIMUM.
constexpr int kMinimumIntervalMs = 10;
} // namespace

VirtualLoop::VirtualLoop() : VirtualLoop(epochMsFromLocalTime(2024, 1, 1, 9, 0, 0)) {}

VirtualLoop::VirtualLoop(std::int64_t startEpochMs) : m_startEpochMs(startEpochMs) {}

VirtualLoop::~VirtualLoop() = default;

void VirtualLoop::setLocalTime(int year, int month, int day, int hour, int minute, int second,
                               int millisecond) {
    std::lock_guard lock(m_mutex);
    // Subtracts the elapsed virtual time, so epochMs (start plus m_now) reads the requested
    // instant right now. With m_now 5000 the start becomes that instant minus 5000; nowMs and due
    // timers do not move.
    m_startEpochMs = epochMsFromLocalTime(year, month, day, hour, minute, second, millisecond) - m_now;
}

std::int64_t VirtualLoop::nowMs() const {
    std::lock_guard lock(m_mutex);
    return m_now;
}

LocalTime VirtualLoop::localNow() const {
    return localTimeFromEpochMs(epochMs());
}

std::int64_t VirtualLoop::epochMs() const {
    std::lock_guard lock(m_mutex);
    return m_startEpochMs + m_now;
}

void VirtualLoop::post(std::function<void()> task) {
    std::lock_guard lock(m_mutex);
    // Due now with kind 0, so it runs before timers due at the same instant; the sequence keeps
    // posts in order.
    m_queue.emplace(Key{m_now, 0, m_seq++}, Entry{std::move(task), 0});
}

TimerId VirtualLoop::startTimer(int intervalMs, std::function<void()> onTick, bool singleShot) {
    std::lock_guard lock(m_mutex);
    const TimerId id = m_nextTimerId++;
    TimerState state;
    // An interval of 0 becomes 10, so a re-armed tick is always due after the instant it ran at.
    state.intervalMs = std::max(intervalMs, kMinimumIntervalMs);
    state.singleShot = singleShot;
    state.onTick = std::move(onTick);
    state.key = m_seq++;
    // The first tick is due one interval from now; its sequence is recorded as the timer's key.
    m_queue.emplace(Key{m_now + state.intervalMs, 1, state.key}, Entry{{}, id});
    m_timers.emplace(id, std::move(state));
    return id;
}

void VirtualLoop::killTimer(TimerId id) {
    std::lock_guard lock(m_mutex);
    // Its queued entry stays and is skipped when it comes due.
    m_timers.erase(id);
}

// Runs the first event due by `limit`, advancing the clock to it; false when there is none.
bool VirtualLoop::runOneDueBy(std::int64_t limit) {
    std::function<void()> run;
    {
        std::lock_guard lock(m_mutex);
        for (;;) {
            auto it = m_queue.begin();
            if (it == m_queue.end() || std::get<0>(it->first) > limit)
                return false;
            const std::int64_t due = std::get<0>(it->first);
            Entry entry = std::move(it->second);
            const std::uint64_t seq = std::get<2>(it->first);
            m_queue.erase(it);
            if (entry.timer == 0) {
                // The clock never goes back: a sleep may have carried m_now past this entry's due
                // instant.
                m_now = std::max(m_now, due);
                run = std::move(entry.task);
                break;
            }
            auto timer = m_timers.find(entry.timer);
            if (timer == m_timers.end() || timer->second.key != seq)
                continue; // killed or restarted
            m_now = std::max(m_now, due);
            // Copied, not moved, since a repeating timer keeps its handler for later ticks.
            run = timer->second.onTick;
            if (timer->second.singleShot) {
                m_timers.erase(timer);
            } else {
                // Re-armed before the tick runs, so a tick can come again inside a pumping wait of the
                // handler, as a window timer does.
                timer->second.key = m_seq++;
                // The next tick counts from the current clock, so a late tick shifts the schedule.
                // With interval 100, a tick due at 100 but run at 150 after a sleep is next due at
                // 250.
                m_queue.emplace(Key{m_now + timer->second.intervalMs, 1, timer->second.key},
                                Entry{{}, entry.timer});
            }
            break;
        }
    }
    // Runs with the mutex released, so the handler can call back into the loop.
    if (run)
        run();
    return true;
}

void VirtualLoop::processQtEvents() {
    auto* app = QCoreApplication::instance();
    // Qt's events are processed only on the application's thread.
    if (app && app->thread() == QThread::currentThread())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void VirtualLoop::setHold(std::function<bool()> hold) {
    m_hold = std::move(hold);
}

bool VirtualLoop::held() const {
    return m_hold && m_hold();
}

void VirtualLoop::pumpHeld() {
    // When nothing is due now, it waits one real millisecond so the work behind the hold can
    // progress, without moving the virtual clock.
    if (!runOneDueBy(nowMs()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    processQtEvents();
}

void VirtualLoop::doEvents() {
    processQtEvents();
    std::int64_t now = nowMs();
    // Rereads the clock after each event, since a handler that sleeps moves it, and what became
    // due by then runs too.
    while (runOneDueBy(now))
        now = nowMs();
    processQtEvents();
}

void VirtualLoop::waitPumping(int ms) {
    // The end is fixed when the wait starts; a negative ms counts as zero.
    const std::int64_t end = nowMs() + std::max(ms, 0);
    processQtEvents();
    for (;;) {
        // While the hold stands the end is not checked, so the wait lasts until the hold is
        // released.
        if (held()) {
            pumpHeld();
            continue;
        }
        if (!runOneDueBy(end))
            break;
        processQtEvents();
    }
    std::lock_guard lock(m_mutex);
    // An inner wait may already have gone past the end.
    m_now = std::max(m_now, end);
}

void VirtualLoop::sleepNoPump(int ms) {
    // The program's own time passes, hold or not: nothing runs meanwhile, and what holds the
    // clock holds the next event.
    std::lock_guard lock(m_mutex);
    m_now += std::max(ms, 0);
}

bool VirtualLoop::runUntil(const std::function<bool()>& predicate, int maxMs) {
    const std::int64_t end = nowMs() + std::max(maxMs, 0);
    processQtEvents();
    // A predicate already true returns without moving the clock.
    if (predicate())
        return true;
    for (;;) {
        if (held())
            pumpHeld();
        else if (!runOneDueBy(end))
            break;
        else
            processQtEvents();
        if (predicate())
            return true;
    }
    {
        std::lock_guard lock(m_mutex);
        // Not met by the end: the clock goes to the end, and the predicate gets one last check.
        m_now = std::max(m_now, end);
    }
    return predicate();
}

std::size_t VirtualLoop::pendingTasks() const {
    std::lock_guard lock(m_mutex);
    // Only posted tasks count; timer entries, live or stale, are left out.
    return static_cast<std::size_t>(
        std::count_if(m_queue.begin(), m_queue.end(), [](const auto& e) { return e.second.timer == 0; }));
}

std::size_t VirtualLoop::liveTimers() const {
    std::lock_guard lock(m_mutex);
    return m_timers.size();
}

std::int64_t VirtualLoop::msToNextEvent() const {
    std::lock_guard lock(m_mutex);
    for (const auto& [key, entry] : m_queue) {
        if (entry.timer != 0) {
            auto t = m_timers.find(entry.timer);
            // Entries of killed or re-armed timers are skipped, as runOneDueBy does.
            if (t == m_timers.end() || t->second.key != std::get<2>(key))
                continue;
        }
        // Clamped at 0, since a sleep can carry the clock past an entry's due instant.
        return std::max<std::int64_t>(0, std::get<0>(key) - m_now);
    }
    return -1;
}

} // namespace qzn::loop
