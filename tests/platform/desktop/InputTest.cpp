/*
 * Tests the test desktop's clipboard, keyboard and mouse input. Keys are injected through
 * keybdEvent by the helpers press and chord; the desktop runs low-level keyboard hooks, updates
 * key state, and delivers key messages to the focused window, where a Spy records them once the
 * loop runs. The Keyboard fixture gives each test a chat frame in aliim.exe with a focused input
 * child, and clears spies and desktop records before the test starts. The clipboard test checks
 * that only one holder can open it at a time, and the mouse test checks hit-testing,
 * client-coordinate clicks and cursor clamping.
 */
#include "Spy.h"

#include "platform/desktop/TestDesktop.h"

#include <gtest/gtest.h>

using namespace qzn::desktop;
using qzn::desktop::test::Spy;

namespace {

// Injects one key event. The scan code comes from mapVirtualKey in every case except an Alt
// (VK_MENU) press, which is sent with scan code 0; an Alt release still carries its scan code. For
// example, press('V', false) sends scan code 0x2F, the value the lParam test expects.
void press(std::uint32_t vk, bool up) {
    keybdEvent(vk, up || vk != VK_MENU ? mapVirtualKey(vk, MAPVK_VK_TO_VSC) : 0, up ? KEYEVENTF_KEYUP : 0);
}

// The order is modifier down, key down, key up, modifier up, so the desktop sees the key while the
// modifier is held. td.chords records this as, for example, "Ctrl+V".
void chord(std::uint32_t modifier, std::uint32_t key) {
    press(modifier, false);
    press(key, false);
    press(key, true);
    press(modifier, true);
}

TEST(Clipboard, OneHolderAtATime) {
    TestDesktop td;
    const Hwnd w = td.addWindow(0, "W", "");
    ASSERT_TRUE(openClipboard(w));
    // The same window can open the clipboard again without first closing it.
    EXPECT_TRUE(openClipboard(w)) << "opening again in the same process is allowed";
    EXPECT_TRUE(emptyClipboard());
    EXPECT_TRUE(setClipboardText("亲，在的"));
    EXPECT_EQ(getClipboardText(), "亲，在的");
    // The window that opened and emptied the clipboard becomes its owner.
    EXPECT_EQ(td.desktop().clipboardOwner(), w);
    EXPECT_TRUE(closeClipboard());
    // A second close fails because the clipboard is no longer open.
    EXPECT_FALSE(closeClipboard());
    EXPECT_FALSE(setClipboardText("x")) << "writing needs the clipboard open";
    EXPECT_EQ(getClipboardText(), std::nullopt) << "reading too";
    // The text outlives closing, so its format is still reported as available.
    EXPECT_TRUE(isClipboardFormatAvailable(CF_UNICODETEXT));

    // holdClipboard stands for another holder. While it is held, opening fails, and emptyClipboard
    // fails too because this process has nothing open.
    td.holdClipboard(true);
    EXPECT_FALSE(openClipboard(w)) << "another program holds it";
    EXPECT_FALSE(emptyClipboard());
    td.holdClipboard(false);
    // Opening with no window (0) is accepted. Emptying then drops the text, so the format is gone
    // after closing.
    ASSERT_TRUE(openClipboard(0));
    EXPECT_EQ(getClipboardText(), "亲，在的");
    emptyClipboard();
    EXPECT_EQ(getClipboardText(), std::nullopt);
    closeClipboard();
    EXPECT_FALSE(isClipboardFormatAvailable(CF_UNICODETEXT));
}

class Keyboard : public ::testing::Test {
protected:
    // The input child is focused first, and then all records are cleared. That way tests see only
    // their own keys and not the focus and creation traffic.
    void SetUp() override {
        im = td.addProcess("aliim.exe");
        chat = td.addWindow(im, "StandardFrame", "chat", 0, frameSpy.proc);
        input = td.addWindow(im, "RichEditComponent", "", chat, inputSpy.proc);
        setFocus(input);
        td.loop().doEvents();
        inputSpy.got.clear();
        frameSpy.got.clear();
        td.clearRecords();
    }
    // (message, key) pairs the input box got.
    std::vector<std::pair<Msg, WParam>> keysGot() {
        td.loop().doEvents();
        std::vector<std::pair<Msg, WParam>> out;
        // The range runs from WM_KEYDOWN to WM_SYSKEYUP, so besides the four key messages it also
        // lets through the character messages that sit between them.
        for (const auto& r : inputSpy.got)
            if (r.msg >= WM_KEYDOWN && r.msg <= WM_SYSKEYUP)
                out.emplace_back(r.msg, r.wParam);
        inputSpy.got.clear();
        return out;
    }

