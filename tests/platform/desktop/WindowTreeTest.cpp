/*
 * Builds a tree of windows in one process that looks like a chat window, then checks the test
 * desktop's window functions over it. The checks cover handle lifetimes, the depth-first order of
 * enumeration and how a walk copes with windows destroyed or added during it, and the matching
 * rules of findWindowEx. They also cover z-order, screen rectangles summed through parents,
 * reparenting under the taskbar, the screen and work area, and window styles. The fixture's SetUp
 * runs before each test, so every test starts from the same seven windows.
 */
#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace qzn::desktop;

namespace {

// SetUp creates parents before children, so the creation order is frame, tabs, pane1, list, box,
// toolbar, pane2, and the enumeration tests rely on that order.
class WindowTree : public ::testing::Test {
protected:
    // A chat window of the IM client:  frame
    //   ├─ tabs (SuperTabCtrl)
    //   │   ├─ pane1 (Internet Explorer_Server)
    //   │   └─ list (WWUI.SuperListView)
    //   └─ box (StandardWindow)
    //       ├─ toolbar (ToolBarPlus)
    //       └─ pane2 (Internet Explorer_Server)
    void SetUp() override {
        im = td.addProcess("aliim.exe");
        frame = td.addWindow(im, "StandardFrame", "buyer - seller");
        tabs = td.addWindow(im, "SuperTabCtrl", "", frame);
        pane1 = td.addWindow(im, "Internet Explorer_Server", "", tabs);
        list = td.addWindow(im, "WWUI.SuperListView", "", tabs);
        box = td.addWindow(im, "StandardWindow", "", frame);
        toolbar = td.addWindow(im, "ToolBarPlus", "", box);
        pane2 = td.addWindow(im, "Internet Explorer_Server", "", box);
    }

