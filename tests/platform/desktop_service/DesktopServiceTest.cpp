// The desktop shared between programs through the service: sends carried across with their
// results, time-outs on programs that do not answer, programs sending to each other at once,
// deliveries in order, pane documents, a dying program's windows, and malformed input.

#include "ServicePeer.h"

#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"

#include "platform/desktop/DesktopModel.h"
#include "platform/desktop/Wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qzn::desktop {
namespace {

using testing::ServicePeer;
using namespace std::chrono_literals;

// Tests a desktop service that runs on its own thread, listening on a socket in a temporary
// folder, while ServicePeer objects join it as separately named programs. Each peer runs lambdas
// against a RemoteDesktop, either blocking through call or getting a future back through start. A
// window belongs to the peer that created it, so another peer's sends, posts, moves and walks must
// pass through the service to that owner and back. The fixture must have the service listening
// before its thread starts, and it drops every peer before stopping the service. Raw sockets built
// from wire frames check that malformed input closes only its own connection, and a last group
// checks what a finished service leaves in its folder. These WM_USER-based numbers are private
// messages that only the test window procedures understand.
constexpr Msg WM_ADD = WM_USER + 1;
constexpr Msg WM_RECORD = WM_USER + 2;
constexpr Msg WM_DOCUMENT = WM_USER + 3;
constexpr Msg WM_RELAY = WM_USER + 4;

using qzn::testing::eventually;

// Each test gets a fresh folder, socket address and serving thread. Peers are held through
// unique_ptr, so the references that peer hands out stay valid while m_peers grows, until TearDown
// clears it.
class DesktopServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.path.empty());
        m_address = m_folder.path + "/desktop.sock";
        m_service.setLog([](const std::string&) {});
        // listen returns an empty string on success, so a failure shows its error message through
        // this assertion, and the serving thread is never started.
        ASSERT_EQ(m_service.listen(m_address), "");
        m_thread = std::thread([this] { m_service.run(60000); });
    }
    void TearDown() override {
        // Peers are cleared before the service stops, so their connections close while the service
        // is still running; the join then waits for run to return.
        m_peers.clear();
        m_service.stop();
        m_thread.join();
    }

    ServicePeer& peer(const std::string& name) {
        m_peers.push_back(std::make_unique<ServicePeer>(m_address, name));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(m_peers.back()->connected());
        return *m_peers.back();
    }

    // A top-level window with a procedure; records what WM_RECORD brings.
    static Hwnd makeWindow(RemoteDesktop& d, const std::string& title, WndProcFn proc, bool visible = true) {
        WindowSpec spec;
        spec.className = "QznTestWindow";
        spec.title = title;
        // Rect is left, top, right, bottom (the move test checks a 300 by 200 move at 123,45 as
        // {123, 45, 423, 245}), so this window is 190 by 90.
        spec.rect = {10, 10, 200, 100};
        // The dying-program test passes false, so its watcher window is created hidden.
        spec.style = visible ? WS_VISIBLE : 0;
        spec.wndProc = makeWndProc(std::move(proc));
        return d.createWindow(spec);
    }

    TempFolder m_folder{TempFolder::Use::Plain, "qzn-service-test"};
    std::string m_address;
    DesktopService m_service;
    std::thread m_thread;
    std::vector<std::unique_ptr<ServicePeer>> m_peers;
};

