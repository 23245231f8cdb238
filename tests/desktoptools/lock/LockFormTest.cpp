// The idle lock's forms on the virtual clock: the set-password form's messages, the lock screen
// with its desktop effects and timers, the unlock messages, close requests refused while
// locked, the lock made again at a start from the INI, a lock whose state cannot be stored, and
// the screen's keyboard held for the unlock box while locked.

#include "desktoptools/lock/LockDesk.h"
#include "desktoptools/lock/LockPassword.h"
#include "desktoptools/lock/LockRegistry.h"
#include "desktoptools/lock/Module2.h"
#include "desktoptools/lock/Module3.h"
#include "desktoptools/lock/logo.h"
#include "desktoptools/lock/wuxian.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/paths/Files.h"
#include "platform/profile/Ini.h"
#include "platform/profile/Registry.h"
#include "platform/ui/KeyboardGrab.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <memory>

namespace qzn::lock {
namespace {

using namespace desktop;

class LockForms : public ::testing::Test {
protected:
    void SetUp() override {
        setHashCost(HashCost::Lowest);
        m_desktop.setScreenSize(1366, 768);
        m_im = m_desktop.addProcess("aliim.exe");
        m_chat = m_desktop.addWindow(m_im, "StandardFrame", "买家 - 青禾宝小店");
    }
    void TearDown() override {
        m_screen.reset();
        m_logo.reset();
        profile::setMachineWritesRefused(false);
    }

    // The program's start, wired as its main does.
    logo& start() {
        m_logo = std::make_unique<logo>(m_g);
        m_logo->showLockScreen = [this] {
            m_screen = std::make_unique<wuxian>(m_g);
            m_screen->onUnloaded = [this] { ++m_ended; };
            m_screen->showLocked();
        };
        m_logo->endProgram = [this] { ++m_ended; };
        m_logo->show();
        m_loop.runFor(10); // the activation
        return *m_logo;
    }
    void typeAndLock(const QString& a, const QString& b) {
        m_logo->Text1()->setText(a);
        m_logo->Text2()->setText(b);
        m_logo->Command1()->click();
    }
    void enter(const QString& entry) {
        m_screen->Text1()->setText(entry);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(m_screen->Text1(), &press);
    }
    // What the desktop shows of a control: its window's text, as another program reads it.
    static std::string onDesktop(QWidget* control) {
        return getWindowText(ui::FormWindow::of(control)->controlHwnd(control->objectName().toStdString()));
    }
    std::string ini(const char* key) const {
        return profile::readProfileString(kIniSection, key, "<none>", 4096, kIniFile).value;
    }

