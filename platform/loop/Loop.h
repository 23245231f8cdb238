#pragma once
// The message loop and the clock of one program's user-interface thread.
// Every wait, sleep, timer and posted task of the suite goes through here, so that the
// programs run on real time (Qt's event loop) and tests on a virtual clock that jumps
// straight to the next due event.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace qzn::loop {

using TimerId = std::int64_t; // never 0 for a live timer

// Local calendar time, as the original language's Now/Time/Hour/Minute/Second give it.
struct LocalTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int dayOfWeek = 4; // 0 Sunday .. 6 Saturday
};

class Loop {
public:
    virtual ~Loop() = default;

    // Monotonic milliseconds since the loop started (GetTickCount-like).
    virtual std::int64_t nowMs() const = 0;
    // Local date and time of day.
    virtual LocalTime localNow() const = 0;
    // Milliseconds since 1970-01-01 00:00 local time (for date arithmetic).
    virtual std::int64_t epochMs() const = 0;

    // Runs the task on this loop after the tasks already posted (PostMessage-like).
    virtual void post(std::function<void()> task) = 0;
    // A timer that fires every intervalMs (or once when singleShot) until killed.
    virtual TimerId startTimer(int intervalMs, std::function<void()> onTick, bool singleShot = false) = 0;
    virtual void killTimer(TimerId id) = 0;

    // DoEvents: runs what is pending now (posted tasks, due timers, Qt's pending events); never advances
    // virtual time.
    virtual void doEvents() = 0;
    // A wait that pumps: handles messages, timers and notices until ms have passed.
    virtual void waitPumping(int ms) = 0;
    // Sleep: blocks without pumping; nothing runs meanwhile.
    virtual void sleepNoPump(int ms) = 0;
};

// The loop of this thread; set once at start (programs: the real loop; tests: a virtual one).
// Without one set, current() gives a process-wide real loop on Qt's event loop.
Loop& current();
void setCurrent(Loop* loop);

// Shorthands on current().
inline std::int64_t nowMs() {
    return current().nowMs();
}
inline LocalTime localNow() {
    return current().localNow();
}
inline void doEvents() {
    current().doEvents();
}
inline void waitPumping(int ms) {
    current().waitPumping(ms);
}
inline void sleepNoPump(int ms) {
    current().sleepNoPump(ms);
}
inline void post(std::function<void()> task) {
    current().post(std::move(task));
}

// Makes a loop current for the lifetime of the scope and puts the previous one back.
class ScopedLoop {
public:
    explicit ScopedLoop(Loop& loop);
    ~ScopedLoop();
    ScopedLoop(const ScopedLoop&) = delete;
    ScopedLoop& operator=(const ScopedLoop&) = delete;

private:
    Loop* m_previous;
};

// Calendar helpers shared by the loops: local milliseconds since 1970 <-> calendar time.
LocalTime localTimeFromEpochMs(std::int64_t epochMs);
std::int64_t epochMsFromLocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                  int millisecond = 0);

} // namespace qzn::loop
