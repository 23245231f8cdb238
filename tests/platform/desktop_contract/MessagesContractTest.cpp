// Messages between programs, on both desktops: registered numbers, sends run in the owner's
// process, posts later and in order, the default handling of close and text, subclassing, and
// pane documents.

#include "Backends.h"

#include <gtest/gtest.h>

namespace qzn::desktop::contract {
namespace {

TYPED_TEST_SUITE(DesktopContract, Backends, BackendNames);

// WM_GETTEXT into a buffer of maxBytes.
std::string getText(Desktop& d, Hwnd h, std::size_t maxBytes = 256) {
    std::string buffer(maxBytes, '\0');
    d.sendMessage(h, WM_GETTEXT, maxBytes, reinterpret_cast<LParam>(buffer.data()));
    return buffer.c_str();
}

TYPED_TEST(DesktopContract, RegisteredMessageNumbersAreSharedCaseInsensitiveAndInRange) {
    auto& desk = this->desktop;
    const Program a = desk.program("kf.exe");
    const Program b = desk.program("qzn.exe");
    const Msg shell = desk.as(a, [](Desktop& d) { return d.registerWindowMessage("SHELLHOOK"); });
    EXPECT_GE(shell, REGISTERED_MESSAGE_FIRST);
    EXPECT_LE(shell, REGISTERED_MESSAGE_LAST);
    desk.as(b, [shell](Desktop& d) {
        EXPECT_EQ(d.registerWindowMessage("shellhook"), shell) << "the same number in another program";
        const Msg html = d.registerWindowMessage("WM_HTML_GETOBJECT");
        EXPECT_NE(html, shell);
        EXPECT_EQ(d.registerWindowMessage("WM_HTML_GETOBJECT"), html);
        EXPECT_EQ(d.registerWindowMessage(""), 0u);
    });
}

// Keeps the (window, posted) of each message the program sent or posted.
class SendRecorder final : public DesktopObserver {
public:
    void onSend(Hwnd hwnd, Msg msg, WParam, LParam, bool posted) override {
        if (msg >= WM_USER)
            sent.emplace_back(hwnd, posted);
    }
    std::vector<std::pair<Hwnd, bool>> sent;
};

TYPED_TEST(DesktopContract, SendRunsTheProcedureNowInTheOwnersProcessAndPostRunsLaterInOrder) {
    auto& desk = this->desktop;
    const Program im = desk.program("aliim.exe");
    const Program robot = desk.program("kf.exe");
    Spy& spy = this->newSpy();
    const Hwnd w = desk.as(im, [&](Desktop& d) {
        return makeWindow(
            d, "W", "", 0,
            makeWndProc([&spy, proc = spy.procFor(d)](Hwnd h, Msg m, WParam wp, LParam lp) -> LResult {
                const LResult r = (*proc)(h, m, wp, lp);
                return m == WM_USER + 1 ? static_cast<LResult>(wp) + lp : r;
            }));
    });
    desk.settle();
    spy.clear();
    desk.as(robot, [&](Desktop& d) {
        EXPECT_EQ(d.sendMessage(w, WM_USER + 1, 40, 2), 42);
        EXPECT_EQ(d.currentProcessId(), desk.pid(robot)) << "the caller's process comes back";
    });
    ASSERT_EQ(spy.got().size(), 1u) << "run before the send returned";
    EXPECT_EQ(spy.got()[0].asProcess, desk.pid(im));

    spy.clear();
    desk.as(robot, [&](Desktop& d) {
        SendRecorder recorder;
        d.setObserver(&recorder);
        for (WParam i = 0; i < 3; ++i)
            EXPECT_TRUE(d.postMessage(w, WM_USER, i, 0));
        EXPECT_FALSE(d.postMessage(0xDEAD, WM_USER, 0, 0));
        EXPECT_EQ(d.sendMessage(0xDEAD, WM_USER + 1, 0, 0), 0);
        d.setObserver(nullptr);
        const std::vector<std::pair<Hwnd, bool>> expected(3, {w, true});
        EXPECT_EQ(recorder.sent, expected) << "what went to no window is not recorded";
    });
    desk.settle();
    const auto posted = spy.only(WM_USER);
    ASSERT_EQ(posted.size(), 3u);
    for (WParam i = 0; i < 3; ++i)
        EXPECT_EQ(posted[i].wParam, i);

    // A message posted to a window gone before it is handled is dropped.
    desk.as(im, [&](Desktop& d) {
        d.postMessage(w, WM_USER, 9, 0);
        d.destroyWindow(w);
    });
    desk.settle();
    EXPECT_EQ(spy.only(WM_USER).size(), 3u);
    desk.as(robot, [&](Desktop& d) { EXPECT_EQ(d.sendMessage(w, WM_USER + 1, 1, 1), 0); });
}

TYPED_TEST(DesktopContract, DefaultHandlingOfCloseAndTextFromAnotherProgram) {
    auto& desk = this->desktop;
    const Program app = desk.program("kf.exe");
    const Program other = desk.program("qzn.exe");
    const auto [w, stubborn] = desk.as(app, [](Desktop& d) {
        const Hwnd w = makeWindow(d, "W", "old");
        // A procedure that keeps its window open on WM_CLOSE.
        const Hwnd stubborn =
            makeWindow(d, "W", "", 0, makeWndProc([&d](Hwnd h, Msg m, WParam wp, LParam lp) {
                           return m == WM_CLOSE ? 0 : d.defWindowProc(h, m, wp, lp);
                       }));
        return std::pair{w, stubborn};
    });
    desk.as(other, [w = w, stubborn = stubborn](Desktop& d) {
        EXPECT_TRUE(d.setWindowText(w, "青禾宝智能客服助手"));
        EXPECT_EQ(d.windowText(w), "青禾宝智能客服助手");
        EXPECT_EQ(getText(d, w), "青禾宝智能客服助手");
        EXPECT_EQ(getText(d, w, 7), "青禾") << "cut on a character boundary";
        EXPECT_EQ(d.sendMessage(w, WM_GETTEXTLENGTH, 0, 0), 27);
        d.sendMessage(w, WM_CLOSE, 0, 0);
        EXPECT_FALSE(d.isWindow(w));
        EXPECT_FALSE(d.setWindowText(w, "x"));
        d.postMessage(stubborn, WM_CLOSE, 0, 0);
    });
    desk.settle();
    desk.as(other, [stubborn = stubborn](Desktop& d) { EXPECT_TRUE(d.isWindow(stubborn)); });
}

TYPED_TEST(DesktopContract, TextAppendedByTheOwnerEndsTheTitleOthersReadWithoutAMessage) {
    auto& desk = this->desktop;
    const Program app = desk.program("kf.exe");
    const Program other = desk.program("qzn.exe");
    Spy& spy = this->newSpy();
    const Hwnd log =
        desk.as(app, [&](Desktop& d) { return makeWindow(d, "ThunderRT6TextBox", "", 0, spy.procFor(d)); });
    desk.settle();
    spy.clear();
    desk.as(app, [log](Desktop& d) {
        EXPECT_TRUE(d.appendWindowText(log, "\r\n\r\n===记录==="));
        EXPECT_TRUE(d.appendWindowText(log, "tb_a：发货\r\n"));
        EXPECT_TRUE(d.appendWindowText(log, ""));
        EXPECT_FALSE(d.appendWindowText(0xDEAD, "x"));
    });
    desk.settle();
    EXPECT_TRUE(spy.got().empty()) << "the stored title changes as the owner's own default handling";
    desk.as(other, [log](Desktop& d) {
        EXPECT_EQ(d.windowText(log), "\r\n\r\n===记录===tb_a：发货\r\n");
        EXPECT_EQ(getText(d, log), "\r\n\r\n===记录===tb_a：发货\r\n");
    });
}

TYPED_TEST(DesktopContract, SubclassingChainsToThePreviousProcedureAndRestores) {
    auto& desk = this->desktop;
    const Program app = desk.program("kf.exe");
    const Program other = desk.program("aliim.exe");
    Spy& original = this->newSpy();
    const Msg custom = WM_USER + 5;
    std::vector<Msg> seen;
    struct Procs {
        WndProc originalProc, saved, mine;
    };
    Procs procs;
    const Hwnd w = desk.as(app, [&](Desktop& d) {
        procs.originalProc = original.procFor(d);
        return makeWindow(d, "ThunderRT6FormDC", "main", 0, procs.originalProc);
    });
    // Through the service the window's own first show and activation reach its procedure from
    // the loop, after createWindow; in-process during it. Both have arrived before the subclass.
    desk.settle();
    desk.as(app, [&](Desktop& d) {
        procs.mine = makeWndProc([&seen, &d, &procs](Hwnd h, Msg m, WParam wp, LParam lp) {
            seen.push_back(m);
            return d.callWindowProc(procs.saved, h, m, wp, lp);
        });
        procs.saved = d.setWindowProc(w, procs.mine);
        EXPECT_EQ(procs.saved, procs.originalProc) << "the previous procedure, the same object";
        EXPECT_EQ(d.windowProc(w), procs.mine);
    });
    original.clear();
    // Another program's messages reach the replacement first.
    desk.as(other, [&](Desktop& d) {
        d.setWindowText(w, "renamed");
        d.sendMessage(w, custom, 1, 2);
        EXPECT_EQ(d.windowText(w), "renamed") << "with the result of the previous procedure";
    });
    desk.as(app, [&](Desktop& d) {
        EXPECT_EQ(seen, (std::vector<Msg>{WM_SETTEXT, custom}));
        EXPECT_EQ(original.got().size(), 2u) << "every message passes on unchanged";
        EXPECT_EQ(d.setWindowProc(w, procs.saved), procs.mine);
        seen.clear();
        d.sendMessage(w, custom, 0, 0);
        EXPECT_TRUE(seen.empty()) << "after restoring, the replacement sees nothing";
        EXPECT_EQ(original.got().size(), 3u);

        // A window created without a procedure has the default one, which can be saved and put back.
        const Hwnd plain = makeWindow(d, "W", "");
        const WndProc def = d.setWindowProc(plain, procs.mine);
        ASSERT_TRUE(def);
        d.setWindowProc(plain, def);
        d.sendMessage(plain, WM_CLOSE, 0, 0);
        EXPECT_FALSE(d.isWindow(plain));
    });
}

TYPED_TEST(DesktopContract, AnotherProgramsWindowCannotBeSubclassed) {
    auto& desk = this->desktop;
    const Program im = desk.program("aliim.exe");
    const Program robot = desk.program("kf.exe");
    const Hwnd foreign = desk.as(im, [](Desktop& d) {
        return makeWindow(d, "StandardFrame", "", 0, makeWndProc([](Hwnd, Msg m, WParam, LParam) {
                              return m == WM_USER ? LResult{5} : LResult{0};
                          }));
    });
    desk.as(robot, [&](Desktop& d) {
        EXPECT_TRUE(d.windowProc(foreign));
        EXPECT_EQ(d.setWindowProc(foreign, makeWndProc([](Hwnd, Msg, WParam, LParam) { return LResult{9}; })),
                  nullptr);
        EXPECT_EQ(d.sendMessage(foreign, WM_USER, 0, 0), 5) << "the owner's procedure stays";
        EXPECT_EQ(d.setWindowProc(0xDEAD, d.windowProc(foreign)), nullptr);
        EXPECT_EQ(d.windowProc(0xDEAD), nullptr);
        EXPECT_EQ(d.callWindowProc(nullptr, foreign, WM_USER, 0, 0), 0);
    });
}

TYPED_TEST(DesktopContract, APaneDocumentsCookieStandsForTheHtmlOnce) {
    auto& desk = this->desktop;
    const Program im = desk.program("aliim.exe");
    const Program robot = desk.program("kf.exe");
    const Msg getObject =
        desk.as(robot, [](Desktop& d) { return d.registerWindowMessage("WM_HTML_GETOBJECT"); });
    const Hwnd pane = desk.as(im, [&](Desktop& d) {
        return makeWindow(d, "Internet Explorer_Server", "", 0,
                          makeWndProc([&d, getObject](Hwnd h, Msg m, WParam wp, LParam lp) {
                              if (m == getObject)
                                  return d.lresultFromDocument("<p>你好</p>");
                              return d.defWindowProc(h, m, wp, lp);
                          }));
    });
    desk.as(robot, [&](Desktop& d) {
        LResult cookie = 0;
        ASSERT_TRUE(d.sendMessageTimeout(pane, getObject, 0, 0, SMTO_ABORTIFHUNG, 5000, &cookie));
        EXPECT_NE(cookie, 0);
        EXPECT_EQ(d.documentFromLresult(cookie), "<p>你好</p>");
        EXPECT_EQ(d.documentFromLresult(cookie), std::nullopt);
        EXPECT_EQ(d.documentFromLresult(0), std::nullopt);
        LResult second = 0;
        d.sendMessageTimeout(pane, getObject, 0, 0, SMTO_ABORTIFHUNG, 5000, &second);
        EXPECT_NE(second, cookie);
    });
}

TYPED_TEST(DesktopContract, AHungProgramAnswersNoSendAndHandlesItsPostsOnlyAfterItRecovers) {
    auto& desk = this->desktop;
    const Program im = desk.program("aliim.exe");
    const Program robot = desk.program("kf.exe");
    Spy& spy = this->newSpy();
    const Hwnd w = desk.as(im, [&](Desktop& d) {
        return makeWindow(d, "W", "", 0,
                          makeWndProc([proc = spy.procFor(d)](Hwnd h, Msg m, WParam wp, LParam lp) {
                              const LResult r = (*proc)(h, m, wp, lp);
                              return m == WM_USER + 1 ? LResult{77} : r;
                          }));
    });
    desk.settle();
    spy.clear();
    desk.as(robot, [&](Desktop& d) {
        d.setProcessHung(desk.pid(im), true);
        EXPECT_TRUE(d.process(desk.pid(im))->hung);
        LResult answer = -1;
        EXPECT_EQ(d.sendMessageTimeout(w, WM_USER + 1, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer), 0);
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(d.sendMessage(w, WM_USER + 1, 0, 0), 0);
        EXPECT_TRUE(d.postMessage(w, WM_USER, 1, 0));
        EXPECT_TRUE(d.postMessage(w, WM_USER, 2, 0));
    });
    desk.settle();
    EXPECT_TRUE(spy.got().empty()) << "a hung program handles nothing";
    desk.as(robot, [&](Desktop& d) {
        d.setProcessHung(desk.pid(im), false);
        LResult answer = -1;
        EXPECT_EQ(d.sendMessageTimeout(w, WM_USER + 1, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer), 1);
        EXPECT_EQ(answer, 77);
    });
    desk.settle();
    const auto posted = spy.only(WM_USER);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].wParam, 1u);
    EXPECT_EQ(posted[1].wParam, 2u);
}

