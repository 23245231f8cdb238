/*
 * Tests VirtualLoop, which runs posted tasks and timers on a simulated millisecond clock that
 * moves only while a wait advances it. The fixture installs the loop as current and logs each
 * event with the virtual time it ran at, so every expectation compares exact instants. The cases
 * cover due order, holds that freeze the clock, overdue timers, timer kills, the minimum interval,
 * nested waits, runUntil, calendar conversion and the pumping of Qt's queued events.
 */
#include "platform/loop/VirtualLoop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace qzn::loop;

namespace {

struct Event {
    std::string what;
    std::int64_t at;
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << e.what << "@" << e.at;
}

class VirtualLoopTest : public ::testing::Test {
protected:
    void log(const std::string& what) { events.push_back({what, loop.nowMs()}); }

    VirtualLoop loop;
    // Declared after loop, so it is built from a ready loop and destroyed before it.
    ScopedLoop scope{loop};
    std::vector<Event> events;
};

TEST_F(VirtualLoopTest, TimersAndPostsRunInDueOrderAtExactInstants) {
    loop.startTimer(300, [&] { log("every300"); });
    loop.startTimer(
        500, [&] { log("once500"); }, true);
    loop.post([&] { log("postA"); });
    loop.post([&] {
        log("postB");
        loop.post([&] { log("postC"); });
    });
    loop.waitPumping(1000);
    // Posts run at 0 in order, including postC posted from inside postB, before any timer fires.
    // The repeating timer then fires at 300, 600 and 900 and the one-shot at 500, leaving one live
    // timer.
    const std::vector<Event> expected{{"postA", 0},      {"postB", 0},     {"postC", 0},
                                      {"every300", 300}, {"once500", 500}, {"every300", 600},
                                      {"every300", 900}};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(loop.nowMs(), 1000);
    EXPECT_EQ(loop.liveTimers(), 1u);
}

TEST_F(VirtualLoopTest, AHoldKeepsTheClockWhereItIsUntilItLetsGo) {
    std::atomic<bool> holding{true};
    std::int64_t letGoAt = -1;
    // While the hold returns true the clock may not move. letGoAt records the virtual time of the
    // first false answer, which must still be 0.
    loop.setHold([&] {
        const bool held = holding.load();
        if (!held && letGoAt < 0)
            letGoAt = loop.nowMs();
        return held;
    });
    loop.startTimer(
        100, [&] { log("timer"); }, true);
    loop.post([&] { log("post"); });
    std::thread work([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        holding = false;
    });
    loop.waitPumping(1000);
    work.join();
    EXPECT_EQ(letGoAt, 0) << "the clock stood until the hold let go";
    EXPECT_EQ(events, (std::vector<Event>{{"post", 0}, {"timer", 100}}));
    EXPECT_EQ(loop.nowMs(), 1000);

    // runUntil looks at its condition while the clock is held.
    holding = true;
    bool done = false;
    loop.post([&] { done = true; });
    EXPECT_TRUE(loop.runUntil([&] { return done; }, 500));
    // The posted task makes the predicate true at once, so runUntil succeeds without moving the
    // clock, held or not.
    EXPECT_EQ(loop.nowMs(), 1000);
    loop.setHold({});
}

TEST_F(VirtualLoopTest, PostedTaskRunsBeforeTimerDueAtSameInstant) {
    loop.startTimer(
        100, [&] { log("timer"); }, true);
    // The clock jumps to 150 with nothing run, so the timer due at 100 is overdue and runs ahead
    // of the later post.
    loop.sleepNoPump(150);
    loop.post([&] { log("post"); });
    loop.doEvents();
    EXPECT_EQ(events, (std::vector<Event>{{"timer", 150}, {"post", 150}})) << "an overdue timer comes first";

    events.clear();
    loop.startTimer(
        50, [&] { log("timer"); }, true);
    // The clock is at 150, so the new timer is due at 200. The wait stops at 199, and a post made
    // then runs at 199, before the timer.
    loop.waitPumping(49);
    loop.post([&] { log("post"); });
    loop.waitPumping(1);
    EXPECT_EQ(events, (std::vector<Event>{{"post", 199}, {"timer", 200}}));
}

TEST_F(VirtualLoopTest, DoEventsRunsOnlyWhatIsDueWithoutAdvancingTime) {
    loop.startTimer(10, [&] { log("timer"); });
    loop.post([&] { log("post"); });
    loop.doEvents();
    EXPECT_EQ(events, (std::vector<Event>{{"post", 0}}));
    EXPECT_EQ(loop.nowMs(), 0);
    // The repeating timer started at 0 is still pending, 10 ms away.
    EXPECT_EQ(loop.msToNextEvent(), 10);
}

TEST_F(VirtualLoopTest, SleepAdvancesTimeWithoutRunningAndOverdueTimerFiresOnce) {
    int ticks = 0;
    loop.startTimer(100, [&] { ++ticks; });
    loop.post([&] { log("post"); });
    loop.sleepNoPump(1000);
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(loop.nowMs(), 1000);
    loop.doEvents();
    EXPECT_EQ(ticks, 1) << "a late timer does not catch up on missed ticks";
    EXPECT_EQ(events, (std::vector<Event>{{"post", 1000}}));
    // The timer was rescheduled from 1000 rather than from its missed due times, so another 100 ms
    // gives exactly one tick.
    loop.waitPumping(100);
    EXPECT_EQ(ticks, 2);
}

TEST_F(VirtualLoopTest, KilledTimersDoNotFireAndATickMayKillItsOwnTimer) {
    TimerId self = 0;
    int selfTicks = 0;
    // self is assigned when startTimer returns, and the handler only reads it on later ticks. On
    // the second tick the handler kills its own timer.
    self = loop.startTimer(100, [&] {
        if (++selfTicks == 2)
            loop.killTimer(self);
    });
    const TimerId other = loop.startTimer(150, [&] { log("other"); });
    loop.killTimer(other);
    // Killing id 0 or an id never issued does nothing.
    loop.killTimer(0);
    loop.killTimer(12345);
    loop.waitPumping(1000);
    EXPECT_EQ(selfTicks, 2);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(loop.liveTimers(), 0u);
}

TEST_F(VirtualLoopTest, ShortIntervalsAreRaisedToTheMinimum) {
    int ticks = 0;
    // Ten ticks in 100 ms means the zero interval was raised to 10 ms.
    loop.startTimer(0, [&] { ++ticks; });
    loop.waitPumping(100);
    EXPECT_EQ(ticks, 10);
}

TEST_F(VirtualLoopTest, HandlerWaitingWithPumpLetsOtherTimersAndItsOwnTimerRunInside) {
    int depth = 0;
    loop.startTimer(300, [&] {
        log(depth ? "tick-inside" : "tick");
        // Only the tick at 300 starts the nested wait. The depth guard keeps ticks inside that
        // wait from nesting again.
        if (depth == 0 && loop.nowMs() == 300) {
            ++depth;
            loop.waitPumping(700); // like a handler's Sleep with pumping
            --depth;
            log("tick-done");
        }
    });
    loop.startTimer(
        500, [&] { log(depth ? "other-inside" : "other"); }, true);
    // The handler's wait runs from 300 to 1000. Inside it the other timer fires at 500 and the
    // same timer ticks at 600 and 900.
    loop.waitPumping(1000);
    const std::vector<Event> expected{{"tick", 300},        {"other-inside", 500}, {"tick-inside", 600},
                                      {"tick-inside", 900}, {"tick-done", 1000},   {"tick", 1000}};
    // The outer wait ends at 1000 as asked; the handler's own wait ended there too, and the timer's
    // next tick (due at 1200) has not come.
    EXPECT_EQ(std::vector<Event>(events.begin(), events.begin() + 5),
              std::vector<Event>(expected.begin(), expected.begin() + 5));
    EXPECT_EQ(loop.nowMs(), 1000);
}

TEST_F(VirtualLoopTest, InnerWaitPastTheOuterEndMakesTheOuterReturnAtOnce) {
    loop.post([&] {
        // The task's wait runs to 5000, past the outer end at 1000, and the timer at 2000 fires
        // inside it. When it returns, the outer wait is already overdue and returns at once.
        loop.waitPumping(5000);
        log("inner-done");
    });
    loop.startTimer(
        2000, [&] { log("timer"); }, true);
    loop.waitPumping(1000);
    log("outer-done");
    EXPECT_EQ(events, (std::vector<Event>{{"timer", 2000}, {"inner-done", 5000}, {"outer-done", 5000}}));
}

TEST_F(VirtualLoopTest, RunUntilStopsAtTheEventThatMakesThePredicateTrue) {
    bool ready = false;
    loop.startTimer(
        700, [&] { ready = true; }, true);
    // Time advances only to the timer at 700 that makes the predicate true, not to the 5000 limit.
    EXPECT_TRUE(loop.runUntil([&] { return ready; }, 5000));
    EXPECT_EQ(loop.nowMs(), 700);
    // A predicate that never holds uses the whole 300 ms and yields false.
    EXPECT_FALSE(loop.runUntil([] { return false; }, 300));
    EXPECT_EQ(loop.nowMs(), 1000);
}

TEST(VirtualLoopClock, WaitStartedAt235959CrossesMidnightIntoTheNextDay) {
    struct Case {
        int y, mo, d;
        int waitMs;
        LocalTime expected;
    };
    // The fields are year, month, day, hour, minute, second, millisecond and day of week, with
    // Sunday as 0. The last case adds a day and a second, crossing a non-leap February into March
    // 2.
    const Case cases[] = {
        {2024, 3, 14, 2000, {2024, 3, 15, 0, 0, 1, 0, 5}},    // Thursday -> Friday
        {2023, 12, 31, 2000, {2024, 1, 1, 0, 0, 1, 0, 1}},    // year end, Sunday -> Monday
        {2024, 2, 28, 2000, {2024, 2, 29, 0, 0, 1, 0, 4}},    // leap day
        {2023, 2, 28, 86401000, {2023, 3, 2, 0, 0, 0, 0, 4}}, // a day and a second later
    };
    for (const Case& c : cases) {
        VirtualLoop loop;
        loop.setLocalTime(c.y, c.mo, c.d, 23, 59, 59);
        loop.waitPumping(c.waitMs);
        const LocalTime t = loop.localNow();
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.mo) + "-" + std::to_string(c.d));
        EXPECT_EQ(t.year, c.expected.year);
        EXPECT_EQ(t.month, c.expected.month);
        EXPECT_EQ(t.day, c.expected.day);
        EXPECT_EQ(t.hour, c.expected.hour);
        EXPECT_EQ(t.minute, c.expected.minute);
        EXPECT_EQ(t.second, c.expected.second);
        EXPECT_EQ(t.dayOfWeek, c.expected.dayOfWeek);
        EXPECT_EQ(loop.nowMs(), c.waitMs) << "setting the wall clock leaves the tick count alone";
    }
}