TEST_F(DesktopServiceTest, SendCarriesResultTextBuffersAndDocumentsBetweenPrograms) {
    ServicePeer& owner = peer("aliim.exe");
    ServicePeer& reader = peer("kf.exe");
    const Hwnd target = owner.call([](RemoteDesktop& d) {
        return makeWindow(d, "聊天", [&d](Hwnd h, Msg m, WParam w, LParam l) -> LResult {
            if (m == WM_ADD)
                return static_cast<LResult>(w) + l;
            if (m == WM_DOCUMENT)
                return d.lresultFromDocument("<div id=\"msg\">你好</div>");
            return d.defWindowProc(h, m, w, l);
        });
    });
    ASSERT_NE(target, 0u);

    struct Seen {
        Hwnd found;
        LResult sum;
        bool textSet;
        std::string title;
        LResult copied;
        std::string cut;
        std::optional<std::string> document;
        std::optional<std::string> again;
    };
    const Seen seen = reader.call([](RemoteDesktop& d) {
        Seen s{};
        // The class is given in lower case but still finds a window created as "QznTestWindow", so
        // class names match regardless of case.
        s.found = d.findWindow(std::string("qzntestwindow"), std::string("聊天"));
        // The owner's procedure adds wParam to lParam: 40 + 2 = 42, carried back as the send's
        // result.
        s.sum = d.sendMessage(s.found, WM_ADD, 40, 2);
        s.textSet = d.setWindowText(s.found, "买家一 - 青禾宝小店");
        s.title = d.windowText(s.found);
        // Seven bytes of room: the cut keeps whole characters.
        char buffer[8] = {};
        // Each of these characters takes three bytes in UTF-8, so 买家 takes 6 bytes. The third
        // character would end at byte 9, past the 7 bytes available, so the copy stops at 6 bytes
        // and returns that count.
        s.copied = d.sendMessage(s.found, WM_GETTEXT, sizeof buffer, reinterpret_cast<LParam>(buffer));
        s.cut = buffer;
        // The owner turns its document into an LResult cookie, and the reader redeems the cookie
        // on its own side.
        const LResult cookie = d.sendMessage(s.found, WM_DOCUMENT, 0, 0);
        s.document = d.documentFromLresult(cookie);
        // A cookie redeems only once: the second lookup is expected to come back empty.
        s.again = d.documentFromLresult(cookie);
        return s;
    });
    EXPECT_EQ(seen.found, target);
    EXPECT_EQ(seen.sum, 42);
    EXPECT_TRUE(seen.textSet);
    EXPECT_EQ(seen.title, "买家一 - 青禾宝小店");
    EXPECT_EQ(seen.cut, "买家");
    EXPECT_EQ(seen.copied, 6);
    EXPECT_EQ(seen.document, "<div id=\"msg\">你好</div>");
    EXPECT_EQ(seen.again, std::nullopt);
}

TEST_F(DesktopServiceTest, PostedMessagesAndShellNoticesArriveInOrder) {
    ServicePeer& owner = peer("aliim.exe");
    ServicePeer& poster = peer("kf.exe");
    // The procedure runs on the owner's side while the test thread reads the log, so every access
    // takes the mutex. The lambda holds a copy of the shared_ptr, which keeps the log alive as
    // long as the procedure.
    auto log = std::make_shared<std::vector<std::pair<Msg, WParam>>>();
    std::mutex mutex;
    const Hwnd target = owner.call([&](RemoteDesktop& d) {
        // Shell notices arrive under this registered message id rather than a fixed constant. They
        // are logged with Msg 0, which keeps them apart from WM_RECORD entries and lets the
        // expected list use 0 for them.
        const Msg shell = d.registerWindowMessage("SHELLHOOK");
        const Hwnd h = makeWindow(d, "hook", [&, log, shell](Hwnd h, Msg m, WParam w, LParam l) -> LResult {
            if (m == WM_RECORD || m == shell) {
                std::lock_guard lock(mutex);
                log->push_back({m == shell ? 0 : m, w});
            }
            return d.defWindowProc(h, m, w, l);
        });
        // From here on, h is told of windows that other programs create and activate.
        d.registerShellHookWindow(h);
        return h;
    });
    poster.call([&](RemoteDesktop& d) {
        for (WParam i = 1; i <= 3; ++i)
            d.postMessage(target, WM_RECORD, i, 0);
        // A window shown for the first time is announced to the hook window, after the posts.
        makeWindow(d, "new", [&d](Hwnd h, Msg m, WParam w, LParam l) { return d.defWindowProc(h, m, w, l); });
        // This post comes after the new window was shown. The expected order puts it behind both
        // shell notices, so notices and posts reach the owner in one ordered stream.
        d.postMessage(target, WM_RECORD, 4, 0);
        return 0;
    });
    // Posts are delivered asynchronously, so the test polls until all six entries are in before
    // comparing.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return log->size() >= 6;
    }));
    std::lock_guard lock(mutex);
    const std::vector<std::pair<Msg, WParam>> expected = {{WM_RECORD, 1},
                                                          {WM_RECORD, 2},
                                                          {WM_RECORD, 3},
                                                          {0, HSHELL_WINDOWCREATED},
                                                          {0, HSHELL_WINDOWACTIVATED},
                                                          {WM_RECORD, 4}};
    EXPECT_EQ(*log, expected);
}