    TestDesktop td;
    Spy frameSpy, inputSpy;
    Pid im = 0;
    Hwnd chat = 0, input = 0;
};

TEST_F(Keyboard, CtrlVAndAltSReachTheFocusedWindowInOrderWithAltAsSysKeys) {
    using K = std::vector<std::pair<Msg, WParam>>;
    chord(VK_CONTROL, 'V');
    EXPECT_EQ(keysGot(),
              (K{{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'V'}, {WM_KEYUP, 'V'}, {WM_KEYUP, VK_CONTROL}}));
    chord(VK_MENU, 'S');
    EXPECT_EQ(
        keysGot(),
        (K{{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'S'}, {WM_SYSKEYUP, 'S'}, {WM_SYSKEYUP, VK_MENU}}));
    // Ctrl is held around Alt+S, so the received order is Ctrl down, Alt down, S down. Index 2 is
    // therefore the S press, which arrives as a plain WM_KEYDOWN.
    press(VK_CONTROL, false);
    chord(VK_MENU, 'S');
    press(VK_CONTROL, true);
    EXPECT_EQ(keysGot()[2], (std::pair<Msg, WParam>{WM_KEYDOWN, 'S'})) << "Ctrl+Alt is no system key";
    EXPECT_EQ(td.chords(), (std::vector<std::string>{"Ctrl+V", "Alt+S", "Ctrl+Alt+S"}));
    // Keys go only to the focused child; the frame gets none while input has focus.
    EXPECT_TRUE(frameSpy.only(WM_KEYDOWN).empty());

    // With no focus, 'A' does not reach the input box. Instead the frame, the active window,
    // receives one WM_SYSKEYDOWN for it.
    setFocus(0);
    press('A', false);
    press('A', true);
    EXPECT_TRUE(keysGot().empty());
    td.loop().doEvents();
    EXPECT_EQ(frameSpy.only(WM_SYSKEYDOWN).size(), 1u)
        << "without a focus, keys go to the active window as sys keys";
}

// A key message's lParam holds a repeat count of 1 in the low word, the scan code from bit 16, bit
// 30 when the key was already down, and bit 31 on release. The repeated press adds bit 30, and the
// release sets bits 30 and 31.
TEST_F(Keyboard, KeyMessageLParamCarriesScanCodeAndTransition) {
    press('V', false);
    press('V', false); // auto-repeat: the key was already down
    press('V', true);
    td.loop().doEvents();
    std::vector<LParam> lps;
    for (const auto& r : inputSpy.got)
        if (r.msg == WM_KEYDOWN || r.msg == WM_KEYUP)
            lps.push_back(r.lParam);
    ASSERT_EQ(lps.size(), 3u);
    EXPECT_EQ(lps[0], 1 | (0x2F << 16));
    EXPECT_EQ(lps[1], 1 | (0x2F << 16) | (1LL << 30));
    EXPECT_EQ(lps[2], 1 | (0x2F << 16) | (1LL << 30) | (1LL << 31));
    // mapVirtualKey works in both directions: 0x2F maps back to 'V'.
    EXPECT_EQ(mapVirtualKey('S', MAPVK_VK_TO_VSC), 0x1Fu);
    EXPECT_EQ(mapVirtualKey(VK_CONTROL, MAPVK_VK_TO_VSC), 0x1Du);
    EXPECT_EQ(mapVirtualKey(0x2F, MAPVK_VSC_TO_VK), static_cast<std::uint32_t>('V'));
}

// Bit 0x8000 means the key is down. VK_CONTROL reports a left Ctrl press, and pressing the generic
// VK_SHIFT reports VK_LSHIFT as down.
TEST_F(Keyboard, KeyStateFollowsDownAndUp) {
    EXPECT_EQ(getAsyncKeyState(VK_CONTROL), 0);
    press(VK_LCONTROL, false);
    EXPECT_TRUE(getAsyncKeyState(VK_CONTROL) & 0x8000);
    EXPECT_TRUE(getAsyncKeyState(VK_LCONTROL) & 0x8000);
    press(VK_LCONTROL, true);
    EXPECT_EQ(getAsyncKeyState(VK_CONTROL), 0);
    press(VK_SHIFT, false);
    EXPECT_TRUE(getAsyncKeyState(VK_LSHIFT) & 0x8000);
    press(VK_SHIFT, true);
    EXPECT_EQ(getAsyncKeyState(VK_SHIFT), 0);
}

// older is installed first from the test's process, and the lock hook is installed second as
// lockPid, so the lock hook runs first. It returns 1 for either Win key, which stops the chain:
// older is not called and the key never goes down. Keys 91 and 65 are VK_LWIN and 'A'. A call
// without "!" shows the hook ran in lockPid.
TEST_F(Keyboard, LowLevelHooksRunNewestFirstAndCanSwallow) {
    const Pid lockPid = td.addProcess("qznLock.exe");
    std::vector<std::string> calls;
    HookHandle lockHook = 0;
    HookHandle older = setWindowsHookEx(WH_KEYBOARD_LL, [&](int code, WParam wp, LParam lp) {
        calls.push_back("older");
        return callNextHookEx(0, code, wp, lp);
    });
    {
        // ProcessScope makes the install run as lockPid, so the hook belongs to that process and
        // its callback sees lockPid as the current process.
        ProcessScope as(lockPid);
        lockHook = setWindowsHookEx(WH_KEYBOARD_LL, [&](int code, WParam wp, LParam lp) {
            const auto* k = reinterpret_cast<const KbdLlHookStruct*>(lp);
            calls.push_back("lock:" + std::to_string(k->vkCode) +
                            (getCurrentProcessId() == lockPid ? "" : "!"));
            if (code == HC_ACTION && (k->vkCode == VK_LWIN || k->vkCode == VK_RWIN))
                return LResult{1};
            return callNextHookEx(lockHook, code, wp, lp);
        });
    }
    EXPECT_NE(lockHook, 0u);
    // Asking for any hook type other than WH_KEYBOARD_LL returns handle 0.
    EXPECT_EQ(setWindowsHookEx(2, [](int, WParam, LParam) { return LResult{0}; }), 0u)
        << "only WH_KEYBOARD_LL";

    press(VK_LWIN, false);
    press(VK_LWIN, true);
    press('A', false);
    EXPECT_EQ(calls, (std::vector<std::string>{"lock:91", "lock:91", "lock:65", "older"}));
    EXPECT_EQ(getAsyncKeyState(VK_LWIN), 0) << "a swallowed key never went down";
    using K = std::vector<std::pair<Msg, WParam>>;
    EXPECT_EQ(keysGot(), (K{{WM_KEYDOWN, 'A'}}));
    // td.keys records all three injected events, including the swallowed ones, together with the
    // window each one targeted.
    ASSERT_EQ(td.keys().size(), 3u);
    EXPECT_TRUE(td.keys()[0].swallowed);
    EXPECT_FALSE(td.keys()[2].swallowed);
    EXPECT_EQ(td.keys()[2].target, input);

    // The first unhook succeeds and the second fails because the handle is gone. With the lock
    // hook removed, the Win key reaches older and then the input box.
    EXPECT_TRUE(unhookWindowsHookEx(lockHook));
    EXPECT_FALSE(unhookWindowsHookEx(lockHook));
    calls.clear();
    press(VK_LWIN, false);
    EXPECT_EQ(calls, (std::vector<std::string>{"older"}));
    EXPECT_EQ(keysGot(), (K{{WM_KEYDOWN, VK_LWIN}}));
    unhookWindowsHookEx(older);
}

// form has no frame here, so the button's rect 10,20 to 110,60 in form's client area lies at
// 110,120 to 210,160 on screen. A click at 115,125 is therefore 5,5 in the button's client
// coordinates, packed as y in the high word and x in the low word.
TEST(Mouse, CursorConfinementAndClicksOnTheWindowUnderIt) {
    TestDesktop td;
    Spy buttonSpy;
    const Hwnd back = td.addWindow(0, "Back", "", 0, nullptr, WS_VISIBLE, {500, 0, 1000, 600});
    const Hwnd form = td.addWindow(0, "Form", "", 0, nullptr, WS_VISIBLE, {100, 100, 400, 300});
    const Hwnd button = td.addWindow(0, "Button", "", form, buttonSpy.proc, WS_VISIBLE, {10, 20, 110, 60});
    setForegroundWindow(back);
    EXPECT_EQ(windowFromPoint({115, 125}), button);
    EXPECT_EQ(windowFromPoint({105, 105}), form);
    // This point lies outside all three windows.
    EXPECT_EQ(windowFromPoint({50, 50}), 0u);
    EXPECT_EQ(windowFromPoint({600, 50}), back);

    clickAt({115, 125});
    td.loop().doEvents();
    ASSERT_EQ(buttonSpy.only(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(buttonSpy.only(WM_LBUTTONDOWN)[0].lParam, (5 << 16) | 5) << "client coordinates";
    EXPECT_EQ(buttonSpy.only(WM_LBUTTONUP).size(), 1u);
    // Clicking the button activates its top-level form and focuses the button.
    EXPECT_EQ(getForegroundWindow(), form);
    EXPECT_EQ(getFocus(), button);

    // The cursor is clamped to the screen; the asserted result puts the last column at 1365 and
    // the first row at 0.
    setCursorPos(5000, -20);
    Point p;
    getCursorPos(p);
    EXPECT_EQ(p, (Point{1365, 0})) << "kept on the screen";
    clipCursor(Rect{100, 100, 400, 300});
    getCursorPos(p);
    // The clip rect's right edge is exclusive, so x 1365 is pulled in to 399; y 0 becomes the top
    // edge, 100.
    EXPECT_EQ(p, (Point{399, 100})) << "confining moves the cursor in";
    setCursorPos(0, 0);
    getCursorPos(p);
    EXPECT_EQ(p, (Point{100, 100}));
    // Passing std::nullopt lifts the confinement, so 0,0 is reachable again.
    clipCursor(std::nullopt);
    setCursorPos(0, 0);
    getCursorPos(p);
    EXPECT_EQ(p, (Point{0, 0}));
}

} // namespace