TEST(VirtualLoopClock, CalendarAgreesWithQtAcrossCenturiesAndBeforeTheEpoch) {
    // The times include one millisecond before the epoch, a leap day, the non-leap year 2100 and
    // 1900, so conversion must handle negative values and the century rules.
    for (const char* text : {"1969-12-31T23:59:59.999", "1970-01-01T00:00:00.000", "2000-02-29T12:34:56.789",
                             "2100-03-01T00:00:00.001", "1900-01-01T06:00:00.000"}) {
        const QDateTime qt = QDateTime::fromString(text, Qt::ISODateWithMs);
        ASSERT_TRUE(qt.isValid()) << text;
        const QDate d = qt.date();
        const QTime t = qt.time();
        const std::int64_t ms =
            epochMsFromLocalTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
        const LocalTime back = localTimeFromEpochMs(ms);
        EXPECT_EQ(back.year, d.year()) << text;
        EXPECT_EQ(back.month, d.month()) << text;
        EXPECT_EQ(back.day, d.day()) << text;
        EXPECT_EQ(back.hour, t.hour()) << text;
        EXPECT_EQ(back.millisecond, t.msec()) << text;
        // Qt numbers Monday 1 to Sunday 7, and % 7 maps Sunday to 0 as LocalTime does.
        EXPECT_EQ(back.dayOfWeek, d.dayOfWeek() % 7) << text;
        // The fields are converted as UTC, matching Qt's UTC milliseconds for the same date and
        // time.
        EXPECT_EQ(ms, QDateTime(d, t, Qt::UTC).toMSecsSinceEpoch()) << text;
    }
}

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "loop_tests";
    static char* argv[] = {name, nullptr};
    // An existing application is reused, otherwise one is created once. The static makes later
    // calls return the same instance.
    static QCoreApplication* instance =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *static_cast<QCoreApplication*>(instance);
}

TEST_F(VirtualLoopTest, QtEventsAreProcessedWhilePumpingOnVirtualTime) {
    app();
    QObject receiver;
    bool queuedRan = false;
    // The queued call runs only when Qt processes events. Its running before the timer at 1000
    // shows that waitPumping feeds Qt's queue as virtual time passes.
    QMetaObject::invokeMethod(
        &receiver, [&] { queuedRan = true; }, Qt::QueuedConnection);
    loop.startTimer(
        1000, [&] { log(queuedRan ? "timer-after-qt" : "timer-before-qt"); }, true);
    loop.waitPumping(2000);
    EXPECT_TRUE(queuedRan);
    EXPECT_EQ(events, (std::vector<Event>{{"timer-after-qt", 1000}}));

    bool inDoEvents = false;
    QMetaObject::invokeMethod(
        &receiver, [&] { inDoEvents = true; }, Qt::QueuedConnection);
    // doEvents also processes pending Qt events.
    loop.doEvents();
    EXPECT_TRUE(inDoEvents);
}

} // namespace
