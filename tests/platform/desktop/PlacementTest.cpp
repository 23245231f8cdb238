// Placement as the owner's procedure sees it, in-process: the procedure may change the WINDOWPOS
// of WM_WINDOWPOSCHANGING there, while the desktop service tells another program's window of a
// placement after the fact. Placement read by another program runs on both desktops
// (tests/platform/desktop_contract).

#include "Spy.h"

#include "platform/desktop/TestDesktop.h"

#include <gtest/gtest.h>

using namespace qzn::desktop;
using qzn::desktop::test::Spy;

namespace {

// Only these messages count as placement; activation and other traffic are left out of the
// compared sequences.
constexpr Msg kPlacementMessages[] = {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE,
                                      WM_SIZE};

// Returns the recorded placement messages in arrival order.
std::vector<Msg> placementSequence(const Spy& spy) {
    std::vector<Msg> out;
    for (const auto& r : spy.got)
        if (std::find(std::begin(kPlacementMessages), std::end(kPlacementMessages), r.msg) !=
            std::end(kPlacementMessages))
            out.push_back(r.msg);
    return out;
}

// The cast sign-extends each 16-bit half, so a negative coordinate such as -32000 comes back
// negative.
int loWord(LParam l) {
    return static_cast<std::int16_t>(l & 0xFFFF);
}
int hiWord(LParam l) {
    return static_cast<std::int16_t>((l >> 16) & 0xFFFF);
}

class Placement : public ::testing::Test {
protected:
    void SetUp() override {
        im = td.addProcess("aliim.exe");
        frame = td.addWindow(im, "StandardFrame", "buyer - seller", 0, spy.proc);
        spy.got.clear();
    }

