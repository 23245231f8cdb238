// What only the in-process desktop on the virtual clock shows: sends to hung and slow owners
// timed on the virtual clock, window timers, and notices carried by the loop. The rest of the
// desktop's contract runs on both desktops (tests/platform/desktop_contract).

#include "Spy.h"

#include "platform/desktop/TestDesktop.h"

#include <gtest/gtest.h>

using namespace qzn::desktop;
using qzn::desktop::test::Spy;

namespace {

// Each case sends WM_USER to a pane whose procedure answers 77, with a 1000 ms time-out, and
// checks the outcome, the answer and the virtual time that passed. With SMTO_ABORTIFHUNG, a hung
// owner fails at 0 ms; with SMTO_NORMAL it fails after the full 1000 ms. A 400 ms reply delay
// costs 400 ms, while a 1500 ms delay fails at 1000 ms.
TEST(SendWithTimeout, HungAndSlowOwners) {
    struct Case {
        const char* name;
        bool hung;
        int delayMs;
        std::uint32_t flags;
        LResult expectedOk;
        std::int64_t elapsed;
    };
    const Case cases[] = {
        {"answers at once", false, 0, SMTO_ABORTIFHUNG, 1, 0},
        {"hung, abort if hung: fails at once", true, 0, SMTO_ABORTIFHUNG, 0, 0},
        {"hung, normal: fails after the time-out", true, 0, SMTO_NORMAL, 0, 1000},
        {"slow within the time-out", false, 400, SMTO_ABORTIFHUNG, 1, 400},
        {"slower than the time-out", false, 1500, SMTO_ABORTIFHUNG, 0, 1000},
    };
    for (const Case& c : cases) {
        TestDesktop td;
        const Pid im = td.addProcess("aliim.exe");
        const Hwnd pane = td.addWindow(im, "Internet Explorer_Server", "", 0,
                                       makeWndProc([](Hwnd, Msg, WParam, LParam) { return LResult{77}; }));
        td.setHung(im, c.hung);
        td.desktop().setProcessReplyDelay(im, c.delayMs);
        // answer starts at -1 so the test can see it overwritten: with 77 on success and with 0 on
        // failure.
        LResult answer = -1;
        EXPECT_EQ(sendMessageTimeout(pane, WM_USER, 0, 0, c.flags, 1000, &answer), c.expectedOk) << c.name;
        EXPECT_EQ(answer, c.expectedOk ? 77 : 0) << c.name;
        EXPECT_EQ(td.loop().nowMs(), c.elapsed) << c.name;
        // Plain sendMessage has no time-out. It returns 77 from a live owner and 0 from a hung
        // one.
        EXPECT_EQ(sendMessage(pane, WM_USER, 0, 0), c.hung ? 0 : 77) << c.name;
    }
}

// While im is hung, running 500 virtual ms delivers neither the two posted messages nor any tick
// of the 100 ms timer. After recovery, a single doEvents delivers both posts in the order they
// were posted.
TEST(SendWithTimeout, AHungProcessHandlesPostedMessagesAndTicksOnlyAfterItRecovers) {
    TestDesktop td;
    const Pid im = td.addProcess("aliim.exe");
    Spy spy;
    const Hwnd w = td.addWindow(im, "W", "", 0, spy.proc);
    spy.got.clear();
    td.setHung(im, true);
    postMessage(w, WM_USER, 1, 0);
    postMessage(w, WM_USER, 2, 0);
    setTimer(w, 1, 100);
    td.loop().runFor(500);
    EXPECT_TRUE(spy.got.empty());
    td.setHung(im, false);
    td.loop().doEvents();
    ASSERT_EQ(spy.only(WM_USER).size(), 2u);
    EXPECT_EQ(spy.only(WM_USER)[0].wParam, 1u);
    EXPECT_EQ(spy.only(WM_USER)[1].wParam, 2u);
}

TEST(Timers, WindowTimersOnTheVirtualClock) {
    TestDesktop td;
    Spy spy;
    const Hwnd w = td.addWindow(0, "W", "", 0, spy.proc);
    // A window timer's result is the id it was given.
    EXPECT_EQ(setTimer(w, 7, 300), 7u);
    std::vector<std::int64_t> callbackTimes;
    EXPECT_EQ(setTimer(w, 8, 1000,
                       [&](Hwnd h, Msg m, TimerIdPtr id, std::uint32_t) {
                           EXPECT_EQ(h, w);
                           EXPECT_EQ(m, WM_TIMER);
                           EXPECT_EQ(id, 8u);
                           callbackTimes.push_back(td.loop().nowMs());
                       }),
              8u);
    td.loop().runFor(1000);
    // The callback timer fires only at 1000 ms, through its callback, and never as WM_TIMER, so
    // every recorded tick comes from timer 7.
    EXPECT_EQ(spy.only(WM_TIMER).size(), 3u) << "at 300, 600, 900";
    for (const auto& r : spy.only(WM_TIMER))
        EXPECT_EQ(r.wParam, 7u);
    EXPECT_EQ(callbackTimes, std::vector<std::int64_t>{1000})
        << "a timer with a callback skips the procedure";

    // Re-arming id 7 at 50 ms adds ticks at 1050 and 1100, giving 5 in all. After timer 7 is
    // killed, the following 1000 ms add no WM_TIMER, but the callback timer fires once more at
    // 2000.
    EXPECT_EQ(setTimer(w, 7, 50), 7u) << "the same id resets the timer";
    td.loop().runFor(100);
    EXPECT_EQ(spy.only(WM_TIMER).size(), 5u);
    EXPECT_TRUE(killTimer(w, 7));
    EXPECT_FALSE(killTimer(w, 7));
    td.loop().runFor(1000);
    EXPECT_EQ(spy.only(WM_TIMER).size(), 5u);
    EXPECT_EQ(callbackTimes.size(), 2u);

    // Destroying the window removes all its timers. Setting a timer on the dead handle then
    // returns 0.
    destroyWindow(w);
    td.loop().runFor(5000);
    EXPECT_EQ(callbackTimes.size(), 2u) << "a window's timers die with it";
    EXPECT_EQ(td.loop().liveTimers(), 0u);
    EXPECT_EQ(setTimer(w, 1, 100), 0u);

    // With no window and id 0, the desktop picks distinct non-zero ids. Each timer fires once in
    // 100 ms, and each is killed by its returned id.
    int threadTicks = 0;
    const TimerIdPtr a = setTimer(0, 0, 100, [&](Hwnd, Msg, TimerIdPtr, std::uint32_t) { ++threadTicks; });
    const TimerIdPtr b = setTimer(0, 0, 100, [&](Hwnd, Msg, TimerIdPtr, std::uint32_t) { ++threadTicks; });
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    td.loop().runFor(100);
    EXPECT_EQ(threadTicks, 2);
    EXPECT_TRUE(killTimer(0, a) && killTimer(0, b));
}

// The WM_USER handler blocks in waitPumping for 1000 ms, yet the loop keeps running timer
// callbacks inside that wait, at 300, 600 and 900 ms. The wait carries the clock to 1000, past
// runFor's 500.
TEST(Timers, ATickRunsInsideAnotherHandlersPumpingWait) {
    TestDesktop td;
    std::vector<std::string> log;
    const Hwnd w = td.addWindow(0, "W", "", 0, makeWndProc([&](Hwnd h, Msg m, WParam wp, LParam lp) {
                                    if (m == WM_USER) {
                                        log.push_back("road-start");
                                        qzn::loop::waitPumping(1000);
                                        log.push_back("road-end");
                                    }
                                    return defWindowProc(h, m, wp, lp);
                                }));
    setTimer(w, 1, 300, [&](Hwnd, Msg, TimerIdPtr, std::uint32_t) { log.push_back("tick"); });
    postMessage(w, WM_USER, 0, 0);
    td.loop().runFor(500);
    EXPECT_EQ(log, (std::vector<std::string>{"road-start", "tick", "tick", "tick", "road-end"}));
    EXPECT_EQ(td.loop().nowMs(), 1000);
}

// Adding the chat window posts a created and an activated notice. Neither reaches the spy before
// doEvents runs the loop.
TEST(ShellNotices, AreDeliveredThroughTheLoopNotDuringTheCall) {
    TestDesktop td;
    Spy spy;
    const Msg shellMsg = registerWindowMessage("SHELLHOOK");
    registerShellHookWindow(td.addWindow(0, "ThunderRT6FormDC", "robot", 0, spy.proc));
    td.loop().doEvents();
    spy.got.clear();
    td.addWindow(td.addProcess("aliim.exe"), "StandardFrame", "chat");
    EXPECT_TRUE(spy.only(shellMsg).empty());
    td.loop().doEvents();
    EXPECT_EQ(spy.only(shellMsg).size(), 2u);
}

} // namespace