TEST_F(DesktopServiceTest, AMoveByAnotherProgramReachesTheOwnerWithItsPlacement) {
    ServicePeer& owner = peer("aliim.exe");
    ServicePeer& mover = peer("qznLock.exe");
    auto seen = std::make_shared<std::vector<WindowPos>>();
    std::mutex mutex;
    const Hwnd target = owner.call([&, seen](RemoteDesktop& d) {
        return makeWindow(d, "moved", [&, seen](Hwnd h, Msg m, WParam w, LParam l) -> LResult {
            if (m == WM_WINDOWPOSCHANGED) {
                std::lock_guard lock(mutex);
                // The WindowPos is copied out of l, so each entry outlives the procedure call that
                // received it.
                seen->push_back(*reinterpret_cast<const WindowPos*>(l));
            }
            return d.defWindowProc(h, m, w, l);
        });
    });
    const auto rect = mover.call([target](RemoteDesktop& d) {
        d.moveWindow(target, 123, 45, 300, 200);
        // The mover reads the rect straight after its own move and already sees 123 + 300 = 423
        // and 45 + 200 = 245, while the owner's notice arrives later.
        return d.windowRect(target);
    });
    EXPECT_EQ(rect, (Rect{123, 45, 423, 245}));
    // Earlier entries are not checked; the test waits until the last entry carries the new x.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return !seen->empty() && seen->back().x == 123;
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen->back().hwnd, target);
    EXPECT_EQ(seen->back().y, 45);
    EXPECT_EQ(seen->back().cx, 300);
    EXPECT_EQ(seen->back().cy, 200);
}

