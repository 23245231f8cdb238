// The idle lock on a real X screen with a window manager, among the suite's separate programs on
// real time: the lock minimises the assistant's main window (its docked dialogs open), the rating
// checker's panel and a chat window of the simulator, on the desktop and on the screen. After the
// unlock the chat made the active window stays minimised, and each window comes back at its place
// and size of before, on the desktop and on the screen: the main window by a second start of the
// assistant, the panel by a show-normal as the assistant's menu gives it, the chat window by a
// restore, one after the other as a person makes them. The chat made the active window then, the
// top-most main window still stands above it on the screen. And the lock holds the screen's
// keyboard for its password box: another program's window made the active one, the password typed
// on the keyboard without a click (through the X server's test extension, as a person's keys come)
// and Enter unlock it, and the keyboard is free again after the unlock and after a stop signal.
// Every wait has a deadline. Without Xvfb and openbox the tests are skipped, the typing without the
// test extension's library.

#include "demo/Automation.h"
#include "demo/DemoFolder.h"
#include "desktoptools/lock/Module3.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/Automation.h"
#include "tests/support/SuiteOnRealScreen.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qzn::lock {
namespace {

namespace dt = qzn::desktop;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::eventually;
using e2e::readFile;
using qzn::testing::RealScreen;
using qzn::testing::RealWindow;

constexpr const char* kPanelCaption = "青禾宝->中差评工具";
constexpr const char* kChatCaption = "tb_xiaoming - 青禾宝小店";
constexpr const char* kPassword = "abc123";

// Runs a form's menu item by its caption path ("知识库/知识库"), as a desktop automation would.
bool runMenu(dt::Hwnd form, const std::string& path) {
    const dt::LResult r = dt::sendMessage(form, dt::registerWindowMessage(dt::MENU_ITEMS_MESSAGE), 0, 0);
    const std::optional<std::string> items = r ? dt::documentFromLresult(r) : std::nullopt;
    std::istringstream lines(items.value_or(""));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 4 && fields[2] == path) {
            dt::sendMessage(form, dt::WM_COMMAND, static_cast<dt::WParam>(std::stoll(fields[0])), 0);
            return true;
        }
    }
    return false;
}

