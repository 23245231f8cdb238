// The clipboard, the keyboard with its low-level hooks and the mouse, on both desktops: the
// clipboard held by one program at a time, keys reaching the focus, hooks of other programs
// running first and swallowing keys, clicks on the window under the cursor.

#include "Backends.h"

#include <gtest/gtest.h>

namespace qzn::desktop::contract {
namespace {

// Each DesktopContract test runs once per backend, named Local or Remote by BackendNames.
TYPED_TEST_SUITE(DesktopContract, Backends, BackendNames);

// An Alt press passes scan code 0; every release and every other press passes the scan code mapped
// from vk.
void press(Desktop& d, std::uint32_t vk, bool up) {
    d.keybdEvent(vk, up || vk != VK_MENU ? d.mapVirtualKey(vk, MAPVK_VK_TO_VSC) : 0, up ? KEYEVENTF_KEYUP : 0,
                 0);
}

void chord(Desktop& d, std::uint32_t modifier, std::uint32_t key) {
    press(d, modifier, false);
    press(d, key, false);
    press(d, key, true);
    press(d, modifier, true);
}

TYPED_TEST(DesktopContract, TheClipboardHasOneHolderAtATime) {
    auto& desk = this->desktop;
    const Program robot = desk.program("kf.exe");
    const Program other = desk.program("clipboardholder.exe");
    // as returns the lambda's value, so the window made as robot can be used by later calls made
    // as other.
    const Hwnd w = desk.as(robot, [](Desktop& d) {
        const Hwnd w = makeWindow(d, "W", "");
        EXPECT_TRUE(d.openClipboard(w));
        EXPECT_TRUE(d.openClipboard(w)) << "opening again in the same program is allowed";
        EXPECT_TRUE(d.emptyClipboard());
        EXPECT_TRUE(d.setClipboardText("亲，在的"));
        EXPECT_EQ(d.getClipboardText(), "亲，在的");
        EXPECT_EQ(d.clipboardOwner(), w);
        return w;
    });
    desk.as(other, [&](Desktop& d) {
        // clipboardHolder reports the pid of the program that has the clipboard open, here robot.
        EXPECT_EQ(d.clipboardHolder(), desk.pid(robot));
        EXPECT_FALSE(d.openClipboard(0)) << "another program holds it";
        EXPECT_FALSE(d.emptyClipboard());
        EXPECT_FALSE(d.setClipboardText("x"));
    });
    desk.as(robot, [](Desktop& d) {
        // A second close fails because the clipboard is no longer open; the text stays available,
        // but reading or writing it needs the clipboard open.
        EXPECT_TRUE(d.closeClipboard());
        EXPECT_FALSE(d.closeClipboard());
        EXPECT_FALSE(d.setClipboardText("x")) << "writing needs the clipboard open";
        EXPECT_EQ(d.getClipboardText(), std::nullopt) << "reading too";
        EXPECT_TRUE(d.isClipboardTextAvailable());
        EXPECT_EQ(d.clipboardHolder(), 0u);
    });
    desk.as(other, [&](Desktop& d) {
        // An ASSERT failure here only returns from this lambda.
        ASSERT_TRUE(d.openClipboard(0));
        EXPECT_EQ(d.getClipboardText(), "亲，在的") << "the text of the other program";
        // Opening without emptying keeps the owner window of robot.
        EXPECT_EQ(d.clipboardOwner(), w);
    });
    // While other holds the clipboard open, robot cannot open it.
    desk.as(robot, [](Desktop& d) { EXPECT_FALSE(d.openClipboard(0)); });
    desk.as(other, [](Desktop& d) {
        // Emptying as other with window 0 clears the owner to 0 and removes the text, so after
        // closing, no text is available.
        d.emptyClipboard();
        EXPECT_EQ(d.clipboardOwner(), 0u);
        EXPECT_EQ(d.getClipboardText(), std::nullopt);
        d.closeClipboard();
        EXPECT_FALSE(d.isClipboardTextAvailable());
    });
}

// The chat window of the IM client with its input box focused; the robot presses the keys.
template <typename Backend> class Keyboard : public DesktopContract<Backend> {
protected:
    // The IM program makes the chat frame and the focused input box with spies; settling and then
    // clearing the spies keeps the messages from creating the windows out of the checks.
    void SetUp() override {
        auto& desk = this->desktop;
        im = desk.program("aliim.exe");
        robot = desk.program("kf.exe");
        desk.as(im, [this](Desktop& d) {
            chat = makeWindow(d, "StandardFrame", "chat", 0, frameSpy.procFor(d));
            input = makeWindow(d, "RichEditComponent", "", chat, inputSpy.procFor(d));
            d.setFocus(input);
        });
        desk.settle();
        inputSpy.clear();
        frameSpy.clear();
    }
    // (message, key) pairs the input box got since the last call.
    std::vector<std::pair<Msg, WParam>> keysGot() {
        // Settles first so the keys pressed as robot have reached the input box's spy.
        this->desktop.settle();
        std::vector<std::pair<Msg, WParam>> out;
        for (const auto& r : inputSpy.got())
            if (r.msg >= WM_KEYDOWN && r.msg <= WM_SYSKEYUP)
                out.emplace_back(r.msg, r.wParam);
        inputSpy.clear();
        return out;
    }

    Spy& frameSpy = this->newSpy();

    Spy& inputSpy = this->newSpy();
    Program im = 0, robot = 0;
    Hwnd chat = 0, input = 0;
};
TYPED_TEST_SUITE(Keyboard, Backends, BackendNames);

// Ctrl+V gives four plain key messages; Alt+S gives four system-key messages, including those for
// Alt itself.
TYPED_TEST(Keyboard, CtrlVAndAltSReachTheFocusedWindowInOrderWithAltAsSysKeys) {
    using K = std::vector<std::pair<Msg, WParam>>;
    auto& desk = this->desktop;
    desk.as(this->robot, [](Desktop& d) { chord(d, VK_CONTROL, 'V'); });
    EXPECT_EQ(this->keysGot(),
              (K{{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'V'}, {WM_KEYUP, 'V'}, {WM_KEYUP, VK_CONTROL}}));
    desk.as(this->robot, [](Desktop& d) { chord(d, VK_MENU, 'S'); });
    EXPECT_EQ(
        this->keysGot(),
        (K{{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'S'}, {WM_SYSKEYUP, 'S'}, {WM_SYSKEYUP, VK_MENU}}));
    desk.as(this->robot, [](Desktop& d) {
        press(d, VK_CONTROL, false);
        chord(d, VK_MENU, 'S');
        press(d, VK_CONTROL, true);
    });
    const K withCtrl = this->keysGot();
    // The order of the messages is Ctrl down, Alt down, then S down, so S is the third.
    ASSERT_GE(withCtrl.size(), 3u);
    EXPECT_EQ(withCtrl[2], (std::pair<Msg, WParam>{WM_KEYDOWN, 'S'})) << "Ctrl+Alt is no system key";
    // Keys go to the focused input box, never to its parent frame.
    EXPECT_TRUE(this->frameSpy.only(WM_KEYDOWN).empty());

    desk.as(this->robot, [](Desktop& d) {
        // Clearing the focus as robot leaves the input box without keys, and the frame gets the A
        // press as exactly one WM_SYSKEYDOWN.
        d.setFocus(0);
        press(d, 'A', false);
        press(d, 'A', true);
    });
    EXPECT_TRUE(this->keysGot().empty());
    EXPECT_EQ(this->frameSpy.only(WM_SYSKEYDOWN).size(), 1u)
        << "without a focus, keys go to the active window as sys keys";
}

TYPED_TEST(Keyboard, KeyMessagesCarryScanCodeAndTransitionAndTheKeyStateFollows) {
    auto& desk = this->desktop;
    desk.as(this->robot, [](Desktop& d) {
        EXPECT_EQ(d.mapVirtualKey('S', MAPVK_VK_TO_VSC), 0x1Fu);
        EXPECT_EQ(d.mapVirtualKey(VK_CONTROL, MAPVK_VK_TO_VSC), 0x1Du);
        EXPECT_EQ(d.mapVirtualKey(0x2F, MAPVK_VSC_TO_VK), static_cast<std::uint32_t>('V'));
        press(d, 'V', false);
        press(d, 'V', false); // auto-repeat: the key was already down
        press(d, 'V', true);
        EXPECT_EQ(d.getAsyncKeyState(VK_CONTROL), 0);
        // Pressing the left Ctrl sets both the left and the generic Ctrl state, and pressing the
        // generic Shift sets VK_LSHIFT.
        press(d, VK_LCONTROL, false);
        EXPECT_TRUE(d.getAsyncKeyState(VK_CONTROL) & 0x8000);
        EXPECT_TRUE(d.getAsyncKeyState(VK_LCONTROL) & 0x8000);
        press(d, VK_LCONTROL, true);
        EXPECT_EQ(d.getAsyncKeyState(VK_CONTROL), 0);
        press(d, VK_SHIFT, false);
        EXPECT_TRUE(d.getAsyncKeyState(VK_LSHIFT) & 0x8000);
        press(d, VK_SHIFT, true);
        EXPECT_EQ(d.getAsyncKeyState(VK_SHIFT), 0);
    });
    desk.settle();
    std::vector<LParam> lps;
    for (const auto& r : this->inputSpy.got())
        if ((r.msg == WM_KEYDOWN || r.msg == WM_KEYUP) && r.wParam == 'V')
            lps.push_back(r.lParam);
    ASSERT_EQ(lps.size(), 3u);
    // In the lParam, the low bits hold repeat count 1 and bits 16 and up hold scan code 0x2F; the
    // repeat adds bit 30 (the key was down) and the release adds bits 30 and 31.
    EXPECT_EQ(lps[0], 1 | (0x2F << 16));
    EXPECT_EQ(lps[1], 1 | (0x2F << 16) | (1LL << 30));
    EXPECT_EQ(lps[2], 1 | (0x2F << 16) | (1LL << 30) | (1LL << 31));
}

// Keeps what the desktop says became of each key the program pressed.
class KeyRecorder final : public DesktopObserver {
public:
    // Records each key event exactly as the desktop reports it, swallowed or not.
    void onKey(const KeyEvent& e) override { keys.push_back(e); }
    std::vector<KeyEvent> keys;
};

TYPED_TEST(Keyboard, LowLevelHooksOfOtherProgramsRunNewestFirstAndCanSwallow) {
    auto& desk = this->desktop;
    const Program lock = desk.program("qznLock.exe");
    const Pid lockPid = desk.pid(lock);
    std::mutex mutex;
    std::vector<std::string> calls;
    // In the remote backend, the hooks run on the threads of their programs, so calls is guarded
    // by mutex.
    auto note = [&](const std::string& call) {
        std::lock_guard guard(mutex);
        calls.push_back(call);
    };
    auto takeCalls = [&] {
        std::lock_guard guard(mutex);
        // Returns the calls noted so far and leaves the list empty.
        return std::exchange(calls, {});
    };
    const HookHandle older = desk.as(this->robot, [&](Desktop& d) {
        // The older hook is installed first, by robot, and always passes the key on.
        return d.setWindowsHookEx(WH_KEYBOARD_LL, [&note, &d](int code, WParam wp, LParam lp) {
            note("older");
            return d.callNextHookEx(0, code, wp, lp);
        });
    });
    // The handle sits in a shared_ptr because the hook needs it to call the next hook, yet it is
    // only known after setWindowsHookEx returns.
    auto lockHook = std::make_shared<HookHandle>(0);
    desk.as(lock, [&, lockHook](Desktop& d) {
        *lockHook = d.setWindowsHookEx(
            WH_KEYBOARD_LL, [&note, &d, lockPid, lockHook](int code, WParam wp, LParam lp) {
                const auto* k = reinterpret_cast<const KbdLlHookStruct*>(lp);
                // "!" is appended when the hook runs as a process other than lock; the expected
                // calls have none.
                note("lock:" + std::to_string(k->vkCode) + (d.currentProcessId() == lockPid ? "" : "!"));
                // Swallows both Windows keys by returning 1.
                if (code == HC_ACTION && (k->vkCode == VK_LWIN || k->vkCode == VK_RWIN))
                    return LResult{1};
                return d.callNextHookEx(*lockHook, code, wp, lp);
            });
        // Any hook type other than WH_KEYBOARD_LL is refused with handle 0.
        EXPECT_EQ(d.setWindowsHookEx(2, [](int, WParam, LParam) { return LResult{0}; }), 0u)
            << "only WH_KEYBOARD_LL";
    });
    ASSERT_NE(*lockHook, 0u);
    ASSERT_NE(older, 0u);

    KeyRecorder recorder;
    desk.as(this->robot, [&](Desktop& d) {
        d.setObserver(&recorder);
        press(d, VK_LWIN, false);
        press(d, VK_LWIN, true);
        press(d, 'A', false);
        d.setObserver(nullptr);
        EXPECT_EQ(d.getAsyncKeyState(VK_LWIN), 0) << "a swallowed key never went down";
    });
    // lock, the newest hook, runs first: it swallows both Windows key events (91), so older never
    // sees them, and passes 'A' (65) on to older.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"lock:91", "lock:91", "lock:65", "older"}));
    using K = std::vector<std::pair<Msg, WParam>>;
    // Of the three events, only the 'A' press reaches the input box.
    EXPECT_EQ(this->keysGot(), (K{{WM_KEYDOWN, 'A'}}));
    // The recorder also gets the two swallowed events.
    ASSERT_EQ(recorder.keys.size(), 3u);
    EXPECT_TRUE(recorder.keys[0].swallowed);
    EXPECT_TRUE(recorder.keys[1].swallowed);
    EXPECT_FALSE(recorder.keys[2].swallowed);
    EXPECT_EQ(recorder.keys[2].target, this->input);
    EXPECT_EQ(recorder.keys[2].message, static_cast<Msg>(WM_KEYDOWN));

    desk.as(lock, [&](Desktop& d) {
        EXPECT_TRUE(d.unhookWindowsHookEx(*lockHook));
        // The second unhook of the same handle fails.
        EXPECT_FALSE(d.unhookWindowsHookEx(*lockHook));
    });
    desk.as(this->robot, [](Desktop& d) { press(d, VK_LWIN, false); });
    // With lock's hook gone, the Windows key goes through older to the input box.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"older"}));
    EXPECT_EQ(this->keysGot(), (K{{WM_KEYDOWN, VK_LWIN}}));
    desk.as(this->robot, [&](Desktop& d) {
        press(d, VK_LWIN, true);
        EXPECT_TRUE(d.unhookWindowsHookEx(older));
    });
}

TYPED_TEST(DesktopContract, TheCursorIsConfinedAndAClickGoesToTheWindowUnderIt) {
    auto& desk = this->desktop;
    const Program app = desk.program("qzn.exe");
    const Program clicker = desk.program("kf.exe");
    Spy& buttonSpy = this->newSpy();
    struct Windows {
        Hwnd back, form, button;
    };
    const Windows w = desk.as(app, [&](Desktop& d) {
        Windows w{};
        // Windows made with WS_VISIBLE alone show no border here: form spans 100 to 400, so the
        // button at 10,20 covers 110 to 210 by 120 to 160 on the screen.
        w.back = makeWindow(d, "Back", "", 0, nullptr, WS_VISIBLE, {500, 0, 1000, 600});
        w.form = makeWindow(d, "Form", "", 0, nullptr, WS_VISIBLE, {100, 100, 400, 300});
        w.button = makeWindow(d, "Button", "", w.form, buttonSpy.procFor(d), WS_VISIBLE, {10, 20, 110, 60});
        d.setForegroundWindow(w.back);
        return w;
    });
    desk.as(clicker, [&](Desktop& d) {
        EXPECT_EQ(d.windowFromPoint({115, 125}), w.button);
        EXPECT_EQ(d.windowFromPoint({105, 105}), w.form);
        // No window lies under 50,50.
        EXPECT_EQ(d.windowFromPoint({50, 50}), 0u);
        EXPECT_EQ(d.windowFromPoint({600, 50}), w.back);
        d.setCursorPos(115, 125);
        // One call with both flags gives one button press and one release at the cursor.
        d.mouseEvent(MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP, 0, 0);
    });
    desk.settle();
    ASSERT_EQ(buttonSpy.only(WM_LBUTTONDOWN).size(), 1u);
    // The point 115,125 minus the button's corner 110,120 gives client point 5,5.
    EXPECT_EQ(buttonSpy.only(WM_LBUTTONDOWN)[0].lParam, (5 << 16) | 5) << "client coordinates";
    EXPECT_EQ(buttonSpy.only(WM_LBUTTONUP).size(), 1u);
    desk.as(clicker, [&](Desktop& d) {
        // The click activates form, the top-level window of the button, and focuses the button.
        EXPECT_EQ(d.foregroundWindow(), w.form);
        EXPECT_EQ(d.focusWindow(), w.button);

        d.setCursorPos(5000, -20);
        // The cursor is held within 0 to 1365 and 0 to 767, so 5000 becomes 1365 and -20 becomes
        // 0.
        EXPECT_EQ(d.cursorPos(), (Point{1365, 0})) << "kept on the screen";
        d.clipCursor(Rect{100, 100, 400, 300});
        EXPECT_EQ(d.cursorClip(), (Rect{100, 100, 400, 300}));
        // The right and bottom edges of the clip are excluded, so x 1365 becomes 399, and y 0 is
        // raised to 100.
        EXPECT_EQ(d.cursorPos(), (Point{399, 100})) << "confining moves the cursor in";
        d.setCursorPos(0, 0);
        EXPECT_EQ(d.cursorPos(), (Point{100, 100}));
        d.clipCursor(std::nullopt);
        EXPECT_EQ(d.cursorClip(), std::nullopt);
        // Once the clip is removed, the cursor can go to 0,0 again.
        d.setCursorPos(0, 0);
        EXPECT_EQ(d.cursorPos(), (Point{0, 0}));
    });
}

} // namespace
} // namespace qzn::desktop::contract
