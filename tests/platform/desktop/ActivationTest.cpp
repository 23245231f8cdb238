/*
 * Tests how the in-process test desktop moves activation, focus and shell notices. Each test
 * builds a fresh TestDesktop and adds windows, some with a Spy as their procedure so the messages
 * they receive are recorded. It then acts through the free desktop functions (showWindow,
 * setFocus, setForegroundWindow, destroyWindow) and checks the resulting state or the recorded
 * messages. Shell notices are posted rather than sent, so the ShellNotices fixture runs the loop's
 * doEvents before it reads what a registered hook window received.
 */
#include "Spy.h"

#include "platform/desktop/TestDesktop.h"

#include <gtest/gtest.h>

using namespace qzn::desktop;
using qzn::desktop::test::Spy;

namespace {

// The test is table-driven: each case applies one command to w while other, added later, is in
// front. For example, "show no-activate" makes w visible but leaves other as the foreground
// window. "unknown command does nothing" shows that an unrecognised command such as 99 changes
// nothing.
TEST(ShowWindow, EffectsOnVisibleMinimisedMaximisedAndForeground) {
    struct Case {
        const char* name;
        int command;
        bool visible, iconic, zoomed;
        bool foreground; // the window (else the other one) is in front afterwards
        // This is the expected return of showWindow, which is the window's visibility before the
        // call; it is true in every row.
        bool wasVisible;
    };
    const Case cases[] = {
        {"hide", SW_HIDE, false, false, false, false, true},
        {"show", SW_SHOW, true, false, false, true, true},
        {"show no-activate", SW_SHOWNA, true, false, false, false, true},
        {"minimise", SW_MINIMIZE, true, true, false, false, true},
        {"show minimised", SW_SHOWMINIMIZED, true, true, false, true, true},
        {"show min no-activate", SW_SHOWMINNOACTIVE, true, true, false, false, true},
        {"maximise", SW_SHOWMAXIMIZED, true, false, true, true, true},
        {"show normal", SW_SHOWNORMAL, true, false, false, true, true},
        {"restore", SW_RESTORE, true, false, false, true, true},
        {"unknown command does nothing", 99, true, false, false, false, true},
    };
    for (const Case& c : cases) {
        // Each row gets a new desktop, so a window that one command hid or minimised does not
        // affect the next row.
        TestDesktop td;
        const Hwnd w = td.addWindow(0, "W", "w");
        const Hwnd other = td.addWindow(0, "O", "o");
        // This precondition makes the foreground column meaningful: a case that activates w has to
        // take the foreground away from other.
        ASSERT_EQ(getForegroundWindow(), other);
        EXPECT_EQ(showWindow(w, c.command), c.wasVisible) << c.name;
        EXPECT_EQ(isWindowVisible(w), c.visible) << c.name;
        EXPECT_EQ(isIconic(w), c.iconic) << c.name;
        EXPECT_EQ(isZoomed(w), c.zoomed) << c.name;
        EXPECT_EQ(getForegroundWindow(), c.foreground ? w : other) << c.name;
    }
}

// Each step removes the current foreground window, and the foreground passes to the next window
// down that can take it. After a is destroyed, only the minimised c and the hidden b remain, so
// neither qualifies and the foreground becomes 0.
TEST(ShowWindow, LeavingTheForegroundHandsItToTheNextWindowInZOrder) {
    TestDesktop td;
    const Hwnd a = td.addWindow(0, "A", "");
    const Hwnd b = td.addWindow(0, "B", "");
    const Hwnd c = td.addWindow(0, "C", "");
    EXPECT_EQ(getForegroundWindow(), c);
    showWindow(c, SW_MINIMIZE);
    EXPECT_EQ(getForegroundWindow(), b);
    showWindow(b, SW_HIDE);
    EXPECT_EQ(getForegroundWindow(), a);
    destroyWindow(a);
    EXPECT_EQ(getForegroundWindow(), 0u) << "only a minimised and a hidden window are left";
    // Restoring c activates it again and clears its minimised state.
    showWindow(c, SW_RESTORE);
    EXPECT_EQ(getForegroundWindow(), c);
    EXPECT_FALSE(isIconic(c));

    // Restoring a window minimised from maximised brings it back maximised.
    showWindow(c, SW_SHOWMAXIMIZED);
    // c was maximised when minimised, so the first SW_RESTORE below returns it to maximised. Only
    // the second SW_RESTORE brings back its normal rect, 100,100 to 500,400.
    showWindow(c, SW_MINIMIZE);
    EXPECT_FALSE(isZoomed(c));
    Rect r;
    getWindowRect(c, r);
    EXPECT_EQ(r.left, -32000) << "a minimised window stands off the screen";
    showWindow(c, SW_RESTORE);
    EXPECT_TRUE(isZoomed(c));
    showWindow(c, SW_RESTORE);
    EXPECT_FALSE(isZoomed(c));
    getWindowRect(c, r);
    EXPECT_EQ(r, (Rect{100, 100, 500, 400}));
}

// frame and other are top-level windows; edit is a child of frame. The spies are cleared after
// setup, so every count below covers only this test's calls.
TEST(Focus, FollowsActivationAndComesBackToTheLastFocusedControl) {
    TestDesktop td;
    Spy editSpy, frameSpy;
    const Hwnd frame = td.addWindow(0, "Frame", "", 0, frameSpy.proc);
    const Hwnd edit = td.addWindow(0, "Edit", "", frame, editSpy.proc);
    const Hwnd other = td.addWindow(0, "Other", "");
    EXPECT_EQ(getFocus(), other);
    editSpy.got.clear();
    frameSpy.got.clear();

    // setFocus returns the window that held the focus before the call, here other.
    EXPECT_EQ(setFocus(edit), other);
    EXPECT_EQ(getForegroundWindow(), frame) << "focusing a control activates its window";
    EXPECT_EQ(getFocus(), edit);
    EXPECT_EQ(editSpy.only(WM_SETFOCUS).size(), 1u);
    ASSERT_EQ(frameSpy.only(WM_ACTIVATE).size(), 1u);
    EXPECT_EQ(frameSpy.only(WM_ACTIVATE)[0].wParam, WA_ACTIVE);

    // Moving other to the front takes focus from edit, which receives one WM_KILLFOCUS. frame's
    // last WM_ACTIVATE then says WA_INACTIVE.
    setForegroundWindow(other);
    EXPECT_EQ(getFocus(), other);
    EXPECT_EQ(editSpy.only(WM_KILLFOCUS).size(), 1u);
    EXPECT_EQ(frameSpy.only(WM_ACTIVATE).back().wParam, WA_INACTIVE);
    // Focus comes back to edit, the control last focused inside frame, not to frame itself.
    setForegroundWindow(edit);
    EXPECT_EQ(getForegroundWindow(), frame) << "the foreground is always a top-level window";
    EXPECT_EQ(getFocus(), edit);

    // Hiding the focused child returns focus to its parent. Destroying frame then leaves other as
    // the only top-level window able to take the foreground.
    showWindow(edit, SW_HIDE);
    EXPECT_EQ(getFocus(), frame) << "a hidden control gives the focus back";
    destroyWindow(frame);
    EXPECT_EQ(getForegroundWindow(), other);
}

// Shell notices: what each action makes the shell post, and to whom.
class ShellNotices : public ::testing::Test {
protected:
    // The hook window belongs to the test's own process (pid 0). doEvents flushes the notices
    // caused by adding the hook window, and clearing the spy removes them before a test starts.
    void SetUp() override {
        shellMsg = registerWindowMessage("SHELLHOOK");
        hook = td.addWindow(0, "ThunderRT6FormDC", "robot", 0, spy.proc);
        registerShellHookWindow(hook);
        im = td.addProcess("aliim.exe");
        td.loop().doEvents();
        spy.got.clear();
    }
    // Runs the loop so posted notices arrive, then returns each one as (code, window) in arrival
    // order, reading the window from lParam. It clears the spy, so the next call sees only newer
    // notices.
    std::vector<std::pair<WParam, Hwnd>> notices() {
        td.loop().doEvents();
        std::vector<std::pair<WParam, Hwnd>> out;
        for (const auto& r : spy.only(shellMsg))
            out.emplace_back(r.wParam, static_cast<Hwnd>(r.lParam));
        spy.got.clear();
        return out;
    }

