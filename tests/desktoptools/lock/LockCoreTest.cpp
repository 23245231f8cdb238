// The idle lock below its forms: the password's reference value, the new-password checks, the
// unlock answers, the stored state after lock and unlock (INI and registry, with the policy
// values found before the lock given back), what a start finds in the INI, the keyboard hook
// and what the lock screen does to the desktop.

#include "desktoptools/lock/LockDesk.h"
#include "desktoptools/lock/LockFlow.h"
#include "desktoptools/lock/LockPassword.h"
#include "desktoptools/lock/LockRegistry.h"
#include "desktoptools/lock/Module2.h"
#include "desktoptools/lock/Module3.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/paths/Files.h"
#include "platform/process/Process.h"
#include "platform/profile/Ini.h"
#include "platform/profile/Registry.h"
#include "platform/text/Chars.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace qzn::lock {
namespace {

using profile::Hive;

class LockTest : public ::testing::Test {
protected:
    void SetUp() override { setHashCost(HashCost::Lowest); }
    std::string ini(const char* key) const {
        return profile::readProfileString(kIniSection, key, "<none>", 4096, kIniFile).value;
    }
    static std::optional<std::uint32_t> policy(const char* key, const char* name) {
        return profile::readDword(Hive::CurrentUser, key, name);
    }
    TempFolder m_folder;
};

TEST_F(LockTest, ReferenceIsASaltedArgon2idHashThatOnlyThePasswordMatches) {
    const std::string a = hashPassword("qing123");
    const std::string b = hashPassword("qing123");
    ASSERT_TRUE(isHashed(a));
    EXPECT_TRUE(isUsableHash(a));
    EXPECT_NE(a, b) << "salted";
    EXPECT_TRUE(matchesReference(a, "qing123"));
    EXPECT_FALSE(matchesReference(a, " qing123"));
    EXPECT_FALSE(matchesReference(a, "QING123"));
    EXPECT_FALSE(matchesReference(a, ""));
    // Damaged: the marker, but nothing readable after it, or a digest cut or grown (it could read
    // as a digest of another length, which no password matches).
    for (const std::string& bad : {std::string("$argon2id$"), std::string("$argon2id$v=19$m=8,t=1,p=1$xx"),
                                   a.substr(0, a.size() - 4), a.substr(0, a.size() - 5), a + "A", a + "$"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(isHashed(bad));
        EXPECT_FALSE(isUsableHash(bad));
        EXPECT_FALSE(matchesReference(bad, "qing123"));
    }
    EXPECT_FALSE(isHashed("$argon2i$v=19$m=8,t=1,p=1$abc$def"));
}

// A hash of the right shape whose cost is not one the lock writes is damaged: checking an entry
// against a huge time or memory cost would keep the lock busy and deaf. It is refused at start
// with the damaged-password message and matches nothing, without being computed.
TEST_F(LockTest, OnlyTheCostsTheLockWritesAreAccepted) {
    const std::string real = hashPassword("abc");
    const std::string prefix = "$argon2id$v=19$m=8,t=1,p=1$";
    ASSERT_EQ(real.rfind(prefix, 0), 0u) << real;
    const std::string saltAndDigest = real.substr(prefix.size());
    const struct {
        const char* head; // marker, version and parameters
        bool usable;
    } cases[] = {
        {"$argon2id$v=19$m=8,t=1,p=1$", true},           // the lowest cost (tests)
        {"$argon2id$v=19$m=65536,t=2,p=1$", true},       // the interactive cost (the program)
        {"$argon2id$v=19$m=8,t=2000000000,p=1$", false}, // a huge time cost
        {"$argon2id$v=19$m=4194304,t=2,p=1$", false},    // 4 GB of memory
        {"$argon2id$v=19$m=65536,t=3,p=1$", false},      {"$argon2id$v=19$m=9,t=1,p=1$", false},
        {"$argon2id$v=19$m=8,t=0,p=1$", false},          {"$argon2id$v=19$m=8,t=1,p=2$", false},
        {"$argon2id$v=19$m=8,t=1,p=0$", false},          {"$argon2id$v=19$m=08,t=1,p=1$", false},
        {"$argon2id$v=19$m=8,t=01,p=1$", false},         {"$argon2id$v=19$t=1,m=8,p=1$", false},
        {"$argon2id$v=19$m=8,t=1,p=1,x=1$", false},      {"$argon2id$v=19$m=8, t=1,p=1$", false},
        {"$argon2id$v=16$m=8,t=1,p=1$", false},          {"$argon2id$m=8,t=1,p=1$", false},
    };
    LockGlobals g;
    paths::makeFolder(paths::systemFolder());
    for (const auto& c : cases) {
        const std::string stored = c.head + saltAndDigest;
        SCOPED_TRACE(stored);
        EXPECT_EQ(isUsableHash(stored), c.usable);
        writeIni(kIniSection, "Password", stored, kIniFile);
        writeIni(kIniSection, "Tipword", "tip", kIniFile);
        writeIni(kIniSection, "Flag", "False", kIniFile);
        const Activation a = activationOf(g);
        if (c.usable) {
            EXPECT_EQ(a.kind, Activation::Kind::Lock);
        } else {
            EXPECT_EQ(a.kind, Activation::Kind::Refused);
            EXPECT_EQ(a.message, kMsgDamagedPassword);
            // Only once refused: a hash that passed would be computed, for hours.
            if (!isUsableHash(stored)) {
                EXPECT_FALSE(matchesReference(stored, "abc"));
            }
        }
    }
    EXPECT_TRUE(matchesReference(real, "abc"));
}

TEST(NewPassword, ChecksInOrderWithTheirMessagesAndClearedBoxes) {
    struct Case {
        const char* a;
        const char* b;
        const char* message; // empty: accepted
        bool clear1;
        bool clear2;
    };
    const Case cases[] = {
        {"", "", kMsgNoPassword, false, false},
        {"abc", "", kMsgNoPassword, false, false},
        {"0", "0", kMsgNoPassword, false, false},
        {"!abc", "!abc", kMsgNoPassword, false, false}, // "!" sorts before "0"
        {"   ", "   ", kMsgNoPassword, false, false},
        {"ab", "ab", kMsgTooShort, true, false},
        {"ab", "abcd", kMsgTooShort, true, false}, // too short before unequal
        {"abc", "abd", kMsgMismatch, true, true},
        {"abc", "ABC", kMsgMismatch, true, true}, // case-exact
        {"00a", "00a", "", false, false},
        {" abc", "abc ", "", false, false}, // both trimmed
        {"密码锁", "密码锁", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const NewPasswordCheck r = checkNewPassword(c.a, c.b);
        EXPECT_EQ(r.ok, std::string(c.message).empty());
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.clearText1, c.clear1);
        EXPECT_EQ(r.clearText2, c.clear2);
    }
}

TEST_F(LockTest, UnlockAnswersEmptyThenThreeWrongThenTheWarningAndStillOpensForTheRightOne) {
    const std::string ref = hashPassword("abc");
    UnlockCheck u;
    EXPECT_EQ(u.check(ref, "").message, kMsgEmptyEntry);
    EXPECT_EQ(u.wrongCount(), 0) << "an empty entry is not counted";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(u.check(ref, "abd").message, kMsgWrongEntry) << i;
    EXPECT_EQ(u.check(ref, " abc").message, kMsgWrongTooOften) << "the entry is not trimmed";
    EXPECT_EQ(u.wrongCount(), 4);
    EXPECT_EQ(u.check(ref, "abc").outcome, UnlockCheck::Outcome::Right);

    // The count stays at its top instead of wrapping back below 3.
    u.setWrongCount(32767);
    EXPECT_EQ(u.check(ref, "x").message, kMsgWrongTooOften);
    EXPECT_EQ(u.wrongCount(), 32767);
    EXPECT_EQ(u.check(ref, "x").message, kMsgWrongTooOften);
}

TEST_F(LockTest, LockAndUnlockWriteTheStoredStateAndGiveBackThePoliciesFoundBefore) {
    // An administrator had switched the task manager off and log-off on; Noclose was not set.
    profile::setDword(Hive::CurrentUser, kSystemPolicies, "DisableTaskMgr", 1);
    profile::setDword(Hive::CurrentUser, kExplorerPolicies, "NoLogOff", 0);
    LockGlobals g;
    g.lockPassword = hashPassword("abc");
    g.lockTip = "非管理员请勿动!谢谢合作！";
    enterLockedState(g);
    EXPECT_EQ(ini("Password"), g.lockPassword);
    EXPECT_EQ(ini("Tipword"), g.lockTip);
    EXPECT_EQ(ini("Status"), "1");
    EXPECT_EQ(ini("Flag"), "False");
    for (const auto& [key, name] : {std::pair{kSystemPolicies, "DisableTaskMgr"},
                                    {kExplorerPolicies, "NoLogOff"},
                                    {kExplorerPolicies, "Noclose"}})
        EXPECT_EQ(policy(key, name), 1u) << name;
    const auto run = profile::readString(Hive::LocalMachine, kRunKey, kRunValue);
    ASSERT_TRUE(run);
    EXPECT_EQ(*run, "\"" + paths::programFolder() + "\\qznLock.exe\"");
    // The quoted value names the program even where the folder holds blanks.
    const process::ParseResult parsed = process::parseCommandLine(*run);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.command.program, paths::programFolder() + "/qznLock");
    EXPECT_TRUE(parsed.command.args.empty());

    // A restart locks again: the values kept aside stay the ones from before the first lock.
    enterLockedState(g);
    leaveLockedState(g);
    EXPECT_EQ(ini("Password"), "0");
    EXPECT_EQ(ini("Tipword"), "0");
    EXPECT_EQ(ini("Status"), "0");
    EXPECT_EQ(ini("Flag"), "True");
    EXPECT_EQ(profile::readValue(Hive::LocalMachine, kRunKey, kRunValue), std::nullopt);
    EXPECT_EQ(policy(kSystemPolicies, "DisableTaskMgr"), 1u);
    EXPECT_EQ(policy(kExplorerPolicies, "NoLogOff"), 0u);
    EXPECT_EQ(policy(kExplorerPolicies, "Noclose"), 0u);
    EXPECT_FALSE(profile::keyExists(Hive::CurrentUser, kSavedPoliciesKey));
}

TEST_F(LockTest, AStartFindsTheINIsStateAndLocksOnlyWithAReferenceThatCanBeLeft) {
    LockGlobals g;
    EXPECT_EQ(activationOf(g).kind, Activation::Kind::Setting) << "no INI: unlocked";

    auto store = [&](const std::string& password, const std::string& tip, const std::string& flag) {
        paths::makeFolder(paths::systemFolder());
        writeIni(kIniSection, "Password", password, kIniFile);
        writeIni(kIniSection, "Tipword", tip, kIniFile);
        writeIni(kIniSection, "Flag", flag, kIniFile);
    };
    store("0", "0", "True");
    EXPECT_EQ(activationOf(g).kind, Activation::Kind::Setting);

    const std::string hash = hashPassword("abc");
    store(hash, "别动", "False");
    Activation a = activationOf(g);
    ASSERT_EQ(a.kind, Activation::Kind::Lock);
    EXPECT_EQ(a.reference, hash) << "a hash is taken unchanged";
    EXPECT_EQ(a.tip, "别动");
    EXPECT_EQ(g.savedTip, "别动");

    // A plain password (blanks around it trimmed) is hashed; a 300-character one is read whole.
    const std::string longPassword(300, 'k');
    for (const std::string& plain : {std::string(" secret "), longPassword}) {
        store(plain, "tip", "False");
        a = activationOf(g);
        ASSERT_EQ(a.kind, Activation::Kind::Lock);
        EXPECT_TRUE(isHashed(a.reference));
        EXPECT_TRUE(matchesReference(a.reference, text::trim(plain)));
    }

    struct Refused {
        std::string password;
        const char* message;
    };
    const Refused refused[] = {
        {"ab", kMsgTooShort},
        {"$argon2id$v=19$m=8,t=1,p=1$broken", kMsgDamagedPassword},
        {"$argon2i$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$aGFzaA", kMsgNoPassword}, // no marker: a plain "$..." value
        {"", kMsgNoPassword},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.password);
        store(r.password, "tip", "False");
        a = activationOf(g);
        EXPECT_EQ(a.kind, Activation::Kind::Refused);
        EXPECT_EQ(a.message, r.message);
    }