TEST_F(DesktopServiceTest, WalksOfAnotherProgramsWindowsGoDepthFirstSkipTheDestroyedAndStopEarly) {
    ServicePeer& owner = peer("aliim.exe");
    ServicePeer& walker = peer("kf.exe");
    struct Tree {
        Hwnd frame, tabs, pane1, box, pane2, other;
    };
    const Tree t = owner.call([](RemoteDesktop& d) {
        auto child = [&d](const char* cls, Hwnd parent) {
            WindowSpec spec;
            spec.className = cls;
            spec.parent = parent;
            spec.style = WS_VISIBLE;
            return d.createWindow(spec);
        };
        auto plain = [&d](Hwnd h, Msg m, WParam w, LParam l) { return d.defWindowProc(h, m, w, l); };
        Tree t{};
        // Tree: frame holds tabs, which holds pane1; frame also holds box, which holds pane2;
        // other is a second top-level window.
        t.frame = makeWindow(d, "buyer - seller", plain);
        t.tabs = child("SuperTabCtrl", t.frame);
        t.pane1 = child("Internet Explorer_Server", t.tabs);
        t.box = child("StandardWindow", t.frame);
        t.pane2 = child("Internet Explorer_Server", t.box);
        t.other = makeWindow(d, "other", plain);
        return t;
    });

    struct Seen {
        std::vector<Hwnd> all, untilSecondPane, afterDestroy, topLevel;
        bool stopped, noParent;
    };
    Seen seen = walker.call([&t](RemoteDesktop& d) {
        Seen s{};
        // The comma expression records the handle and then returns true, so the walk never stops
        // early.
        d.enumChildWindows(t.frame, [&](Hwnd h) { return s.all.push_back(h), true; });
        int panes = 0;
        // enumChildWindows returns false when the callback stops it. Depth-first order reaches
        // pane2 last, so the stop comes on the last window: every window is still seen, but the
        // stop is reported.
        s.stopped = !d.enumChildWindows(t.frame, [&](Hwnd h) {
            s.untilSecondPane.push_back(h);
            return !(d.className(h) == "Internet Explorer_Server" && ++panes == 2);
        });
        // A handle no window here was given; the walk is expected to report false.
        s.noParent = d.enumChildWindows(0xDEAD, [](Hwnd) { return true; });
        return s;
    });
    // The owner destroys its windows while it walks them (another program's destroy is carried
    // to the owner and happens later).
    owner.call([&t, &seen](RemoteDesktop& d) {
        // Destroying box while the walk is at tabs removes box and its child pane2 from the rest
        // of the walk, so only tabs and pane1 are seen.
        d.enumChildWindows(t.frame, [&](Hwnd h) {
            seen.afterDestroy.push_back(h);
            if (h == t.tabs)
                d.destroyWindow(t.box);
            return true;
        });
        // The frame is expected never to appear, so it comes after other in this walk and is
        // skipped once other's visit destroys it.
        d.enumWindows([&](Hwnd h) {
            seen.topLevel.push_back(h);
            if (h == t.other)
                d.destroyWindow(t.frame);
            return true;
        });
        return 0;
    });
    EXPECT_EQ(seen.all, (std::vector<Hwnd>{t.tabs, t.pane1, t.box, t.pane2}));
    EXPECT_TRUE(seen.stopped);
    EXPECT_EQ(seen.untilSecondPane, seen.all);
    EXPECT_EQ(seen.afterDestroy, (std::vector<Hwnd>{t.tabs, t.pane1}));
    EXPECT_NE(std::find(seen.topLevel.begin(), seen.topLevel.end(), t.other), seen.topLevel.end());
    EXPECT_EQ(std::find(seen.topLevel.begin(), seen.topLevel.end(), t.frame), seen.topLevel.end());
    EXPECT_FALSE(seen.noParent);
}

TEST_F(DesktopServiceTest, ClientAreaLeavesOutTheFrameOfTheWindowsStyle) {
    ServicePeer& owner = peer("aliim.exe");
    ServicePeer& reader = peer("kf.exe");
    const auto [framed, child] = owner.call([](RemoteDesktop& d) {
        WindowSpec spec;
        spec.className = "QznTestWindow";
        spec.rect = {10, 10, 310, 210};
        spec.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        const Hwnd top = d.createWindow(spec);
        spec.parent = top;
        spec.rect = {0, 0, 50, 40};
        // A child keeps its full rect as its client area even with WS_CAPTION, as the second
        // expectation shows.
        spec.style = WS_CHILD | WS_CAPTION | WS_VISIBLE;
        return std::pair{top, d.createWindow(spec)};
    });
    // The caption makes the top inset larger than the bottom one. The client size is the 300 by
    // 200 window minus the insets on each side.
    const FrameInsets f = frameOfStyle(WS_OVERLAPPEDWINDOW, 0);
    ASSERT_GT(f.top, f.bottom);
    const Rect client{0, 0, 300 - f.left - f.right, 200 - f.top - f.bottom};
    const auto seen = reader.call([framed, child](RemoteDesktop& d) {
        std::vector<std::optional<Rect>> out{d.clientRect(framed), d.clientRect(child)};
        // After minimising, the client rect is expected to be empty, while the null handle gives
        // no rect at all.
        d.showWindow(framed, SW_MINIMIZE);
        out.push_back(d.clientRect(framed));
        out.push_back(d.clientRect(0));
        return out;
    });
    EXPECT_EQ(seen[0], client);
    EXPECT_EQ(seen[1], (Rect{0, 0, 50, 40})); // a child has no frame
    EXPECT_EQ(seen[2], Rect{});               // minimised
    EXPECT_EQ(seen[3], std::nullopt);
}