    TestDesktop td;
    Spy spy;
    // shellMsg is the registered message id that every shell notice uses. Filtering on it drops
    // the ordinary messages the spy also records.
    Msg shellMsg = 0;
    Hwnd hook = 0;
    Pid im = 0;
};

TEST_F(ShellNotices, EachActionAndItsNotices) {
    using N = std::vector<std::pair<WParam, Hwnd>>;
    // The explicit style lacks WS_VISIBLE, so chat starts hidden and nothing is announced until it
    // is first shown.
    const Hwnd chat = td.addWindow(im, "StandardFrame", "chat", 0, nullptr, WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(notices(), N{}) << "a hidden window is not announced";
    showWindow(chat, SW_SHOW);
    EXPECT_EQ(notices(), (N{{HSHELL_WINDOWCREATED, chat}, {HSHELL_WINDOWACTIVATED, chat}}))
        << "created when first shown, then activated";
    const Hwnd child = td.addWindow(im, "SuperTabCtrl", "", chat);
    WindowSpec toolSpec;
    toolSpec.className = "Tip";
    toolSpec.style = WS_POPUP;
    toolSpec.exStyle = WS_EX_TOOLWINDOW;
    toolSpec.ownerPid = im;
    const Hwnd tool = createWindow(toolSpec);
    showWindow(tool, SW_SHOWNA);
    EXPECT_EQ(notices(), N{}) << "neither a child nor a tool window is announced";
    destroyWindow(tool);
    EXPECT_TRUE(isWindow(child));
    // Hiding chat moves activation to hook, the only other top-level window, so hook is named in
    // that notice. chat was already announced, so showing it again brings only an activation.
    showWindow(chat, SW_HIDE);
    showWindow(chat, SW_SHOW);
    EXPECT_EQ(notices(), (N{{HSHELL_WINDOWACTIVATED, hook}, {HSHELL_WINDOWACTIVATED, chat}}))
        << "hiding is silent; showing again only activates";
    setForegroundWindow(chat);
    EXPECT_EQ(notices(), N{}) << "no notice when nothing changes";
    const Hwnd next = td.addWindow(im, "StandardFrame", "next");
    td.desktop().replaceWindow(chat, next);
    // The first two notices come from adding next, which is shown and activated as it is added
    // because notices() was not called in between. replaceWindow adds the last two, naming the new
    // window first and then the old one.
    EXPECT_EQ(notices(), (N{{HSHELL_WINDOWCREATED, next},
                            {HSHELL_WINDOWACTIVATED, next},
                            {HSHELL_WINDOWREPLACING, next},
                            {HSHELL_WINDOWREPLACED, chat}}));
    destroyWindow(next);
    EXPECT_EQ(notices(), (N{{HSHELL_WINDOWDESTROYED, next}, {HSHELL_WINDOWACTIVATED, chat}}));
    // endTask yields ENDTASK, then chat's destruction, then hook's activation. The child is
    // destroyed along with chat.
    td.desktop().endTask(chat);
    EXPECT_EQ(notices(),
              (N{{HSHELL_ENDTASK, chat}, {HSHELL_WINDOWDESTROYED, chat}, {HSHELL_WINDOWACTIVATED, hook}}));
    EXPECT_FALSE(isWindow(child));
}

TEST_F(ShellNotices, EndingAProcessDestroysItsWindowsWithNotices) {
    const Hwnd a = td.addWindow(im, "StandardFrame", "a");
    const Hwnd b = td.addWindow(im, "StandardFrame", "b");
    const Hwnd band = td.addWindow(im, "Band", "", td.model().taskbar());
    // This call only discards the notices caused by adding the three windows.
    notices();
    EXPECT_EQ(processIdsNamed("aliim.exe"), std::vector<Pid>{im});
    EXPECT_TRUE(td.desktop().endProcess(im));
    const auto got = notices();
    // Counting checks that each window's destruction is announced exactly once, without fixing the
    // order or the activation notices in between.
    EXPECT_EQ(std::count(got.begin(), got.end(), std::pair<WParam, Hwnd>{HSHELL_WINDOWDESTROYED, a}), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), std::pair<WParam, Hwnd>{HSHELL_WINDOWDESTROYED, b}), 1);
    EXPECT_FALSE(isWindow(a) || isWindow(b) || isWindow(band)) << "also windows it put into another's";
    EXPECT_TRUE(processIdsNamed("aliim.exe").empty());
    // The process is already gone, so ending it a second time fails.
    EXPECT_FALSE(td.desktop().endProcess(im));
}

