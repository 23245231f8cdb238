// What the test desktop records for the tests built on it: keys as chords with the swallowed
// ones marked, messages sent and posted, flashes, and the clipboard held by another program.

#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"

#include <gtest/gtest.h>

using namespace qzn::desktop;

namespace {

// Sends one key event for vk with the scan code the desktop maps for it, using KEYEVENTF_KEYUP for
// a release and no flags for a press.
void press(std::uint32_t vk, bool up) {
    keybdEvent(vk, mapVirtualKey(vk, MAPVK_VK_TO_VSC), up ? KEYEVENTF_KEYUP : 0);
}

// Presses the modifier, then the key, then releases them in reverse order, so the key goes down
// and up while the modifier is held.
void chord(std::uint32_t modifier, std::uint32_t key) {
    press(modifier, false);
    press(key, false);
    press(key, true);
    press(modifier, true);
}

TEST(TestDesktopRecords, KeysAsChordsWithTheSwallowedMarked) {
    TestDesktop td;
    const Hwnd input = td.addWindow(0, "RichEditComponent", "");
    setFocus(input);
    // Returns 1 for the left Windows key so it is swallowed, and passes every other key on to the
    // next hook.
    HookHandle hook = setWindowsHookEx(WH_KEYBOARD_LL, [&](int code, WParam wp, LParam lp) {
        const auto* k = reinterpret_cast<const KbdLlHookStruct*>(lp);
        return k->vkCode == VK_LWIN ? LResult{1} : callNextHookEx(hook, code, wp, lp);
    });
    // Empties the records so only the key events pressed below are counted.
    td.clearRecords();
    chord(VK_CONTROL, 'V');
    chord(VK_MENU, 'S');
    press(VK_CONTROL, false);
    chord(VK_MENU, 'S');
    press(VK_CONTROL, true);
    press(VK_LWIN, false);
    // The Ctrl held around the second Alt+S makes that chord "Ctrl+Alt+S".
    EXPECT_EQ(td.chords(), (std::vector<std::string>{"Ctrl+V", "Alt+S", "Ctrl+Alt+S"}));
    // Three chords of four events make 12, the lone Ctrl press and release make 14, and the
    // Windows key press makes 15.
    ASSERT_EQ(td.keys().size(), 15u);
    EXPECT_EQ(td.keys()[0].target, input);
    EXPECT_FALSE(td.keys()[0].swallowed);
    // The last event is the Windows key press that the hook swallowed.
    EXPECT_TRUE(td.keys().back().swallowed);
    unhookWindowsHookEx(hook);
}

TEST(TestDesktopRecords, MessagesFlashesAndAClipboardHeldElsewhere) {
    TestDesktop td;
    const Hwnd w = td.addWindow(td.addProcess("aliim.exe"), "W", "");
    td.clearRecords();
    sendMessage(w, WM_USER, 1, 0);
    postMessage(w, WM_USER, 2, 0);
    // No window has this handle, and messagesTo filters by target, so this post cannot appear in
    // sent.
    postMessage(0xDEAD, WM_USER, 3, 0);
    // Runs the loop before the records are read.
    td.loop().doEvents();
    const auto sent = td.messagesTo(w, WM_USER);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[0].posted);
    EXPECT_TRUE(sent[1].posted);
    EXPECT_EQ(sent[1].wParam, 2u);

    flashWindow(w, true);
    flashWindow(0xDEAD, true);
    // Only the flash of the real window is recorded, not the one sent to the unknown handle.
    ASSERT_EQ(td.flashes().size(), 1u);
    EXPECT_EQ(td.flashes()[0].hwnd, w);

    // While another program holds the clipboard, openClipboard fails even for w, and it succeeds
    // again once the hold is released.
    td.holdClipboard(true);
    EXPECT_FALSE(openClipboard(w));
    td.holdClipboard(false);
    EXPECT_TRUE(openClipboard(w));
    closeClipboard();
}

} // namespace