TEST_F(DesktopServiceTest, ALayeredWindowsOpacityIsSeenByAnotherProgram) {
    ServicePeer& owner = peer("qznLock.exe");
    ServicePeer& reader = peer("kf.exe");
    const auto [window, set] = owner.call([](RemoteDesktop& d) {
        const Hwnd h = makeWindow(d, "Form2", [](Hwnd, Msg, WParam, LParam) { return LResult{0}; });
        // Not layered yet: refused.
        const bool early = d.setLayeredWindowAttributes(h, 0, 222, LWA_ALPHA);
        d.setWindowLong(h, GWL_EXSTYLE, d.windowExStyle(h) | WS_EX_LAYERED);
        return std::pair{h, std::pair{early, d.setLayeredWindowAttributes(h, 0, 222, LWA_ALPHA)}};
    });
    EXPECT_FALSE(set.first);
    EXPECT_TRUE(set.second);
    const auto seen = reader.call([window](RemoteDesktop& d) {
        std::vector<std::optional<std::uint8_t>> out{d.layeredAlpha(window), d.layeredAlpha(0)};
        // The reader changes the extended style of a window owned by another program; once the
        // layered bit is cleared, no opacity is reported.
        d.setWindowLong(window, GWL_EXSTYLE, d.windowExStyle(window) & ~WS_EX_LAYERED);
        out.push_back(d.layeredAlpha(window));
        return out;
    });
    EXPECT_EQ(seen[0], std::optional<std::uint8_t>(222));
    EXPECT_EQ(seen[1], std::nullopt);
    EXPECT_EQ(seen[2], std::nullopt); // no longer layered
}

TEST_F(DesktopServiceTest, SendWithTimeoutToAProgramThatDoesNotAnswer) {
    ServicePeer& stuck = peer("aliim.exe");
    ServicePeer& caller = peer("kf.exe");
    const Hwnd target = stuck.call([](RemoteDesktop& d) {
        return makeWindow(d, "stuck", [](Hwnd, Msg, WParam, LParam) -> LResult { return 7; });
    });
    // While paused, the owner answers nothing, so any send to its window waits.
    stuck.pause();
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = caller.call([target](RemoteDesktop& d) {
        LResult result = -1;
        // On time-out the call returns 0 and writes 0 into result, replacing the -1. The
        // elapsed-time checks require at least the 200 ms time-out and well under 5 s.
        const LResult ok = d.sendMessageTimeout(target, WM_ADD, 0, 0, SMTO_NORMAL, 200, &result);
        return std::make_pair(ok, result);
    });
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(outcome.first, 0);
    EXPECT_EQ(outcome.second, 0);
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 5s);

    // Once it answers again, its late answer is dropped and the next send is answered.
    stuck.resume();
    const auto next = caller.call([target](RemoteDesktop& d) {
        LResult result = -1;
        // After resume, the first send's late answer must not be taken for this one; this send
        // gets its own answer, 7.
        d.sendMessageTimeout(target, WM_ADD, 0, 0, SMTO_NORMAL, 5000, &result);
        return std::make_pair(d.isWindow(target), result);
    });
    EXPECT_TRUE(next.first);
    EXPECT_EQ(next.second, 7);
}