TEST_F(ShellNotices, EveryRegisteredWindowReceivesThemInItsOwnProcessUntilDeregistered) {
    const Pid checker = td.addProcess("qzn.exe");
    Spy panelSpy;
    const Hwnd panel = td.addWindow(checker, "ThunderRT6FormDC", "panel", 0, panelSpy.proc);
    registerShellHookWindow(panel);
    // A second registration of the same window returns false.
    EXPECT_FALSE(registerShellHookWindow(panel)) << "once only";
    td.loop().doEvents();
    panelSpy.got.clear();
    spy.got.clear();

    const Hwnd chat = td.addWindow(im, "StandardFrame", "chat");
    td.loop().doEvents();
    // Adding chat yields two notices, created and activated, for each registered window. asProcess
    // shows each procedure ran in its owner's process: checker for panel, and the test's own
    // process for hook.
    ASSERT_EQ(panelSpy.only(shellMsg).size(), 2u);
    EXPECT_EQ(panelSpy.only(shellMsg)[0].asProcess, checker);
    EXPECT_EQ(spy.only(shellMsg).size(), 2u);
    EXPECT_EQ(spy.only(shellMsg)[0].asProcess, td.self());

    // After deregistering, panel receives nothing more, while hook still gets chat's destruction
    // notice.
    EXPECT_TRUE(deregisterShellHookWindow(panel));
    panelSpy.got.clear();
    destroyWindow(chat);
    td.loop().doEvents();
    EXPECT_TRUE(panelSpy.only(shellMsg).empty());
    EXPECT_FALSE(spy.only(shellMsg).empty());
}

// Adding the window posts its notices, but the spy holds none until doEvents runs the loop.
TEST_F(ShellNotices, AreDeliveredThroughTheLoopNotDuringTheCall) {
    td.addWindow(im, "StandardFrame", "chat");
    EXPECT_TRUE(spy.only(shellMsg).empty());
    td.loop().doEvents();
    EXPECT_EQ(spy.only(shellMsg).size(), 2u);
}

} // namespace