    TempFolder m_folder;
    TestDesktop m_desktop{"qznLock.exe"};
    loop::VirtualLoop& m_loop = m_desktop.loop();
    Pid m_im = 0;
    Hwnd m_chat = 0;
    LockGlobals m_g;
    std::unique_ptr<logo> m_logo;
    std::unique_ptr<wuxian> m_screen;
    int m_ended = 0;
};

TEST_F(LockForms, SetPasswordMessagesThenTheLockScreenOverTheDesktop) {
    logo& form = start();
    EXPECT_EQ(getWindowText(form.hwnd()), "青禾宝——专用挂机锁");
    EXPECT_TRUE(m_desktop.desktop().isTopmost(form.hwnd()));
    EXPECT_EQ(form.Text3()->text(), QString("非管理员请勿动!谢谢合作！"));
    EXPECT_TRUE(form.Label4()->text().isEmpty()) << "no INI: unlocked, nothing to say";

    struct Case {
        const char* a;
        const char* b;
        const char* message;
        const char* text1After;
        const char* text2After;
    };
    const Case cases[] = {
        {"", "", kMsgNoPassword, "", ""},
        {"!pass", "!pass", kMsgNoPassword, "!pass", "!pass"},
        {"ab", "ab", kMsgTooShort, "", "ab"},
        {"abc", "abd", kMsgMismatch, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        typeAndLock(c.a, c.b);
        EXPECT_EQ(form.Label4()->text().toStdString(), c.message);
        EXPECT_EQ(onDesktop(form.Label4()), c.message);
        EXPECT_EQ(form.Text1()->text().toStdString(), c.text1After);
        EXPECT_EQ(form.Text2()->text().toStdString(), c.text2After);
        EXPECT_FALSE(m_screen);
    }

    // The password boxes show each character as "*".
    form.Text1()->setText("qing123");
    form.Text2()->setText("qing");
    EXPECT_EQ(form.Text1()->displayText().toStdString(), "*******");
    EXPECT_EQ(form.Text2()->displayText().toStdString(), "****");

    form.Text3()->setText("主人外出，请勿操作");
    typeAndLock(" qing123", "qing123 ");
    ASSERT_TRUE(m_screen);
    wuxian& screen = *m_screen;
    EXPECT_TRUE(screen.isVisible());
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.formWindow().isLoaded()) << "the set-password form unloads";
    EXPECT_EQ(m_ended, 0);
    screen.Text1()->setText("abc");
    EXPECT_EQ(screen.Text1()->displayText().toStdString(), "***");
    screen.Text1()->clear();

    // The stored state, the password hashed.
    EXPECT_TRUE(matchesReference(ini("Password"), "qing123"));
    EXPECT_EQ(ini("Tipword"), "主人外出，请勿操作");
    EXPECT_EQ(ini("Status"), "1");
    EXPECT_EQ(ini("Flag"), "False");
    EXPECT_EQ(profile::readDword(profile::Hive::CurrentUser, kSystemPolicies, "DisableTaskMgr"), 1u);
    EXPECT_TRUE(profile::readString(profile::Hive::LocalMachine, kRunKey, kRunValue));

    // The desktop: a borderless window over the screen, translucent and top-most, the cursor
    // kept on it, the chat window minimised, the Windows keys swallowed.
    const Hwnd h = screen.hwnd();
    EXPECT_EQ(getWindowText(h), "Form2");
    Rect r;
    ASSERT_TRUE(getWindowRect(h, r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_GE(r.right, 1366);
    EXPECT_GE(r.bottom, 768);
    EXPECT_EQ(m_desktop.desktop().layeredAlpha(h), std::optional<std::uint8_t>(kLockAlpha));
    EXPECT_TRUE(m_desktop.desktop().isTopmost(h));
    EXPECT_EQ(m_desktop.desktop().cursorClip(), (Rect{0, 0, 1366, 768}))
        << "the form's rectangle, on the screen";
    EXPECT_TRUE(isIconic(m_chat));
    EXPECT_FALSE(isIconic(h));
    EXPECT_NE(hookHandle(), 0u);
    m_desktop.clearRecords();
    keybdEvent(VK_LWIN, 0, 0);
    keybdEvent(VK_LWIN, 0, KEYEVENTF_KEYUP);
    ASSERT_EQ(m_desktop.keys().size(), 2u);
    EXPECT_TRUE(m_desktop.keys()[0].swallowed);
    EXPECT_TRUE(m_desktop.keys()[1].swallowed);
}

TEST_F(LockForms, UnlockMessagesTimersAndRefusedClosesUntilTheRightPassword) {
    start();
    typeAndLock("qing123", "qing123");
    ASSERT_TRUE(m_screen);
    wuxian& screen = *m_screen;
    const Hwnd h = screen.hwnd();

    // Timer1 shows the warning text, Timer4 runs the slogan 6 twips to the left each 80 ms.
    EXPECT_EQ(screen.Label1()->text(), QString("非管理员勿动！"));
    const int sloganLeft = screen.sloganLeft();
    m_loop.runFor(200);
    EXPECT_EQ(screen.Label1()->text(), QString("非管理员请勿动!谢谢合作！"));
    EXPECT_EQ(onDesktop(screen.Label1()), "非管理员请勿动!谢谢合作！")
        << "the desktop shows what the screen does";
    EXPECT_EQ(screen.sloganLeft(), sloganLeft - 2 * 6);
    // Timer3 minimises again what was restored meanwhile.
    showWindow(m_chat, SW_RESTORE);
    m_loop.runFor(1800);
    EXPECT_TRUE(isIconic(m_chat));

    // Close requests from anywhere are refused while locked.
    sendMessage(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(screen.formWindow().unload());
    EXPECT_TRUE(screen.isVisible());
    EXPECT_TRUE(isWindow(h));

    enter("");
    EXPECT_EQ(screen.passcuwu()->text().toStdString(), kMsgEmptyEntry);
    for (int i = 0; i < 3; ++i) {
        enter("qing12");
        EXPECT_EQ(screen.passcuwu()->text().toStdString(), kMsgWrongEntry) << i;
        EXPECT_TRUE(screen.Text1()->text().isEmpty());
    }
    enter(" qing123"); // the entry is not trimmed
    EXPECT_EQ(screen.passcuwu()->text().toStdString(), kMsgWrongTooOften);
    EXPECT_EQ(onDesktop(screen.passcuwu()), kMsgWrongTooOften);
    EXPECT_TRUE(screen.isVisible());

    screen.Text1()->setText("qing123");
    screen.Command1()->click();
    EXPECT_TRUE(screen.unlocked());
    EXPECT_FALSE(screen.isVisible());
    EXPECT_FALSE(isWindow(h));
    EXPECT_EQ(hookHandle(), 0u);
    m_loop.runFor(10);
    EXPECT_EQ(m_ended, 1) << "no form left: the program ends";
    EXPECT_EQ(ini("Password"), "0");
    EXPECT_EQ(ini("Tipword"), "0");
    EXPECT_EQ(ini("Status"), "0");
    EXPECT_EQ(ini("Flag"), "True");
    EXPECT_EQ(profile::readValue(profile::Hive::LocalMachine, kRunKey, kRunValue), std::nullopt);
    EXPECT_EQ(profile::readDword(profile::Hive::CurrentUser, kExplorerPolicies, "Noclose"), 0u);
    m_screen.reset();
    EXPECT_EQ(m_desktop.desktop().cursorClip(), std::nullopt) << "the cursor goes free with the form";
}

TEST_F(LockForms, AStartWithALockedINILocksAgainAndOnlyAStoredHashThatCanBeReadIsUsed) {
    // A plain password left in a locked INI: locked at once, the key rewritten hashed.
    paths::makeFolder(paths::systemFolder());
    writeIni(kIniSection, "Password", "qing123", kIniFile);
    writeIni(kIniSection, "Tipword", "回来再说", kIniFile);
    writeIni(kIniSection, "Flag", "False", kIniFile);
    start();
    ASSERT_TRUE(m_screen);
    m_loop.runFor(200);
    EXPECT_EQ(m_screen->Label1()->text(), QString("回来再说"));
    EXPECT_TRUE(isHashed(ini("Password")));
    enter("qing123");
    EXPECT_TRUE(m_screen->unlocked());
    m_screen.reset();
    m_logo.reset();

    // A damaged hash would make a lock nobody can leave: the form asks for a new password.
    writeIni(kIniSection, "Password", "$argon2id$v=19$m=8,t=1,p=1$damaged", kIniFile);
    writeIni(kIniSection, "Tipword", "回来再说", kIniFile);
    writeIni(kIniSection, "Flag", "False", kIniFile);
    logo& form = start();
    EXPECT_FALSE(m_screen);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Label4()->text().toStdString(), kMsgDamagedPassword);
    typeAndLock("neu123", "neu123");
    ASSERT_TRUE(m_screen);
    enter("neu123");
    EXPECT_TRUE(m_screen->unlocked());
}

TEST_F(LockForms, ALockWhoseStateCannotBeStoredStillShowsAndOpensWithItsPassword) {
    // The INI's place is a folder and the machine's registry refuses writes.
    std::filesystem::create_directories(paths::toNative(kIniFile));
    profile::setMachineWritesRefused(true);
    start();
    typeAndLock("qing123", "qing123");
    ASSERT_TRUE(m_screen);
    EXPECT_TRUE(m_screen->isVisible());
    EXPECT_FALSE(profile::readString(profile::Hive::LocalMachine, kRunKey, kRunValue));
    enter("qing123");
    EXPECT_TRUE(m_screen->unlocked());
    EXPECT_FALSE(m_screen->isVisible());
}

TEST_F(LockForms, TheUnlockBoxHoldsTheKeyboardFromTheLockUntilTheUnlock) {
    ui::RecordingKeyboardGrab grab;
    using Calls = std::vector<std::string>;
    start();
    EXPECT_EQ(grab.calls(), Calls{}) << "the set-password form holds nothing";
    typeAndLock("qing123", "qing123");
    ASSERT_TRUE(m_screen);
    EXPECT_EQ(grab.calls(), Calls{"grab Text1"});
    EXPECT_EQ(grab.holder(), "Text1");
    m_loop.runFor(10);
    EXPECT_TRUE(m_screen->isActiveWindow());
    EXPECT_TRUE(m_screen->Text1()->hasFocus());

    // Another window made the active one, the keyboard taken back: the next refresh makes the lock
    // screen active and holds the keyboard again.
    QWidget other;
    other.show();
    other.activateWindow();
    grab.lose();
    m_loop.runFor(500);
    ASSERT_FALSE(m_screen->isActiveWindow());
    EXPECT_EQ(grab.holder(), "");
    m_loop.runFor(1500);
    EXPECT_TRUE(m_screen->isActiveWindow());
    EXPECT_TRUE(m_screen->Text1()->hasFocus());
    EXPECT_EQ(grab.holder(), "Text1");

    // Refused while another client holds it: tried again every 100 ms for 5 seconds, then with
    // each refresh; held at the first try after the other lets go.
    grab.setRefusing(true);
    grab.lose();
    grab.clear();
    m_loop.runFor(2000); // the refresh's try
    m_loop.runFor(5000); // 50 retries, and two refreshes meanwhile
    EXPECT_EQ(grab.calls().size(), 53u);
    EXPECT_EQ(grab.calls().back(), "grab Text1 refused");
    m_loop.runFor(4000); // two refreshes
    EXPECT_EQ(grab.calls().size(), 55u);
    grab.setRefusing(false);
    grab.clear();
    m_loop.runFor(2000);
    EXPECT_EQ(grab.calls(), Calls{"grab Text1"});

    // Wrong entries keep it; the right one lets it go before the lock screen goes, for good.
    grab.clear();
    enter("qing12");
    enter("qing123");
    ASSERT_TRUE(m_screen->unlocked());
    EXPECT_EQ(grab.calls(), Calls{"release Text1"});
    EXPECT_EQ(grab.holder(), "");
    m_loop.runFor(3000);
    m_screen.reset();
    EXPECT_EQ(grab.calls(), Calls{"release Text1"});
}

TEST_F(LockForms, AStartWithALockedINIHoldsTheKeyboardAndAnEndWhileLockedLetsItGo) {
    ui::RecordingKeyboardGrab grab;
    paths::makeFolder(paths::systemFolder());
    writeLockedIni(referenceOf("qing123"), "回来再说", kIniFile);
    // Refused at first, as while the window is not viewable yet.
    grab.setRefusing(true);
    start();
    ASSERT_TRUE(m_screen);
    EXPECT_EQ(grab.calls(), std::vector<std::string>{"grab Text1 refused"});
    grab.setRefusing(false);
    m_loop.runFor(100);
    EXPECT_EQ(grab.holder(), "Text1");
    EXPECT_TRUE(m_screen->Text1()->hasFocus());

    // The program ended while locked (a stop signal ends its loop and its lock screen goes).
    grab.clear();
    m_screen.reset();
    EXPECT_EQ(grab.calls(), std::vector<std::string>{"release Text1"});
    EXPECT_EQ(grab.holder(), "");
}

TEST_F(LockForms, ExitEndsAtOnceAndLeavesTheStateAlone) {
    logo& form = start();
    form.Command2()->click();
    EXPECT_EQ(m_ended, 1);
    EXPECT_FALSE(paths::fileExists(kIniFile));
    EXPECT_FALSE(m_screen);
}

} // namespace
} // namespace qzn::lock