    // A damaged file without the section: nothing to lock with.
    ASSERT_TRUE(paths::writeWholeFile(kIniFile, std::string("\x01\xff garbage [[[\n=\n", 17)));
    a = activationOf(g);
    EXPECT_EQ(a.kind, Activation::Kind::Refused);
    EXPECT_EQ(a.message, kMsgNoPassword);
}

// Key events through the desktop with the lock's hook in force, behind another program's hook.
TEST(KeyboardHook, SwallowsBothWindowsKeysAndPassesEveryOtherEventOn) {
    desktop::TestDesktop td("qznLock.exe");
    std::vector<std::uint32_t> seenBehind;
    const desktop::HookHandle other = desktop::setWindowsHookEx(
        desktop::WH_KEYBOARD_LL, [&](int code, desktop::WParam w, desktop::LParam l) -> desktop::LResult {
            seenBehind.push_back(reinterpret_cast<const desktop::KbdLlHookStruct*>(l)->vkCode);
            return desktop::callNextHookEx(0, code, w, l);
        });
    ASSERT_NE(other, 0u);
    installKeyboardHook();
    const desktop::HookHandle first = hookHandle();
    ASSERT_NE(first, 0u);
    // Timer3 puts a fresh hook in place: still exactly one of ours.
    lockScreenRefresh(0);
    EXPECT_NE(hookHandle(), first);
    EXPECT_FALSE(desktop::unhookWindowsHookEx(first)) << "the old hook is gone";

    struct Case {
        std::uint32_t vk;
        bool withAlt; // WM_SYSKEYDOWN / WM_SYSKEYUP
        bool swallowed;
    };
    const Case cases[] = {
        {desktop::VK_LWIN, false, true},
        {desktop::VK_RWIN, false, true},
        {desktop::VK_LWIN, true, true},
        {desktop::VK_RWIN, true, true},
        {'A', false, false},
        {desktop::VK_RETURN, false, false},
        {desktop::VK_APPS, false, false},
        {desktop::VK_F4, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        if (c.withAlt)
            desktop::keybdEvent(desktop::VK_MENU, 0, 0);
        td.clearRecords();
        seenBehind.clear();
        desktop::keybdEvent(c.vk, 0, 0);
        desktop::keybdEvent(c.vk, 0, desktop::KEYEVENTF_KEYUP);
        ASSERT_EQ(td.keys().size(), 2u);
        for (const desktop::KeyEvent& k : td.keys()) {
            EXPECT_EQ(k.swallowed, c.swallowed);
            EXPECT_EQ(k.message == desktop::WM_SYSKEYDOWN || k.message == desktop::WM_SYSKEYUP, c.withAlt);
        }
        EXPECT_EQ(seenBehind.size(), c.swallowed ? 0u : 2u);
        if (c.withAlt)
            desktop::keybdEvent(desktop::VK_MENU, 0, desktop::KEYEVENTF_KEYUP);
    }

    // Not HC_ACTION: passed on whatever the key.
    desktop::KbdLlHookStruct lwin;
    lwin.vkCode = desktop::VK_LWIN;
    EXPECT_EQ(keyboardHookProc(1, desktop::WM_KEYDOWN, reinterpret_cast<desktop::LParam>(&lwin)), 0);
    removeKeyboardHook();
    EXPECT_EQ(hookHandle(), 0u);
}

TEST(LockScreenDesk, TranslucentTopmostCursorConfinedAndTheOthersMinimisedAgainAndAgain) {
    desktop::TestDesktop td("qznLock.exe");
    td.setScreenSize(1366, 768);
    const desktop::Pid im = td.addProcess("aliim.exe");
    const desktop::Hwnd chat = td.addWindow(im, "StandardFrame", "chat");
    const desktop::Hwnd noBox =
        td.addWindow(im, "Dialog", "no minimise box", 0, nullptr, desktop::WS_VISIBLE | desktop::WS_CAPTION);
    const desktop::Hwnd hidden =
        td.addWindow(im, "StandardFrame", "hidden", 0, nullptr, desktop::WS_OVERLAPPEDWINDOW);
    desktop::WindowSpec spec;
    spec.className = "ThunderRT6FormDC";
    spec.title = "Form2";
    spec.rect = {0, 0, 1366, 768};
    spec.style = desktop::WS_POPUP | desktop::WS_VISIBLE;
    const desktop::Hwnd form = desktop::createWindow(spec);

    lockScreenLoad(form, 0, 0, 1366 * 15, 768 * 15);
    EXPECT_EQ(td.desktop().layeredAlpha(form), std::optional<std::uint8_t>(222));
    EXPECT_TRUE(td.desktop().isTopmost(form));
    EXPECT_EQ(td.desktop().cursorClip(), (desktop::Rect{0, 0, 1366, 768}));
    EXPECT_TRUE(desktop::isIconic(chat));
    EXPECT_FALSE(desktop::isIconic(noBox));
    EXPECT_FALSE(desktop::isIconic(hidden));
    EXPECT_FALSE(desktop::isIconic(form));
    EXPECT_NE(hookHandle(), 0u);

    // Someone restores the chat window and lowers the lock screen; the next refresh undoes both.
    desktop::showWindow(chat, desktop::SW_RESTORE);
    desktop::setWindowPos(form, desktop::HWND_NOTOPMOST, 0, 0, 0, 0,
                          desktop::SWP_NOMOVE | desktop::SWP_NOSIZE);
    lockScreenRefresh(form);
    EXPECT_TRUE(desktop::isIconic(chat));
    EXPECT_TRUE(td.desktop().isTopmost(form));

    lockScreenUnload();
    EXPECT_EQ(hookHandle(), 0u);
    lockScreenTerminate();
    EXPECT_EQ(td.desktop().cursorClip(), std::nullopt);
    EXPECT_EQ(cursorRectOfTwips(150, 300, 1000, 1003), (desktop::Rect{10, 20, 77, 87}));
}

} // namespace
} // namespace qzn::lock
