#include "Spy.h"

#include "platform/desktop/TestDesktop.h"

#include <gtest/gtest.h>

using namespace qzn::desktop;
using qzn::desktop::test::Spy;

namespace {

TEST(Messages, RegisteredNumbersAreStableCaseInsensitiveAndInRange) {
    TestDesktop td;
    const Msg shell = registerWindowMessage("SHELLHOOK");
    EXPECT_GE(shell, REGISTERED_MESSAGE_FIRST);
    EXPECT_LE(shell, REGISTERED_MESSAGE_LAST);
    EXPECT_EQ(registerWindowMessage("shellhook"), shell);
    const Msg html = registerWindowMessage("WM_HTML_GETOBJECT");
    EXPECT_NE(html, shell);
    EXPECT_EQ(registerWindowMessage("WM_HTML_GETOBJECT"), html);
    EXPECT_EQ(registerWindowMessage(""), 0u);
}

TEST(Messages, SendRunsTheProcedureNowInTheOwnersProcessAndPostRunsLaterInOrder) {
    TestDesktop td;
    const Pid im = td.addProcess("aliim.exe");
    Spy spy;
    const Hwnd w = td.addWindow(im, "W", "", 0, spy.proc);
    spy.got.clear();
    EXPECT_EQ(sendMessage(w, WM_USER + 1, 7, 8), 0);
    ASSERT_EQ(spy.got.size(), 1u);
    EXPECT_EQ(spy.got[0].asProcess, im);
    EXPECT_EQ(getCurrentProcessId(), td.self()) << "the caller's process comes back";

    spy.got.clear();
    for (WParam i = 0; i < 3; ++i)
        EXPECT_TRUE(postMessage(w, WM_USER, i, 0));
    EXPECT_TRUE(spy.got.empty());
    EXPECT_FALSE(postMessage(0xDEAD, WM_USER, 0, 0));
    td.loop().doEvents();
    ASSERT_EQ(spy.got.size(), 3u);
    for (WParam i = 0; i < 3; ++i)
        EXPECT_EQ(spy.got[i].wParam, i);
    EXPECT_EQ(td.messagesTo(w, WM_USER).size(), 3u);
    EXPECT_TRUE(td.messagesTo(w, WM_USER)[0].posted);

    postMessage(w, WM_USER, 9, 0);
    destroyWindow(w);
    td.loop().doEvents(); // a message to a window gone meanwhile is dropped
    EXPECT_EQ(sendMessage(w, WM_USER, 0, 0), 0);
}

TEST(Messages, DefaultHandlingOfCloseAndText) {
    TestDesktop td;
    const Hwnd w = td.addWindow(0, "W", "old");
    EXPECT_TRUE(setWindowText(w, "青禾宝智能客服助手"));
    EXPECT_EQ(getWindowText(w), "青禾宝智能客服助手");
    EXPECT_EQ(sendGetText(w), "青禾宝智能客服助手");
    EXPECT_EQ(sendGetText(w, 7), "青禾") << "cut on a character boundary";
    EXPECT_EQ(sendMessage(w, WM_GETTEXTLENGTH, 0, 0), 27);
    sendMessage(w, WM_CLOSE, 0, 0);
    EXPECT_FALSE(isWindow(w));

    // A procedure that keeps its window open on WM_CLOSE.
    const Hwnd stubborn = td.addWindow(0, "W", "", 0, makeWndProc([](Hwnd h, Msg m, WParam wp, LParam lp) {
                                           return m == WM_CLOSE ? 0 : defWindowProc(h, m, wp, lp);
                                       }));
    postMessage(stubborn, WM_CLOSE, 0, 0);
    td.loop().doEvents();
    EXPECT_TRUE(isWindow(stubborn));
}

TEST(Subclassing, ChainsToThePreviousProcedureAndRestores) {
    TestDesktop td;
    Spy original;
    const Hwnd w = td.addWindow(0, "ThunderRT6FormDC", "main", 0, original.proc);
    const Msg custom = WM_USER + 5;
    std::vector<Msg> seen;
    WndProc saved;
    const WndProc mine = makeWndProc([&](Hwnd h, Msg m, WParam wp, LParam lp) {
        seen.push_back(m);
        return callWindowProc(saved, h, m, wp, lp);
    });
    saved = setWindowProc(w, mine);
    EXPECT_EQ(saved, original.proc) << "the previous procedure, the same object";
    EXPECT_EQ(getWindowProc(w), mine);

    original.got.clear();
    sendSetText(w, "renamed");
    sendMessage(w, custom, 1, 2);
    EXPECT_EQ(seen, (std::vector<Msg>{WM_SETTEXT, custom}));
    EXPECT_EQ(original.got.size(), 2u) << "every message passes on unchanged";
    EXPECT_EQ(getWindowText(w), "renamed") << "with the result of the previous procedure";

    EXPECT_EQ(setWindowProc(w, saved), mine);
    seen.clear();
    sendMessage(w, custom, 0, 0);
    EXPECT_TRUE(seen.empty()) << "after restoring, the replacement sees nothing";
    EXPECT_EQ(original.got.size(), 3u);

    // A window created without a procedure has the default one, which can be saved and put back.
    const Hwnd plain = td.addWindow(0, "W", "");
    const WndProc def = setWindowProc(plain, mine);
    ASSERT_TRUE(def);
    setWindowProc(plain, def);
    sendMessage(plain, WM_CLOSE, 0, 0);
    EXPECT_FALSE(isWindow(plain));
}

TEST(Subclassing, ForeignWindowsAndMissingWindowsRefuse) {
    TestDesktop td;
    const Pid im = td.addProcess("aliim.exe");
    const Hwnd foreign = td.addWindow(im, "StandardFrame", "");
    const WndProc before = getWindowProc(foreign);
    EXPECT_EQ(setWindowProc(foreign, makeWndProc([](Hwnd, Msg, WParam, LParam) { return LResult{0}; })),
              nullptr);
    EXPECT_EQ(getWindowProc(foreign), before);
    EXPECT_EQ(setWindowProc(0xDEAD, before), nullptr);
    EXPECT_EQ(callWindowProc(nullptr, foreign, WM_USER, 0, 0), 0);
}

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
        LResult answer = -1;
        EXPECT_EQ(sendMessageTimeout(pane, WM_USER, 0, 0, c.flags, 1000, &answer), c.expectedOk) << c.name;
        EXPECT_EQ(answer, c.expectedOk ? 77 : 0) << c.name;
        EXPECT_EQ(td.loop().nowMs(), c.elapsed) << c.name;
        EXPECT_EQ(sendMessage(pane, WM_USER, 0, 0), c.hung ? 0 : 77) << c.name;
    }
}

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
    EXPECT_EQ(spy.only(WM_TIMER).size(), 3u) << "at 300, 600, 900";
    for (const auto& r : spy.only(WM_TIMER))
        EXPECT_EQ(r.wParam, 7u);
    EXPECT_EQ(callbackTimes, std::vector<std::int64_t>{1000})
        << "a timer with a callback skips the procedure";

    EXPECT_EQ(setTimer(w, 7, 50), 7u) << "the same id resets the timer";
    td.loop().runFor(100);
    EXPECT_EQ(spy.only(WM_TIMER).size(), 5u);
    EXPECT_TRUE(killTimer(w, 7));
    EXPECT_FALSE(killTimer(w, 7));
    td.loop().runFor(1000);
    EXPECT_EQ(spy.only(WM_TIMER).size(), 5u);
    EXPECT_EQ(callbackTimes.size(), 2u);

    destroyWindow(w);
    td.loop().runFor(5000);
    EXPECT_EQ(callbackTimes.size(), 2u) << "a window's timers die with it";
    EXPECT_EQ(td.loop().liveTimers(), 0u);
    EXPECT_EQ(setTimer(w, 1, 100), 0u);

    int threadTicks = 0;
    const TimerIdPtr a = setTimer(0, 0, 100, [&](Hwnd, Msg, TimerIdPtr, std::uint32_t) { ++threadTicks; });
    const TimerIdPtr b = setTimer(0, 0, 100, [&](Hwnd, Msg, TimerIdPtr, std::uint32_t) { ++threadTicks; });
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    td.loop().runFor(100);
    EXPECT_EQ(threadTicks, 2);
    EXPECT_TRUE(killTimer(0, a) && killTimer(0, b));
}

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

TEST(PaneDocuments, TheCookieStandsForTheHtmlOnce) {
    TestDesktop td;
    const Pid im = td.addProcess("aliim.exe");
    const Msg getObject = registerWindowMessage("WM_HTML_GETOBJECT");
    const Hwnd pane = td.addWindow(im, "Internet Explorer_Server", "", 0,
                                   makeWndProc([&](Hwnd h, Msg m, WParam wp, LParam lp) {
                                       if (m == getObject)
                                           return lresultFromDocument("<p>你好</p>");
                                       return defWindowProc(h, m, wp, lp);
                                   }));
    LResult cookie = 0;
    ASSERT_TRUE(sendMessageTimeout(pane, getObject, 0, 0, SMTO_ABORTIFHUNG, 1000, &cookie));
    EXPECT_NE(cookie, 0);
    EXPECT_EQ(documentFromLresult(cookie), "<p>你好</p>");
    EXPECT_EQ(documentFromLresult(cookie), std::nullopt);
    EXPECT_EQ(documentFromLresult(0), std::nullopt);
    LResult second = 0;
    sendMessageTimeout(pane, getObject, 0, 0, SMTO_ABORTIFHUNG, 1000, &second);
    EXPECT_NE(second, cookie);
}

} // namespace