TYPED_TEST(DesktopContract, WindowTimersTickOnTheOwnersLoopUntilKilledOrTheWindowGoes) {
    auto& desk = this->desktop;
    const Program app = desk.program("kf.exe");
    Spy& spy = this->newSpy();
    std::vector<TimerIdPtr> ticks; // the callback's, on the owner's thread
    const Hwnd w = desk.as(app, [&](Desktop& d) {
        const Hwnd w = makeWindow(d, "W", "", 0, spy.procFor(d));
        EXPECT_EQ(d.setTimer(w, 7, 300, nullptr), 7u);
        EXPECT_EQ(d.setTimer(w, 8, 1000,
                             [&ticks](Hwnd, Msg, TimerIdPtr id, std::uint32_t) { ticks.push_back(id); }),
                  8u);
        return w;
    });
    desk.runFor(1000);
    EXPECT_EQ(spy.only(WM_TIMER).size(), 3u) << "at 300, 600, 900";
    desk.as(app, [&](Desktop& d) {
        EXPECT_EQ(ticks, std::vector<TimerIdPtr>{8}) << "a timer with a callback skips the procedure";
        EXPECT_TRUE(d.killTimer(w, 7));
        EXPECT_FALSE(d.killTimer(w, 7));
        EXPECT_EQ(d.setTimer(0xDEAD, 1, 100, nullptr), 0u) << "no window, no timer";
    });
    desk.runFor(1000);
    EXPECT_EQ(spy.only(WM_TIMER).size(), 3u);
    desk.as(app, [&](Desktop& d) {
        EXPECT_EQ(ticks.size(), 2u);
        d.destroyWindow(w);
    });
    desk.runFor(5000);
    desk.as(app, [&](Desktop&) { EXPECT_EQ(ticks.size(), 2u) << "a window's timers die with it"; });
}

} // namespace
} // namespace qzn::desktop::contract
