// The shell hook and the subclassing chain of a program's main window.
#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "shared/ModHook.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace qzn;
using namespace qzn::shared;

// The main window's own procedure is the only one that answers this message: it returns 42 and
// counts each call, which shows whether a message travelled through the chain to it.
constexpr desktop::Msg kProbe = desktop::WM_USER + 5;

class ShellHook : public ::testing::Test {
protected:
    // The destructor restores the main window's own procedure, so the saved procedure does not
    // carry over from one test into the next.
    ShellHook() {
        m_main = m_td.addWindow(0, "ThunderRT6FormDC", "main", 0,
                                desktop::makeWndProc([this](Hwnd h, desktop::Msg m, desktop::WParam w,
                                                            desktop::LParam l) -> desktop::LResult {
                                    if (m == kProbe) {
                                        ++m_ownCalls;
                                        return 42;
                                    }
                                    return desktop::defWindowProc(h, m, w, l);
                                }));
        m_im = m_td.addProcess("aliim.exe");
    }
    ~ShellHook() override { restoreWndProc(m_main); }

    // The program's procedure: notes the notices, then hands every message on.
    WndProc programProc(std::vector<std::pair<desktop::WParam, Hwnd>>& notices, int& calls) {
        return desktop::makeWndProc([&notices, &calls](Hwnd h, desktop::Msg m, desktop::WParam w,
                                                       desktop::LParam l) -> desktop::LResult {
            ++calls;
            // For a shell notice, wParam is the event code and lParam is the window it concerns.
            // Every message is then handed to the procedure saved at install time, so the window's
            // own procedure still answers.
            if (isShellNotice(m))
                notices.emplace_back(w, static_cast<Hwnd>(l));
            return callSavedWndProc(h, m, w, l);
        });
    }
    // Running the loop for 10 ms lets the shell notice for the new chat window arrive before
    // openChat returns.
    Hwnd openChat() {
        const Hwnd w = m_td.addWindow(m_im, "StandardFrame", "buyer - 小店");
        m_td.loop().runFor(10);
        return w;
    }

    desktop::TestDesktop m_td;
    Hwnd m_main = 0;
    desktop::Pid m_im = 0;
    int m_ownCalls = 0;
};

TEST_F(ShellHook, NoticesReachTheProgramAndOtherMessagesPassThrough) {
    std::vector<std::pair<desktop::WParam, Hwnd>> notices;
    int calls = 0;
    installShellHook(m_main, programProc(notices, calls));
    // Installing the hook sets shellHookMessage to the id registered for "shellhook". A new chat
    // window then arrives as an HSHELL_WINDOWCREATED notice carrying its handle.
    EXPECT_EQ(shellHookMessage, desktop::registerWindowMessage("shellhook"));

    const Hwnd chat = openChat();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.front(), std::make_pair(desktop::HSHELL_WINDOWCREATED, chat));

    EXPECT_EQ(desktop::sendMessage(m_main, kProbe, 1, 2), 42);
    EXPECT_EQ(m_ownCalls, 1);
    EXPECT_FALSE(isShellNotice(desktop::WM_SETTEXT));
}

TEST_F(ShellHook, InstallingTwiceKeepsTheChainFromCallingItself) {
    std::vector<std::pair<desktop::WParam, Hwnd>> first, second;
    int firstCalls = 0, secondCalls = 0;
    const WndProc own = desktop::getWindowProc(m_main);
    const WndProc proc = programProc(first, firstCalls);
    installShellHook(m_main, proc);
    installShellHook(m_main, proc);
    // savedWndProc stays the window's original procedure even after the second install. If it held
    // the program procedure instead, callSavedWndProc would call itself, and one probe would not
    // give exactly one call to each procedure.
    EXPECT_EQ(savedWndProc, own);
    EXPECT_EQ(desktop::sendMessage(m_main, kProbe, 0, 0), 42);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(m_ownCalls, 1);

    // A new procedure takes the place of the old one, still in front of the window's own.
    installShellHook(m_main, programProc(second, secondCalls));
    EXPECT_EQ(savedWndProc, own);
    EXPECT_EQ(desktop::sendMessage(m_main, kProbe, 0, 0), 42);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 1);
    EXPECT_EQ(m_ownCalls, 2);

    openChat();
    EXPECT_TRUE(first.empty());
    // The window was registered for notices three times, yet it gets only one creation notice for
    // the new chat.
    const auto created = std::count_if(
        second.begin(), second.end(), [](const auto& n) { return n.first == desktop::HSHELL_WINDOWCREATED; });
    EXPECT_EQ(created, 1); // one notice per event however often the window was registered

    restoreWndProc(m_main);
    EXPECT_EQ(desktop::getWindowProc(m_main), own);
}

TEST_F(ShellHook, AfterRestoreNewChatsCauseNoReaction) {
    std::vector<std::pair<desktop::WParam, Hwnd>> notices;
    int calls = 0;
    const WndProc own = desktop::getWindowProc(m_main);
    installShellHook(m_main, programProc(notices, calls));
    // After restore, a new chat reaches the program procedure neither as a notice nor as a call,
    // while the probe still goes straight to the window's own procedure.
    restoreWndProc(m_main);
    EXPECT_EQ(desktop::getWindowProc(m_main), own);
    openChat();
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(desktop::sendMessage(m_main, kProbe, 0, 0), 42);

    restoreWndProc(m_main); // a second restore changes nothing
    EXPECT_EQ(desktop::getWindowProc(m_main), own);
}

} // namespace