TEST_F(DesktopServiceTest, AProgramThatReadsNothingHoldsUpNobodyElse) {
    ServicePeer& stuck = peer("aliim.exe");
    ServicePeer& poster = peer("kf.exe");
    ServicePeer& other = peer("qzn.exe");
    const Hwnd target = stuck.call([](RemoteDesktop& d) {
        return makeWindow(d, "stuck",
                          [&d](Hwnd h, Msg m, WParam w, LParam l) { return d.defWindowProc(h, m, w, l); });
    });
    const Hwnd otherWindow = other.call([](RemoteDesktop& d) {
        return makeWindow(d, "other",
                          [](Hwnd, Msg m, WParam w, LParam) -> LResult { return m == WM_ADD ? w : 0; });
    });
    // The owner stays paused for the rest of the test, so none of the posts below are read.
    stuck.pause();
    // Far more than a socket holds: the service keeps it queued instead of waiting to write.
    auto flood = poster.start([target](RemoteDesktop& d) {
        int posted = 0;
        // Every one of the 20000 posts must be accepted, and the flood must end within 30 s.
        for (int i = 0; i < 20000; ++i)
            posted += d.postMessage(target, WM_RECORD, static_cast<WParam>(i), 0) ? 1 : 0;
        return posted;
    });
    ASSERT_EQ(flood.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(flood.get(), 20000);
    // A third program must still answer while the paused owner's queue is full: its procedure
    // returns wParam, here 9.
    const LResult answer =
        poster.call([otherWindow](RemoteDesktop& d) { return d.sendMessage(otherWindow, WM_ADD, 9, 0); });
    EXPECT_EQ(answer, 9);
}

TEST_F(DesktopServiceTest, TwoProgramsSendingToEachOtherAtOnceBothGetAnswers) {
    ServicePeer& a = peer("a.exe");
    ServicePeer& b = peer("b.exe");
    // Builds each program's window procedure around that program's own RemoteDesktop, so a relay
    // sends from the program being asked.
    auto handler = [](RemoteDesktop& d) {
        return [&d](Hwnd h, Msg m, WParam w, LParam l) -> LResult {
            if (m == WM_ADD)
                return static_cast<LResult>(w) * 10;
            // Asks the other program while it is itself being asked.
            if (m == WM_RELAY)
                return d.sendMessage(static_cast<Hwnd>(w), WM_ADD, 5, 0) + 1;
            return d.defWindowProc(h, m, w, l);
        };
    };
    const Hwnd aWin = a.call([&](RemoteDesktop& d) { return makeWindow(d, "a", handler(d)); });
    const Hwnd bWin = b.call([&](RemoteDesktop& d) { return makeWindow(d, "b", handler(d)); });
    for (int round = 0; round < 20; ++round) {
        // Captured by value, so each future keeps its own copy of round. Running 20 rounds repeats
        // the crossing sends to catch ordering races.
        auto fromA = a.start([=](RemoteDesktop& d) { return d.sendMessage(bWin, WM_RELAY, aWin, 0); });
        auto fromB = b.start([=](RemoteDesktop& d) { return d.sendMessage(aWin, WM_ADD, round, 0); });
        ASSERT_EQ(fromA.wait_for(10s), std::future_status::ready) << "round " << round;
        ASSERT_EQ(fromB.wait_for(10s), std::future_status::ready) << "round " << round;
        EXPECT_EQ(fromA.get(), 51);
        EXPECT_EQ(fromB.get(), round * 10);
    }
}

TEST_F(DesktopServiceTest, ADyingProgramsWindowsAreDestroyedWithNotices) {
    ServicePeer& watcher = peer("kf.exe");
    ServicePeer& dying = peer("aliim.exe");
    auto notices = std::make_shared<std::vector<std::pair<WParam, Hwnd>>>();
    std::mutex mutex;
    const Hwnd hookWindow = watcher.call([&](RemoteDesktop& d) {
        const Msg shell = d.registerWindowMessage("SHELLHOOK");
        const Hwnd h = makeWindow(
            d, "watcher",
            [&, notices, shell](Hwnd h, Msg m, WParam w, LParam l) -> LResult {
                // Only created and destroyed notices are kept; lParam carries the window the
                // notice is about.
                if (m == shell && (w == HSHELL_WINDOWCREATED || w == HSHELL_WINDOWDESTROYED)) {
                    std::lock_guard lock(mutex);
                    notices->push_back({w, static_cast<Hwnd>(l)});
                }
                return d.defWindowProc(h, m, w, l);
            },
            false);
        d.registerShellHookWindow(h);
        return h;
    });
    ASSERT_NE(hookWindow, 0u);
    const auto windows = dying.call([](RemoteDesktop& d) {
        auto def = [&d](Hwnd h, Msg m, WParam w, LParam l) { return d.defWindowProc(h, m, w, l); };
        const Hwnd top = makeWindow(d, "买家一 - 青禾宝小店", def);
        WindowSpec child;
        child.className = "RichEdit20W";
        child.parent = top;
        child.style = WS_VISIBLE;
        const Hwnd input = d.createWindow(child);
        return std::make_pair(top, input);
    });
    // It stops answering with a send of the watcher under way, then its connection closes.
    dying.pause();
    auto pendingSend = watcher.start(
        [top = windows.first](RemoteDesktop& d) { return d.sendMessage(top, WM_GETTEXTLENGTH, 0, 0); });
    // Waits until the service counts both connections before the dying one is killed.
    ASSERT_TRUE(eventually([&] { return m_service.connectionCount() == 2; }));
    dying.kill();

    // The watcher's send to the dead program must finish, and it is expected to return 0.
    ASSERT_EQ(pendingSend.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(pendingSend.get(), 0);
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return notices->size() >= 2;
    }));
    {
        std::lock_guard lock(mutex);
        // Only the top-level window is announced, once created and once destroyed; the RichEdit20W
        // child gets no notice of its own.
        const std::vector<std::pair<WParam, Hwnd>> expected = {{HSHELL_WINDOWCREATED, windows.first},
                                                               {HSHELL_WINDOWDESTROYED, windows.first}};
        EXPECT_EQ(*notices, expected);
    }
    const auto after = watcher.call([&](RemoteDesktop& d) {
        // After the death, neither window exists, a title search with any class finds nothing, and
        // no process named aliim.exe is listed.
        const auto processes = d.processes();
        return std::make_tuple(d.isWindow(windows.first), d.isWindow(windows.second),
                               d.findWindow(std::nullopt, std::string("买家一 - 青禾宝小店")),
                               std::count_if(processes.begin(), processes.end(),
                                             [](const ProcessInfo& p) { return p.exeName == "aliim.exe"; }));
    });
    EXPECT_FALSE(std::get<0>(after));
    EXPECT_FALSE(std::get<1>(after));
    EXPECT_EQ(std::get<2>(after), 0u);
    EXPECT_EQ(std::get<3>(after), 0);
}

