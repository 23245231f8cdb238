/*
 * Checks QtLoop on a real Qt application. Posted tasks run in order when pumped, timers fire
 * during waits, and a handler that waits from inside its own tick sees that timer tick again.
 * ScopedLoop installs a loop as current and puts the previous one back when it ends.
 */
#include "platform/loop/QtLoop.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qzn::loop;

namespace {

// Qt keeps using argc and argv for the application's lifetime, so they are static.
void ensureApp() {
    static int argc = 1;
    static char name[] = "loop_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Only order and re-entrancy are checked here; timing is the virtual loop's to test.
TEST(QtLoop, PostedTasksAndTimersRunWhilePumpingAndNestedWaitsReturn) {
    ensureApp();
    QtLoop loop;
    ScopedLoop scope(loop);
    std::vector<std::string> log;
    loop.post([&] { log.push_back("a"); });
    loop.post([&] { log.push_back("b"); });
    loop.doEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));

    int ticks = 0;
    bool innerDone = false;
    loop.startTimer(1, [&] {
        if (++ticks == 1) {
            // The inner wait runs past the outer 200 ms, so the outer wait has to return after it.
            loop.waitPumping(400); // nested wait that outlasts the outer one
            innerDone = true;
        }
    });
    const TimerId once = loop.startTimer(
        1, [&] { log.push_back("once"); }, true);
    loop.waitPumping(200);
    EXPECT_TRUE(innerDone);
    EXPECT_GE(ticks, 2) << "the timer ticks again inside its own handler's wait";
    EXPECT_EQ(log.back(), "once");
    // Killing the fired one-shot timer again is a no-op.
    loop.killTimer(once); // already gone: harmless
    EXPECT_GT(loop.epochMs(), 0);
    EXPECT_GE(loop.localNow().year, 2024);
}

TEST(LoopCurrent, ScopedLoopSetsAndRestores) {
    QtLoop outer;
    setCurrent(&outer);
    {
        QtLoop inner;
        ScopedLoop scope(inner);
        EXPECT_EQ(&current(), &inner);
    }
    EXPECT_EQ(&current(), &outer);
    setCurrent(nullptr);
}

} // namespace