// Another program on the screen, beside the suite's: a window of its own that it has the window
// manager make the active one, whether keys reached it, and a look whether
// the keyboard is free (another client could grab it).
class OtherClient {
public:
    explicit OtherClient(const std::string& display) : m_c(xcb_connect(display.c_str(), nullptr)) {
        if (ok())
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~OtherClient() { xcb_disconnect(m_c); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;
    bool ok() const { return !xcb_connection_has_error(m_c); }

    bool keyboardFree() {
        auto* reply = xcb_grab_keyboard_reply(
            m_c,
            xcb_grab_keyboard(m_c, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool free = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        if (free)
            xcb_ungrab_keyboard(m_c, XCB_CURRENT_TIME);
        xcb_flush(m_c);
        return free;
    }

    // Maps a window with the title, listening for keys, and asks to make it active as a pager does.
    std::uint32_t showWindow(const std::string& title) {
        const xcb_window_t w = xcb_generate_id(m_c);
        const std::uint32_t values[] = {XCB_EVENT_MASK_KEY_PRESS};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, 100, 100, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, values);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        xcb_map_window(m_c, w);
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = w;
        event.type = atom("_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 2; // from a pager: the window manager follows it
        xcb_send_event(m_c, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(m_c);
        return w;
    }
    // Whether a key reached the window.
    bool gotKeys() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
            if ((e->response_type & 0x7f) == XCB_KEY_PRESS)
                m_gotKeys = true;
            std::free(e);
        }
        return m_gotKeys;
    }

private:
    xcb_atom_t atom(const char* name) { return qzn::testing::internAtom(m_c, name); }

    xcb_connection_t* m_c;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    bool m_gotKeys = false;
};

// One of the suite's windows as the lock finds it: on the desktop and on the screen.
struct Watched {
    const char* name;
    dt::Hwnd hwnd = 0;
    std::string caption;
    dt::Rect model;
    RealWindow real;
};

class LockOnRealScreen : public qzn::testing::SuiteOnRealScreen {
protected:
    LockOnRealScreen() : SuiteOnRealScreen("qzn-lock-real-screen", "answer.dll") {}

    // On the desktop and on the screen: shown, not minimised, at the place and size of before.
    std::string differences(const Watched& w) {
        std::ostringstream out;
        dt::Rect model;
        dt::getWindowRect(w.hwnd, model);
        if (dt::isIconic(w.hwnd) || !dt::isWindowVisible(w.hwnd))
            out << w.name << " is not shown on the desktop; ";
        else if (model != w.model)
            out << w.name << " on the desktop at (" << model.left << "," << model.top << ")-(" << model.right
                << "," << model.bottom << "), before at (" << w.model.left << "," << w.model.top << ")-("
                << w.model.right << "," << w.model.bottom << "); ";
        const RealWindow real = m_x.window(w.caption);
        if (!(real == w.real))
            out << w.name << " on the screen " << real << ", before " << w.real << "; ";
        return out.str();
    }
    // The real window as it stands once the window manager has done with it.
    RealWindow settled(const std::string& caption) {
        RealWindow last = m_x.window(caption);
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(200ms);
            const RealWindow now = m_x.window(caption);
            if (now == last && now.found)
                return now;
            last = now;
        }
        return last;
    }
};

TEST_F(LockOnRealScreen, AfterTheUnlockTheSuitesWindowsComeBackWhereTheyStood) {
    start("Qzn智能客服", {});
    dt::Hwnd main = 0;
    ASSERT_TRUE(
        eventually([&] { return (main = demo::findMainWindow()) && demo::findControls(main).ready(); }, 120s))
        << readFile(out("Qzn智能客服"));
    // The docked dialogs beside it, from the menus.
    for (const char* path : {"知识库/知识库", "知识库/培训机器人", "知识库/添加关键字", "知识库/常用语设置"})
        ASSERT_TRUE(runMenu(main, path)) << path;
    start("qzn", {});
    dt::Hwnd panel = 0;
    ASSERT_TRUE(eventually(
        [&] {
            panel = dt::findWindow(std::string(demo::kFormClass), std::string(kPanelCaption));
            return panel && dt::isWindowVisible(panel);
        },
        120s))
        << readFile(out("qzn"));
    const std::string script = m_temp.file("buyer.txt");
    std::ofstream(script) << "tb_xiaoming\t在吗\n";
    start("imsim",
          {"--script", script, "--stay", "--patience", "0", "--transcript", m_temp.file("transcript.jsonl")});
    dt::Hwnd chat = 0;
    ASSERT_TRUE(eventually(
        [&] { return (chat = dt::findWindow(std::string("StandardFrame"), std::string(kChatCaption))); },
        60s))
        << readFile(out("imsim"));

    Watched windows[] = {{"the main window", main, demo::kMainCaption, {}, {}},
                         {"the rating panel", panel, kPanelCaption, {}, {}},
                         {"the chat window", chat, kChatCaption, {}, {}}};
    for (Watched& w : windows) {
        ASSERT_TRUE(eventually([&] { return m_x.window(w.caption).shows(); }, 60s))
            << w.name << " is not on the screen";
        w.real = settled(w.caption);
        ASSERT_TRUE(dt::getWindowRect(w.hwnd, w.model));
    }

    // Locked from a start of the lock, as after a restart: it locks again with the stored password.
    fs::create_directories(m_folder.root() + "/C/WINDOWS");
    writeLockedIni(kPassword, "店主外出，请勿动电脑", kIniFile);
    const pid_t lock = start("qznLock", {});
    dt::Hwnd screen = 0;
    ASSERT_TRUE(eventually(
        [&] { return (screen = dt::findWindow(std::string(demo::kFormClass), std::string("Form2"))); }, 60s))
        << readFile(out("qznLock"));
    // Minimised on the desktop and on the screen (the main window leaves the screen, as it hides
    // itself when minimised while the robot is stopped).
    for (const Watched& w : windows) {
        EXPECT_TRUE(eventually([&] { return dt::isIconic(w.hwnd) && !m_x.window(w.caption).shows(); }, 30s))
            << w.name << " is not minimised on the desktop and the screen: " << m_x.window(w.caption);
    }

    // Unlocked with its password, through the desktop.
    ASSERT_TRUE(unlockThroughTheDesktop(screen, kPassword));
    EXPECT_EQ(ended(lock), 0) << readFile(out("qznLock"));

    // The chat made the active window stays minimised, on the screen too.
    dt::setForegroundWindow(chat);
    EXPECT_TRUE(dt::isIconic(chat));
    EXPECT_FALSE(settled(kChatCaption).shows()) << "the chat window shows on the screen while minimised";

    // The restores, each as a person makes it: once the window before has come back on the screen.
    // Restores by two programs at once reach the window manager in either order, and the window
    // it restores last is its active one, whichever the desktop activated last.
    const auto comesBack = [&](const Watched& w) {
        EXPECT_TRUE(eventually([&] { return differences(w).empty(); }, 30s)) << differences(w);
        settled(w.caption);
    };
    const pid_t second = start("Qzn智能客服", {});
    EXPECT_EQ(ended(second), 0) << "a second start restores the first and ends";
    comesBack(windows[0]);
    dt::showWindow(panel, dt::SW_SHOWNORMAL);
    comesBack(windows[1]);
    dt::showWindow(chat, dt::SW_RESTORE);
    comesBack(windows[2]);
    for (const Watched& w : windows)
        EXPECT_EQ(differences(w), "") << "and it stays there";

    // The chat made the active window again: the top-most main window stands above it on the screen.
    ASSERT_TRUE(dt::current().isTopmost(main));
    ASSERT_TRUE(dt::setForegroundWindow(chat));
    const std::uint32_t chatX = m_x.client(kChatCaption);
    const auto activeName = [&] {
        const std::uint32_t active = m_x.activeWindow();
        for (const Watched& w : windows)
            if (m_x.client(w.caption) == active)
                return std::string(w.name);
        return std::to_string(active);
    };
    EXPECT_TRUE(eventually([&] { return chatX && m_x.activeWindow() == chatX; }, 30s))
        << "the chat is not the active window on the screen: " << activeName() << " is; on the desktop "
        << dt::getWindowText(dt::getForegroundWindow()) << " is the foreground window";
    m_x.settledStacking();
    EXPECT_TRUE(m_x.stacksAbove(m_x.client(demo::kMainCaption), chatX))
        << "the main window stands below the chat";
}

TEST_F(LockOnRealScreen, ThePasswordTypedWithoutAClickUnlocksWhateverWindowIsActive) {
#ifndef QZN_HAVE_XTEST
    GTEST_SKIP() << "typing on the screen needs the X test extension's library (xcb-xtest)";
#else
    OtherClient other(m_x.display());
    ASSERT_TRUE(other.ok());
    fs::create_directories(m_folder.root() + "/C/WINDOWS");
    // A start on a locked state, as after a restart: the lock is the active window and holds the
    // keyboard.
    writeLockedIni(kPassword, "店主外出，请勿动电脑", kIniFile);
    const pid_t lock = start("qznLock", {});
    ASSERT_TRUE(eventually([&] { return m_x.window("Form2").shows(); }, 60s)) << readFile(out("qznLock"));
    EXPECT_TRUE(eventually([&] { return m_x.activeWindow() == m_x.client("Form2"); }, 30s))
        << "the lock is not the active window";
    ASSERT_TRUE(eventually([&] { return !other.keyboardFree(); }, 30s))
        << "the lock does not hold the keyboard";

    // Another program's window maps and is made the active one; the password is typed to
    // whatever has the focus.
    const std::uint32_t window = other.showWindow("另一个程序");
    ASSERT_TRUE(eventually([&] { return m_x.activeWindow() == window; }, 30s))
        << "the other window was not made active";
    ASSERT_TRUE(m_x.type(std::string(kPassword) + "\r"));
    EXPECT_EQ(ended(lock), 0) << readFile(out("qznLock"));
    EXPECT_TRUE(readStoredLock(kIniFile).unlocked());
    EXPECT_FALSE(other.gotKeys()) << "keys reached the other window while locked";
    EXPECT_TRUE(other.keyboardFree()) << "the keyboard is held after the unlock";

    // Locked again and ended by a stop signal: the keyboard is free.
    writeLockedIni(kPassword, "店主外出，请勿动电脑", kIniFile);
    const pid_t again = start("qznLock", {});
    ASSERT_TRUE(eventually([&] { return !other.keyboardFree(); }, 60s)) << readFile(out("qznLock"));
    ASSERT_EQ(::kill(again, SIGTERM), 0);
    EXPECT_EQ(ended(again), 128 + SIGTERM);
    EXPECT_TRUE(other.keyboardFree());
#endif
}

} // namespace
} // namespace qzn::lock