// Connects a raw socket and says hello, as a program would.
int rawClient(const std::string& address, bool hello) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr is zeroed and at most size - 1 bytes are copied, so sun_path always ends in a
    // terminating zero.
    std::strncpy(addr.sun_path, address.c_str(), sizeof addr.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Returns -1 when the connection fails, after closing the socket.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    if (hello) {
        wire::Writer w;
        // The Hello payload is the protocol version followed by the program name, framed with id
        // 0.
        w.u32(wire::kProtocolVersion).str("raw.exe");
        wire::writeAll(fd, wire::frame(wire::FrameType::Hello, 0, w.bytes()));
    }
    return fd;
}

// True when the service has closed the socket (reads drain to end of stream).
bool closedByPeer(int fd) {
    return eventually([fd] {
        char buffer[4096];
        // A non-blocking read that drains whatever the service has sent. 0 means end of stream,
        // and an error other than EAGAIN means the connection is gone. EAGAIN means the socket is
        // still open, so eventually polls again.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN);
    });
}

TEST_F(DesktopServiceTest, MalformedInputClosesOnlyThatConnection) {
    ServicePeer& good = peer("kf.exe");
    const Hwnd window = good.call([](RemoteDesktop& d) {
        return makeWindow(d, "still here",
                          [&d](Hwnd h, Msg m, WParam w, LParam l) { return d.defWindowProc(h, m, w, l); });
    });
    std::vector<std::string> lines;
    struct Case {
        const char* name;
        bool hello;
        std::string bytes;
    };
    wire::Writer huge;
    // Sent straight after hello, these four bytes are read where a frame length is expected, and
    // the value is far past the bound.
    huge.u32(0xFFFFFFF0u);
    wire::Writer truncated;
    // A Send request whose arguments end early.
    truncated.u16(static_cast<std::uint16_t>(wire::Op::Send)).u32(0).u32(window);
    wire::Writer unknownOp;
    unknownOp.u16(0x7777).u32(0);
    wire::Writer longString;
    // RegisterMessage whose string length field claims far more bytes than the frame holds.
    longString.u16(static_cast<std::uint16_t>(wire::Op::RegisterMessage)).u32(0).u32(0x7FFFFFFF);
    wire::Writer response;
    const std::vector<Case> cases = {
        {"length beyond the bound", true, huge.bytes() + "xxxx"},
        {"unknown frame type", true, wire::frame(static_cast<wire::FrameType>(99), 1, "")},
        {"request with cut arguments", true, wire::frame(wire::FrameType::Request, 1, truncated.bytes())},
        {"unknown request", true, wire::frame(wire::FrameType::Request, 1, unknownOp.bytes())},
        {"string longer than the frame", true, wire::frame(wire::FrameType::Request, 1, longString.bytes())},
        {"a frame meant for programs", true, wire::frame(wire::FrameType::Response, 1, response.bytes())},
        {"a request before hello", false, wire::frame(wire::FrameType::Request, 1, unknownOp.bytes())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = rawClient(m_address, c.hello);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(wire::writeAll(fd, c.bytes));
        // Each bad connection must be closed, and the good peer must still be served afterwards.
        EXPECT_TRUE(closedByPeer(fd));
        ::close(fd);
        const bool stillServed =
            good.call([window](RemoteDesktop& d) { return d.windowText(window) == "still here"; });
        EXPECT_TRUE(stillServed);
    }
    const auto log = m_service.logLines();
    // The log callback discards lines, yet the service keeps its own lines: exactly one per case,
    // each naming malformed input.
    ASSERT_EQ(log.size(), cases.size());
    for (const std::string& line : log)
        EXPECT_NE(line.find("malformed input"), std::string::npos) << line;
}

TEST(DesktopServiceEnd, AServiceLeavesNothingBehindAndNoProgramJoinsASocketOthersCanReach) {
    TempFolder temp(TempFolder::Use::Plain, "qzn-service-end");
    ASSERT_FALSE(temp.path.empty());
    // The folder the service made goes with it; a folder it was given stays, empty.
    ASSERT_EQ(::mkdir(temp.file("given").c_str(), 0700), 0);
    for (const std::string& folder : {temp.file("made"), temp.file("given")}) {
        SCOPED_TRACE(folder);
        const std::string address = folder + "/desktop.sock";
        {
            DesktopService service;
            service.setLog([](const std::string&) {});
            ASSERT_EQ(service.listen(address), "");
            std::thread serving([&] { service.run(60000); });
            std::string error;
            auto program = RemoteDesktop::connect(address, "kf.exe", &error);
            EXPECT_TRUE(program) << error;
            program.reset(); // the last program goes: the service ends
            serving.join();
        }
        // After the service ends, made is gone and given remains. Neither the socket nor its .lock
        // file is left behind.
        EXPECT_EQ(std::filesystem::exists(folder), folder == temp.file("given"));
        EXPECT_FALSE(std::filesystem::exists(address + ".lock"));
        EXPECT_FALSE(std::filesystem::exists(address));
    }

    // A socket planted in a folder that others can reach is not joined.
    const std::string open = temp.file("open");
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    const std::string planted = open + "/desktop.sock";
    {
        DesktopService service;
        service.setLog([](const std::string&) {});
        ASSERT_EQ(service.listen(planted), "");
        // The folder is opened to others after listen, so the service runs, but a program must
        // refuse to join it.
        ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
        std::thread serving([&] { service.run(2000); });
        std::string error;
        EXPECT_FALSE(RemoteDesktop::connect(planted, "kf.exe", &error));
        // The refusal names the folder and its mode, and the service never counts a connection.
        EXPECT_NE(error.find(open + " can be reached by other users (mode 755"), std::string::npos) << error;
        EXPECT_EQ(service.connectionCount(), 0u);
        // No program ever joined, so the service is stopped explicitly before its thread is
        // joined.
        service.stop();
        serving.join();
    }
}

} // namespace
} // namespace qzn::desktop