    TestDesktop td;
    Pid im = 0;
    // A handle of 0 stands for no window in these calls, so the fields start at 0.
    Hwnd frame = 0, tabs = 0, pane1 = 0, list = 0, box = 0, toolbar = 0, pane2 = 0;
};

TEST_F(WindowTree, HandlesAreNonZeroDistinctAndNeverReused) {
    std::set<Hwnd> seen{frame, tabs, pane1, list, box, toolbar, pane2};
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_FALSE(seen.count(0));
    // Destroying the frame also destroys all six of its descendants.
    ASSERT_TRUE(destroyWindow(frame));
    for (Hwnd h : seen)
        EXPECT_FALSE(isWindow(h)) << "children go with their parent";
    // None of the 20 new windows gets a handle the seven old ones had.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(seen.count(td.addWindow(im, "X", "")));
    // A second destroy fails; a dead handle gives an empty class name and process id 0.
    EXPECT_FALSE(destroyWindow(frame));
    EXPECT_EQ(getClassName(frame), "");
    EXPECT_EQ(getWindowThreadProcessId(frame), 0u);
}

TEST_F(WindowTree, EnumChildWindowsVisitsDepthFirstInCreationOrderAndStopsEarly) {
    std::vector<Hwnd> order;
    // Returning true keeps the walk going, and enumChildWindows returns true when the walk ends
    // without being stopped.
    EXPECT_TRUE(enumChildWindows(frame, [&](Hwnd h) {
        order.push_back(h);
        return true;
    }));
    // The walk is depth-first: the children of tabs come before box.
    EXPECT_EQ(order, (std::vector<Hwnd>{tabs, pane1, list, box, toolbar, pane2}));

    // The n-th pane search of the chat-window code: stop at the second browser pane.
    int panes = 0;
    Hwnd found = 0;
    // pane1 is the first Internet Explorer_Server and pane2 the second; returning false stops the
    // walk, and enumChildWindows then returns false.
    EXPECT_FALSE(enumChildWindows(frame, [&](Hwnd h) {
        if (getClassName(h) == "Internet Explorer_Server" && ++panes == 2) {
            found = h;
            return false;
        }
        return true;
    }));
    EXPECT_EQ(found, pane2);

    int visited = 0;
    // A window with no children never calls the callback yet returns true; an unknown parent
    // returns false.
    EXPECT_TRUE(enumChildWindows(pane1, [&](Hwnd) { return ++visited, true; }));
    EXPECT_EQ(visited, 0);
    EXPECT_FALSE(enumChildWindows(0xDEAD, [&](Hwnd) { return true; }));
}

// Windows destroyed before the walk reaches them are skipped, a window added during the walk is
// not visited, and destroying the window being visited lets the walk go on to its siblings.
TEST_F(WindowTree, WindowsDestroyedDuringAWalkAreSkippedAndNewOnesNotVisited) {
    std::vector<Hwnd> order;
    Hwnd added = 0;
    EXPECT_TRUE(enumChildWindows(frame, [&](Hwnd h) {
        order.push_back(h);
        if (h == tabs) {
            destroyWindow(tabs); // pane1 and list go with it
            added = td.addWindow(im, "Added", "", box);
        }
        if (h == toolbar)
            destroyWindow(h);
        return true;
    }));
    // pane1 and list died with tabs before they were reached, and added was never visited.
    EXPECT_EQ(order, (std::vector<Hwnd>{tabs, box, toolbar, pane2}));
    ASSERT_TRUE(isWindow(added));

    // front is created after behind, so enumWindows reaches front first and behind is already gone
    // when its turn comes.
    const Hwnd behind = td.addWindow(im, "Behind", "");
    const Hwnd front = td.addWindow(im, "Front", "");
    order.clear();
    EXPECT_TRUE(enumWindows([&](Hwnd h) {
        order.push_back(h);
        if (h == front)
            destroyWindow(behind);
        return true;
    }));
    EXPECT_NE(std::find(order.begin(), order.end(), front), order.end());
    EXPECT_EQ(std::find(order.begin(), order.end(), behind), order.end());
    EXPECT_NE(std::find(order.begin(), order.end(), frame), order.end());
}

TEST_F(WindowTree, FindRules) {
    // other is newer than frame, so a top-level search for StandardFrame finds it first; hidden is
    // created so that it is not visible.
    const Hwnd other = td.addWindow(im, "StandardFrame", "Other");
    const Hwnd hidden = td.addWindow(im, "Hidden", "", 0, nullptr, 0);
    struct Case {
        const char* name;
        Hwnd parent, after;
        OptText cls, title;
        Hwnd expected;
    };
    // A parent of 0 searches top-level windows, after 0 starts at the first window, and
    // std::nullopt matches any class or title, while "" matches only an empty title.
    const Case cases[] = {
        {"newest top-level first", 0, 0, "StandardFrame", std::nullopt, other},
        {"after a handle", 0, other, "StandardFrame", std::nullopt, frame},
        {"class compares without case", 0, 0, "standardframe", "OTHER", other},
        {"title alone", 0, 0, std::nullopt, "buyer - seller", frame},
        {"title must match whole", 0, 0, std::nullopt, "buyer", 0},
        {"hidden windows are found", 0, 0, "Hidden", std::nullopt, hidden},
        {"empty title is a title", 0, 0, "Shell_TrayWnd", "", td.model().taskbar()},
        {"direct child only", frame, 0, "ToolBarPlus", std::nullopt, 0},
        {"direct child", box, 0, "ToolBarPlus", std::nullopt, toolbar},
        {"any child", frame, 0, std::nullopt, std::nullopt, tabs},
        {"next child after", frame, tabs, std::nullopt, std::nullopt, box},
        {"none after the last", frame, box, std::nullopt, std::nullopt, 0},
        {"after a non-sibling", frame, pane1, std::nullopt, std::nullopt, 0},
        {"no such parent", 0xDEAD, 0, std::nullopt, std::nullopt, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findWindowEx(c.parent, c.after, c.cls, c.title), c.expected) << c.name;
    EXPECT_EQ(findWindow("StandardFrame", "buyer - seller"), frame);
    EXPECT_EQ(findWindow("Nothing", std::nullopt), 0u);
}

// New windows go in front of older ones, below the topmost taskbar.
TEST_F(WindowTree, ZOrderPutsTopmostFirstThenMostRecentlyActivated) {
    const Hwnd a = td.addWindow(im, "A", "");
    const Hwnd b = td.addWindow(im, "B", "");
    std::vector<Hwnd> order;
    enumWindows([&](Hwnd h) { return order.push_back(h), true; });
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(order[0], td.model().taskbar()) << "the taskbar is topmost";
    EXPECT_EQ(order[1], b);
    EXPECT_EQ(order[2], a);
    EXPECT_EQ(order[3], frame);

    // Activating frame moves it in front of b; HWND_TOPMOST puts a above the taskbar, and
    // SWP_NOACTIVATE leaves frame active.
    setForegroundWindow(frame);
    setWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    order.clear();
    enumWindows([&](Hwnd h) { return order.push_back(h), true; });
    EXPECT_EQ((std::vector<Hwnd>(order.begin(), order.begin() + 4)),
              (std::vector<Hwnd>{a, td.model().taskbar(), frame, b}));
    EXPECT_TRUE(td.desktop().isTopmost(a));
    // This call has no SWP_NOACTIVATE, so besides losing topmost, a becomes the foreground window.
    setWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(td.desktop().isTopmost(a));
    EXPECT_EQ(getForegroundWindow(), a) << "without SWP_NOACTIVATE the window is activated too";
}

TEST_F(WindowTree, RectanglesAreScreenPixelsThroughTheParents) {
    moveWindow(frame, 10, 20, 400, 300);
    moveWindow(box, 5, 6, 100, 50);
    moveWindow(toolbar, 1, 2, 30, 10);
    Rect r;
    ASSERT_TRUE(getWindowRect(toolbar, r));
    // The frame's children start at its client area, inside the sizing border and caption.
    EXPECT_EQ(r, (Rect{10 + 4 + 5 + 1, 20 + 26 + 6 + 2, 50, 64}));
    ASSERT_TRUE(getClientRect(box, r));
    // The client rectangle starts at 0,0; box's client rectangle is the full 100 by 50 it was
    // given.
    EXPECT_EQ(r, (Rect{0, 0, 100, 50}));
    EXPECT_FALSE(getWindowRect(0xDEAD, r));
    // SWP_NOMOVE keeps the corner at 10,20 while the size becomes 640 by 480, so right is 650 and
    // bottom 500.
    setWindowPos(frame, 0, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER);
    getWindowRect(frame, r);
    EXPECT_EQ(r, (Rect{10, 20, 650, 500}));
}

TEST_F(WindowTree, SetParentMovesAWindowBetweenTreesWithoutCycles) {
    const Hwnd taskbar = findWindow("Shell_TrayWnd", "");
    const Hwnd rebar = findWindowEx(taskbar, 0, "ReBarWindow32", std::nullopt);
    const Hwnd tray = findWindowEx(taskbar, 0, "TrayNotifyWnd", std::nullopt);
    ASSERT_TRUE(rebar && tray);
    const Hwnd band = td.addWindow(td.self(), "ThunderRT6FormDC", "qznTrayLoading");
    // setParent returns the previous parent, which is 0 for a top-level window.
    EXPECT_EQ(setParent(band, taskbar), 0u);
    EXPECT_EQ(getParent(band), taskbar);
    // The reparented window is added after the existing children of the taskbar.
    EXPECT_EQ(td.desktop().children(taskbar), (std::vector<Hwnd>{rebar, tray, band}));
    EXPECT_EQ(findWindow("ThunderRT6FormDC", "qznTrayLoading"), 0u) << "no longer top-level";
    EXPECT_EQ(getAncestor(band, GA_ROOT), taskbar);
    EXPECT_EQ(getWindowThreadProcessId(band), td.self()) << "the owner stays";

    // pane1 lies under frame, so this call fails with 0 and nothing moves.
    EXPECT_EQ(setParent(frame, pane1), 0u) << "a window cannot go under its own child";
    // Going back to parent 0 returns the old parent and makes band top-level again, so findWindow
    // finds it.
    EXPECT_EQ(setParent(band, 0), taskbar);
    EXPECT_EQ(findWindow("ThunderRT6FormDC", "qznTrayLoading"), band);
}

TEST_F(WindowTree, TaskbarAndWorkAreaFollowTheScreen) {
    Rect r;
    ASSERT_TRUE(getWindowRect(td.model().taskbar(), r));
    // The taskbar is a 30-pixel strip at the bottom of the 1366 by 768 screen, and the work area
    // is the rest of the screen.
    EXPECT_EQ(r, (Rect{0, 738, 1366, 768}));
    EXPECT_EQ(workArea(), (Rect{0, 0, 1366, 738}));
    EXPECT_EQ(getSystemMetrics(SM_CXSCREEN), 1366);
    EXPECT_EQ(getSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_EQ(getWindowThreadProcessId(td.model().taskbar()), processIdsNamed("EXPLORER.EXE").at(0));

    td.setScreenSize(1920, 1080);
    EXPECT_EQ(getSystemMetrics(SM_CXSCREEN), 1920);
    // The taskbar moves with the screen: 1080 - 30 is 1050.
    EXPECT_EQ(workArea(), (Rect{0, 0, 1920, 1050}));
    const Hwnd tray = findWindowEx(td.model().taskbar(), 0, "TrayNotifyWnd", std::nullopt);
    getWindowRect(tray, r);
    EXPECT_EQ(r.right, 1920);
    EXPECT_EQ(r.bottom, 1080);

    showWindow(frame, SW_SHOWMAXIMIZED);
    getWindowRect(frame, r);
    EXPECT_EQ(r, workArea()) << "maximised fills the work area";
}

TEST_F(WindowTree, TwipsAndPixelsAtNinetySixDpi) {
    EXPECT_EQ(logicalDpi(), 96);
    EXPECT_EQ(twipsPerPixel(), 15);
    EXPECT_EQ(twipsToPixels(4400), 293);
    EXPECT_EQ(twipsToPixels(7700), 513);
    EXPECT_EQ(pixelsToTwips(50), 750);
}

TEST_F(WindowTree, StylesReflectTheWindowState) {
    // A window from addWindow with its default style has WS_VISIBLE and WS_MINIMIZEBOX set.
    EXPECT_TRUE(getWindowLong(frame, GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(getWindowLong(frame, GWL_STYLE) & WS_MINIMIZEBOX);
    showWindow(frame, SW_MINIMIZE);
    EXPECT_TRUE(getWindowLong(frame, GWL_STYLE) & WS_MINIMIZE);
    // setWindowLong replaces the whole extended style, so it reads back as exactly WS_EX_LAYERED.
    setWindowLong(frame, GWL_EXSTYLE, WS_EX_LAYERED);
    EXPECT_EQ(getWindowLong(frame, GWL_EXSTYLE), WS_EX_LAYERED);
    setWindowLong(frame, GWL_USERDATA, 42);
    EXPECT_EQ(getWindowLong(frame, GWL_USERDATA), 42);
}

} // namespace
