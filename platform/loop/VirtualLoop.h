#pragma once
// A loop on a virtual clock, for tests. Time stands still while handlers run and jumps
// straight to the next due event while a wait pumps, so a wait of seconds takes microseconds
// and a test can assert exact instants. Posted tasks and timers run in due order (posted
// tasks before timers due at the same instant, each kind in the order it was scheduled).
// When a Qt application object exists, pumping also processes Qt's pending events.
// A hold keeps the clock from running ahead of work done in real time (a page loading in the
// web engine, a request on the network): while it stands, the clock does not move.

#include "platform/loop/Loop.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace qzn::loop {

class VirtualLoop final : public Loop {
public:
    // Starts at 2024-01-01 09:00:00.000 local time unless told otherwise.
    VirtualLoop();
    explicit VirtualLoop(std::int64_t startEpochMs);
    ~VirtualLoop() override;

    // Moves the wall clock (not nowMs) to the given local date and time, e.g. 23:59:59 for
    // tests that cross midnight.
    void setLocalTime(int year, int month, int day, int hour, int minute, int second, int millisecond = 0);

    std::int64_t nowMs() const override;
    LocalTime localNow() const override;
    std::int64_t epochMs() const override;

    void post(std::function<void()> task) override;
    TimerId startTimer(int intervalMs, std::function<void()> onTick, bool singleShot = false) override;
    void killTimer(TimerId id) override;

    void doEvents() override;
    void waitPumping(int ms) override;
    void sleepNoPump(int ms) override;

    // While hold() is true, pumping runs only what is due now and Qt's events, waiting a moment
    // of real time whenever nothing is; the clock stands (a sleep still moves it: the program
    // chose to spend that time). The holder must let go within a bounded real time. Empty: no
    // hold.
    void setHold(std::function<bool()> hold);

    // Test helpers.
    void runFor(int ms) { waitPumping(ms); }
    // Pumps until the predicate holds (checked before and after every event) or maxMs have
    // passed; returns whether it held. Time stops at the event that made it hold.
    bool runUntil(const std::function<bool()>& predicate, int maxMs);
    // Runs everything that is due now, like doEvents.
    void runPending() { doEvents(); }
    // Number of posted tasks not yet run and live timers.
    std::size_t pendingTasks() const;
    std::size_t liveTimers() const;
    // Milliseconds until the next due event, or -1 when nothing is scheduled.
    std::int64_t msToNextEvent() const;

private:
    struct Entry {
        std::function<void()> task;
        TimerId timer = 0; // 0 for a posted task
    };
    struct TimerState {
        int intervalMs = 0;
        bool singleShot = false;
        std::function<void()> onTick;
        std::uint64_t key = 0; // sequence of its scheduled entry
    };
    // Key: due instant, kind (0 posted, 1 timer), sequence.
    using Key = std::tuple<std::int64_t, int, std::uint64_t>;

    bool runOneDueBy(std::int64_t limit);
    void processQtEvents();
    bool held() const;
    // One step of a pumping wait while the hold stands.
    void pumpHeld();

    mutable std::recursive_mutex m_mutex;
    std::int64_t m_now = 0;
    std::int64_t m_startEpochMs = 0;
    std::uint64_t m_seq = 0;
    TimerId m_nextTimerId = 1;
    std::map<Key, Entry> m_queue;
    std::map<TimerId, TimerState> m_timers;
    std::function<bool()> m_hold;
};

} // namespace qzn::loop