    TestDesktop td;
    Spy spy;
    Pid im = 0;
    // The frame is created as the owner's window in aliim.exe, with the spy as its procedure, so
    // every recorded message shows which process it ran as.
    Hwnd frame = 0; // 100,100 - 500,400 with a sizing border and caption
};

// A visibility change sends WM_SHOWWINDOW, WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED.
// Minimising, maximising or restoring a visible window sends WM_WINDOWPOSCHANGED, WM_MOVE and
// WM_SIZE with no CHANGING. Showing an already shown window, or an unknown command, sends nothing.
TEST_F(Placement, ShowWindowTellsTheProcedureWhatChanged) {
    struct Case {
        const char* name;
        std::vector<int> before;
        int command;
        std::vector<Msg> expected;
        WParam sizeKind;
    };
    const Case cases[] = {
        {"hide", {}, SW_HIDE, {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}, 0},
        {"show hidden", {SW_HIDE}, SW_SHOWNA, {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}, 0},
        {"minimise", {}, SW_MINIMIZE, {WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}, SIZE_MINIMIZED},
        {"maximise", {}, SW_MAXIMIZE, {WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}, SIZE_MAXIMIZED},
        {"restore", {SW_MINIMIZE}, SW_RESTORE, {WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}, SIZE_RESTORED},
        {"minimise hidden",
         {SW_HIDE},
         SW_SHOWMINNOACTIVE,
         {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE},
         SIZE_MINIMIZED},
        {"show shown", {}, SW_SHOW, {}, 0},
        {"unknown command", {}, 42, {}, 0},
    };
    for (const Case& c : cases) {
        // The fixture's frame is shared by all rows, so each row first returns it to its normal,
        // shown state.
        showWindow(frame, SW_SHOWNORMAL);
        for (int command : c.before)
            showWindow(frame, command);
        spy.got.clear();
        showWindow(frame, c.command); // from the test's process, run as the owner's
        EXPECT_EQ(placementSequence(spy), c.expected) << c.name;
        for (const auto& r : spy.got) {
            EXPECT_EQ(r.asProcess, im) << c.name;
        }
        if (const auto show = spy.only(WM_SHOWWINDOW); !show.empty()) {
            // WM_SHOWWINDOW's wParam is 0 for hiding and 1 for any show.
            EXPECT_EQ(show[0].wParam, c.command == SW_HIDE ? 0u : 1u) << c.name;
        }
        if (const auto size = spy.only(WM_SIZE); !size.empty()) {
            EXPECT_EQ(size[0].wParam, c.sizeKind) << c.name;
            Rect client;
            ASSERT_TRUE(getClientRect(frame, client));
            // WM_SIZE reports the new client size, which for a minimised frame is empty, 0 by 0.
            EXPECT_EQ(loWord(size[0].lParam), client.width()) << c.name;
            EXPECT_EQ(hiWord(size[0].lParam), client.height()) << c.name;
        }
    }
}

TEST_F(Placement, TheProcedureSeesWindowPosAndMayChangeIt) {
    // A window that keeps its width at 300 pixels, as a fixed-size form does.
    std::vector<WindowPos> changed;
    // The procedure overrides the width in WINDOWPOS during WM_WINDOWPOSCHANGING. A 640 by 480
    // move at 10,20 therefore ends at 310,500.
    const Hwnd fixed =
        td.addWindow(im, "Fixed", "", 0, makeWndProc([&](Hwnd h, Msg m, WParam w, LParam l) -> LResult {
                         if (m == WM_WINDOWPOSCHANGING)
                             reinterpret_cast<WindowPos*>(l)->cx = 300;
                         if (m == WM_WINDOWPOSCHANGED)
                             changed.push_back(*reinterpret_cast<const WindowPos*>(l));
                         return defWindowProc(h, m, w, l);
                     }));
    changed.clear();
    ASSERT_TRUE(moveWindow(fixed, 10, 20, 640, 480));
    Rect r;
    ASSERT_TRUE(getWindowRect(fixed, r));
    EXPECT_EQ(r, (Rect{10, 20, 310, 500}));
    // WM_WINDOWPOSCHANGED carries the adjusted width 300. Neither SWP_NOMOVE nor SWP_NOSIZE is
    // set, because both the position and the size changed.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].hwnd, fixed);
    EXPECT_EQ(changed[0].x, 10);
    EXPECT_EQ(changed[0].cx, 300);
    EXPECT_EQ(changed[0].flags & (SWP_NOMOVE | SWP_NOSIZE), 0u);

    // Client-area corner and size in WM_MOVE and WM_SIZE; nothing after a placement that changes nothing.
    spy.got.clear();
    moveWindow(frame, 30, 40, 200, 100);
    const auto move = spy.only(WM_MOVE);
    const auto size = spy.only(WM_SIZE);
    ASSERT_EQ(move.size(), 1u);
    ASSERT_EQ(size.size(), 1u);
    // With insets 4, 26, 4 and 4, the client corner is 34,66 and the client size is 192 by 70.
    EXPECT_EQ(loWord(move[0].lParam), 30 + 4);
    EXPECT_EQ(hiWord(move[0].lParam), 40 + 26);
    EXPECT_EQ(loWord(size[0].lParam), 200 - 8);
    EXPECT_EQ(hiWord(size[0].lParam), 100 - 30);
    spy.got.clear();
    // Repeating the same placement still offers WM_WINDOWPOSCHANGING to the procedure, but nothing
    // follows it.
    moveWindow(frame, 30, 40, 200, 100);
    EXPECT_EQ(placementSequence(spy), (std::vector<Msg>{WM_WINDOWPOSCHANGING}));

    // Top-most from another program: the z-order change is told, without a move or size.
    spy.got.clear();
    setWindowPos(frame, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(placementSequence(spy), (std::vector<Msg>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
}

// A procedure destroys its own window while the window is being placed. Both calls return false,
// and the window no longer exists afterwards.
TEST_F(Placement, AProcedureMayDestroyItsWindowWhileBeingPlaced) {
    const Hwnd doomed =
        td.addWindow(im, "Doomed", "", 0, makeWndProc([](Hwnd h, Msg m, WParam w, LParam l) -> LResult {
                         if (m == WM_SHOWWINDOW || m == WM_WINDOWPOSCHANGING)
                             destroyWindow(h);
                         return defWindowProc(h, m, w, l);
                     }),
                     WS_OVERLAPPEDWINDOW);
    // WM_SHOWWINDOW comes first when showing a hidden window, so this window is destroyed there.
    EXPECT_FALSE(showWindow(doomed, SW_SHOW));
    EXPECT_FALSE(isWindow(doomed));
    const Hwnd other =
        td.addWindow(im, "Doomed", "", 0, makeWndProc([](Hwnd h, Msg m, WParam w, LParam l) -> LResult {
                         if (m == WM_WINDOWPOSCHANGING)
                             destroyWindow(h);
                         return defWindowProc(h, m, w, l);
                     }));
    EXPECT_FALSE(moveWindow(other, 0, 0, 10, 10));
    EXPECT_FALSE(isWindow(other));
}

// Insets are listed as left, top, right and bottom. A sizing border is 4 pixels and a thin one is
// 3. A caption adds 22, or 16 on a tool window. A popup without a sizing border has no frame, and
// a child has none even with WS_CAPTION.
TEST_F(Placement, FramesByStyle) {
    struct Case {
        std::uint32_t style;
        std::uint32_t exStyle;
        FrameInsets frame;
    };
    const Case cases[] = {
        {WS_OVERLAPPEDWINDOW, 0, {4, 26, 4, 4}},
        {WS_CAPTION | WS_SYSMENU, 0, {3, 25, 3, 3}},
        {WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW, {3, 19, 3, 3}},
        {WS_CAPTION | WS_THICKFRAME, WS_EX_TOOLWINDOW, {4, 20, 4, 4}},
        {WS_POPUP, 0, {0, 0, 0, 0}},
        {WS_POPUP | WS_THICKFRAME, 0, {4, 4, 4, 4}},
        {WS_CHILD | WS_CAPTION, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frameOfStyle(c.style, c.exStyle), c.frame) << std::hex << c.style << " " << c.exStyle;
}

// A child's rect is given in its parent's client coordinates. pane at 10,20 inside the frame,
// whose client origin is 104,126, lands at 114,146. The frameless popup only shifts its child by
// 600,100.
TEST_F(Placement, ChildrenLieInTheClientAreaOfAFramedWindow) {
    LocalDesktop& d = td.desktop();
    const Hwnd pane = td.addWindow(im, "Internet Explorer_Server", "", frame, spy.proc, WS_CHILD | WS_VISIBLE,
                                   {10, 20, 110, 70});
    const Hwnd popup = td.addWindow(im, "Popup", "", 0, nullptr, WS_POPUP | WS_VISIBLE, {600, 100, 700, 200});
    const Hwnd inPopup = td.addWindow(im, "Child", "", popup, nullptr, WS_CHILD | WS_VISIBLE, {5, 5, 15, 15});
    Rect r;
    ASSERT_TRUE(getWindowRect(pane, r));
    EXPECT_EQ(r, (Rect{100 + 4 + 10, 100 + 26 + 20, 100 + 4 + 110, 100 + 26 + 70}));
    ASSERT_TRUE(getWindowRect(inPopup, r));
    EXPECT_EQ(r, (Rect{605, 105, 615, 115}));
    ASSERT_TRUE(getClientRect(frame, r));
    EXPECT_EQ(r, (Rect{0, 0, 400 - 8, 300 - 30}));
    EXPECT_EQ(d.clientToScreen(frame, {0, 0}), (Point{104, 126}));
    EXPECT_EQ(d.screenToClient(pane, {114, 146}), (Point{0, 0}));
    // An unknown handle gives no point.
    EXPECT_EQ(d.clientToScreen(0xDEAD, {0, 0}), std::nullopt);

    // The caption belongs to the frame; a click in the pane arrives in the pane's own coordinates.
    EXPECT_EQ(windowFromPoint({115, 110}), frame);
    EXPECT_EQ(windowFromPoint({115, 147}), pane);
    spy.got.clear();
    clickAt({117, 150});
    td.loop().doEvents();
    const auto down = spy.only(WM_LBUTTONDOWN);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(loWord(down[0].lParam), 3);
    EXPECT_EQ(hiWord(down[0].lParam), 4);

    // Minimised: no client area, and no frame around the icon.
    showWindow(frame, SW_MINIMIZE);
    ASSERT_TRUE(getClientRect(frame, r));
    EXPECT_EQ(r, Rect{});
}

} // namespace
