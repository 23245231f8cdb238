// qzn-desktopctl against a desktop service of the test's own: a program of the test owns a form
// with controls, a menu and a message box; the tool, a separate program, lists, finds, reads,
// sets, clicks, types, runs menu items, waits and answers, and refuses what it cannot do.

#include "ServicePeer.h"

#include "platform/desktop/Automation.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// The process environment, handed unchanged to each spawned tool.
extern char** environ;

namespace qzn::desktop {
namespace {

using testing::ServicePeer;
using namespace std::chrono_literals;

// One run of the tool: code stays -1 if the spawn fails, lines holds one JSON object per stdout
// line, err holds all of stderr.
struct Outcome {
    int code = -1;
    std::vector<QJsonObject> lines;
    std::string err;
};

// The service listens in the fixture's temporary folder on its own thread; one peer, "owner.exe",
// owns every window the tests use, while the tool runs as a separate process against the same
// socket.
class DesktopCtlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_temp.path.empty());
        m_address = m_temp.path + "/desktop.sock";
        m_service.setLog([](const std::string&) {});
        ASSERT_EQ(m_service.listen(m_address), "");
        m_thread = std::thread([this] { m_service.run(60000); });
        m_owner = std::make_unique<ServicePeer>(m_address, "owner.exe");
        ASSERT_TRUE(m_owner->connected());
        // buildForm runs on the owner's thread, and call waits for it, so m_form and the other
        // handles are set before any test body starts.
        m_owner->call([this](RemoteDesktop& d) {
            buildForm(d);
            return 0;
        });
    }
    // The owner's peer goes first so its connection closes while the service still runs; only then
    // is the service stopped and its thread joined.
    void TearDown() override {
        m_owner.reset();
        m_service.stop();
        m_thread.join();
    }

    // Logs "name message wParam" for clicks, closes, key messages and WM_COMMAND with lParam 0,
    // which leaves out commands that carry a control's handle.
    WndProc recorder(RemoteDesktop& d, const std::string& name) {
        return makeWndProc([this, &d, name](Hwnd h, Msg m, WParam w, LParam l) -> LResult {
            if (m == BM_CLICK || m == WM_CLOSE || m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN ||
                m == WM_SYSKEYUP || (m == WM_COMMAND && l == 0))
                record(name + " " + std::to_string(m) + " " + std::to_string(w));
            // Only the form answers the registered menu-items message, with one tab-separated line
            // per item; the second line ends in 0, and the menu test expects that item to be
            // reported disabled.
            if (name == "form" && m == d.registerWindowMessage(MENU_ITEMS_MESSAGE))
                return d.lresultFromDocument("1\tmnu01\t设置/参数设置\t1\n2\tmnu09\t帮助/关于\t0\n");
            return d.defWindowProc(h, m, w, l);
        });
    }

    // The form gets four children with ids 1 to 4; the message box is a separate top-level window
    // with a static text and two buttons.
    void buildForm(RemoteDesktop& d) {
        WindowSpec form;
        form.className = "ThunderRT6FormDC";
        form.title = "测试窗体";
        form.rect = {10, 10, 410, 310};
        form.style = WS_VISIBLE | WS_CAPTION;
        form.wndProc = recorder(d, "form");
        m_form = d.createWindow(form);
        auto child = [&](const std::string& cls, const std::string& text, int id, std::uint32_t style) {
            WindowSpec c;
            c.className = cls;
            c.title = text;
            c.parent = m_form;
            c.id = id;
            // The rectangle follows the id: id 2 gives {10, 20, 100, 28}, so the children stack
            // down the form.
            c.rect = {10, 10 * id, 100, 10 * id + 8};
            c.style = WS_CHILD | style;
            // Each child logs under its own caption, so "确定" lines come from the button and
            // "hello" lines from the text box.
            c.wndProc = recorder(d, text);
            return d.createWindow(c);
        };
        m_text = child("ThunderRT6TextBox", "hello", 1, WS_VISIBLE);
        m_button = child("ThunderRT6CommandButton", "确定", 2, WS_VISIBLE);
        m_disabled = child("ThunderRT6CommandButton", "取消", 3, WS_VISIBLE | WS_DISABLED);
        // The child without WS_VISIBLE and the one with WS_DISABLED are the targets the tool must
        // refuse keys to.
        m_hidden = child("ThunderRT6TextBox", "hidden", 4, 0);

        WindowSpec box;
        box.className = MESSAGE_BOX_CLASS;
        box.title = "提示";
        box.style = WS_VISIBLE | WS_POPUP;
        box.rect = {50, 50, 350, 200};
        m_box = d.createWindow(box);
        // The static text has id 0; the "boxes" listing is expected to show only the two buttons,
        // with IDNO second.
        for (const auto& [cls, text, id] : std::vector<std::tuple<std::string, std::string, int>>{
                 {"Static", "确定要删除吗？", 0}, {"Button", "是", IDYES}, {"Button", "否", IDNO}}) {
            WindowSpec c;
            c.className = cls;
            c.title = text;
            c.parent = m_box;
            c.id = id;
            c.style = WS_CHILD | WS_VISIBLE;
            // A copy of the box handle is captured by value for the button handler.
            const Hwnd box = m_box;
            c.wndProc = makeWndProc([this, &d, box, text](Hwnd h, Msg m, WParam w, LParam l) -> LResult {
                // Any button logs "box <caption>" and destroys the whole box, so afterwards
                // "boxes" lists nothing and "wait --gone" on the box succeeds.
                if (m == BM_CLICK) {
                    record("box " + text);
                    d.destroyWindow(box);
                    return 0;
                }
                return d.defWindowProc(h, m, w, l);
            });
            d.createWindow(c);
        }
    }

    // Records come from the owner's thread while the test thread reads them; seen returns a copy
    // taken under the same lock.
    void record(const std::string& line) {
        std::lock_guard lock(m_mutex);
        m_seen.push_back(line);
    }
    std::vector<std::string> seen() {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

    // Runs the tool against the test's service (or the address given; kSession: the session's,
    // where none runs) and waits for it.
    static constexpr const char* kSession = "session";
    // The command line is the tool's path, then --desktop with the address unless kSession, then
    // the arguments; run({"get", "5"}) gives qzn-desktopctl --desktop <temp>/desktop.sock get 5.
    Outcome run(std::vector<std::string> args, const std::string& address = {}) {
        if (address != kSession)
            args.insert(args.begin(), {"--desktop", address.empty() ? m_address : address});
        args.insert(args.begin(), std::string(QZN_PROGRAM_FOLDER) + "/qzn-desktopctl");
        std::vector<char*> argv;
        // The pointers point into args, which lives until this function returns, after the spawned
        // program has ended.
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = m_temp.path + "/out", err = m_temp.path + "/err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // stdout and stderr go to files in the temporary folder, truncated on every run, so each
        // Outcome sees only its own run's output.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        Outcome o;
        const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return o;
        o.code = e2e::finish(pid, 60s);
        std::ifstream lines(out);
        for (std::string line; std::getline(lines, line);)
            o.lines.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
        std::ifstream e(err);
        o.err.assign(std::istreambuf_iterator<char>(e), {});
        return o;
    }

    static std::string str(const QJsonObject& o, const char* key) {
        return o.value(key).toString().toStdString();
    }
    // Handles come as integers under "hwnd", or under "box" in the "boxes" listing.
    static Hwnd handle(const QJsonObject& o, const char* key = "hwnd") {
        return static_cast<Hwnd>(o.value(key).toInteger());
    }
    // Handles are passed to the tool in decimal.
    std::string h(Hwnd hwnd) { return std::to_string(hwnd); }

    TempFolder m_temp{TempFolder::Use::Plain, "qzn-desktopctl-test"};
    std::string m_address;
    DesktopService m_service;
    std::thread m_thread;
    std::unique_ptr<ServicePeer> m_owner;
    Hwnd m_form = 0, m_text = 0, m_button = 0, m_disabled = 0, m_hidden = 0, m_box = 0;
    std::mutex m_mutex;
    std::vector<std::string> m_seen;
};

TEST_F(DesktopCtlTest, ListsAndFindsWindowsAndTheirChildren) {
    // The class is given in lower case, so a match here shows the tool compares classes without
    // regard to case.
    Outcome o = run({"windows", "--class", "thunderrt6formdc"});
    ASSERT_EQ(o.code, 0) << o.err;
    ASSERT_EQ(o.lines.size(), 1u);
    EXPECT_EQ(handle(o.lines[0]), m_form);
    EXPECT_EQ(str(o.lines[0], "caption"), "测试窗体");
    EXPECT_EQ(str(o.lines[0], "program"), "owner.exe");
    EXPECT_TRUE(o.lines[0].value("visible").toBool());
    EXPECT_FALSE(o.lines[0].value("minimised").toBool());
    // The form and the message box are the owner's two top-level windows, so filtering by its pid
    // gives 2 lines.
    EXPECT_EQ(run({"windows", "--pid", std::to_string(o.lines[0].value("pid").toInteger())}).lines.size(),
              2u);
    EXPECT_TRUE(run({"windows", "--caption", "没有"}).lines.empty());

    o = run({"children", h(m_form)});
    ASSERT_EQ(o.code, 0) << o.err;
    // Children come in creation order, and their ids are 1 to 4 in that order.
    ASSERT_EQ(o.lines.size(), 4u);
    const std::vector<Hwnd> order = {m_text, m_button, m_disabled, m_hidden};
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(handle(o.lines[i]), order[i]);
        EXPECT_EQ(o.lines[i].value("id").toInt(), static_cast<int>(i) + 1);
        EXPECT_EQ(o.lines[i].value("enabled").toBool(), order[i] != m_disabled);
        EXPECT_EQ(o.lines[i].value("visible").toBool(), order[i] != m_hidden);
    }

    // found 0 means the tool must exit 1 with no output line; "--nth 2" among the buttons picks
    // the disabled one, and "--nth 3" finds nothing.
    const struct {
        std::vector<std::string> args;
        Hwnd found;
    } finds[] = {
        {{"find", "--caption", "测试窗体"}, m_form},
        {{"find", "--caption", "测试窗体", "--class", "ThunderRT6FormDC"}, m_form},
        {{"find-child", h(m_form), "--class", "ThunderRT6CommandButton"}, m_button},
        {{"find-child", h(m_form), "--class", "ThunderRT6CommandButton", "--nth", "2"}, m_disabled},
        {{"find-child", h(m_form), "--class", "ThunderRT6TextBox", "--text", "hidden"}, m_hidden},
        {{"find", "--caption", "测试窗体", "--class", "Notepad"}, 0},
        {{"find-child", h(m_form), "--class", "ThunderRT6CommandButton", "--nth", "3"}, 0},
    };
    for (const auto& f : finds) {
        SCOPED_TRACE(f.args[0] + " " + f.args.back());
        o = run(f.args);
        EXPECT_EQ(o.code, f.found ? 0 : 1) << o.err;
        EXPECT_EQ(o.lines.empty() ? 0 : handle(o.lines[0]), f.found);
    }
}

TEST_F(DesktopCtlTest, ReadsSetsClicksTypesActivatesAndCloses) {
    EXPECT_EQ(str(run({"get", h(m_text)}).lines.at(0), "text"), "hello");
    EXPECT_EQ(run({"set", h(m_text), "什么时候发货？"}).code, 0);
    EXPECT_EQ(str(run({"get", h(m_text)}).lines.at(0), "text"), "什么时候发货？");

    // A click on the enabled button must appear in the log as BM_CLICK with wParam 0.
    Outcome o = run({"click", h(m_button)});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_FALSE(o.lines.at(0).value("pending").toBool());

    // ctrl+v must reach the text box as four key messages: Ctrl down, V down, V up, Ctrl up.
    o = run({"key", h(m_text), "ctrl+v"});
    ASSERT_EQ(o.code, 0) << o.err;
    // A minimised window comes back at its place, as automation tools activate it.
    m_owner->call([this](RemoteDesktop& d) { return d.showWindow(m_form, SW_MINIMIZE); });
    o = run({"activate", h(m_button)});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(handle(o.lines.at(0)), m_form);
    // The check runs on the owner's thread, where its RemoteDesktop is used.
    m_owner->call([this](RemoteDesktop& d) {
        EXPECT_FALSE(d.isIconic(m_form));
        EXPECT_EQ(d.windowRect(m_form), (Rect{10, 10, 410, 310}));
        return true;
    });
    ASSERT_EQ(run({"close", h(m_form)}).code, 0);

    const std::string click = std::to_string(BM_CLICK), down = std::to_string(WM_KEYDOWN),
                      up = std::to_string(WM_KEYUP);
    const std::vector<std::string> expected = {
        "确定 " + click + " 0",
        "hello " + down + " " + std::to_string(VK_CONTROL),
        "hello " + down + " " + std::to_string('V'),
        "hello " + up + " " + std::to_string('V'),
        "hello " + up + " " + std::to_string(VK_CONTROL),
        "form " + std::to_string(WM_CLOSE) + " 0",
    };
    // Handlers log on the owner's thread while the tool runs apart, so the whole list is compared
    // only once it has enough lines; get and set leave no lines, since recorder logs none of their
    // messages.
    qzn::testing::eventually([&] { return seen().size() >= expected.size(); });
    EXPECT_EQ(seen(), expected);
}

TEST_F(DesktopCtlTest, RunsMenuItemsWaitsAndAnswersMessageBoxes) {
    Outcome o = run({"menu", h(m_form)});
    ASSERT_EQ(o.code, 0) << o.err;
    ASSERT_EQ(o.lines.size(), 2u);
    EXPECT_EQ(str(o.lines[0], "path"), "设置/参数设置");
    EXPECT_EQ(str(o.lines[0], "name"), "mnu01");
    EXPECT_FALSE(o.lines[1].value("enabled").toBool());
    // Item 1 runs and must log WM_COMMAND with wParam 1; the disabled item 2, the unknown item 7
    // and a control without a menu are each refused with exit code 1.
    EXPECT_EQ(run({"menu", h(m_form), "1"}).code, 0);
    o = run({"menu", h(m_form), "2"});
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.err.find("disabled"), std::string::npos) << o.err;
    EXPECT_EQ(run({"menu", h(m_form), "7"}).code, 1);
    EXPECT_EQ(run({"menu", h(m_text)}).code, 1) << "a control has no menu";

    o = run({"boxes"});
    ASSERT_EQ(o.code, 0) << o.err;
    ASSERT_EQ(o.lines.size(), 1u);
    EXPECT_EQ(handle(o.lines[0], "box"), m_box);
    EXPECT_EQ(str(o.lines[0], "title"), "提示");
    EXPECT_EQ(str(o.lines[0], "text"), "确定要删除吗？");
    ASSERT_EQ(o.lines[0].value("buttons").toArray().size(), 2);
    EXPECT_EQ(o.lines[0].value("buttons").toArray()[1].toObject().value("id").toInt(), IDNO);
    // A caption that is no button of the box, and a window that is no message box, are both
    // refused; then the box is answered by the button's id.
    EXPECT_EQ(run({"answer", h(m_box), "也许"}).code, 1);
    EXPECT_EQ(run({"answer", h(m_form), "是"}).code, 1) << "not a message box";
    o = run({"answer", h(m_box), std::to_string(IDNO)});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(o.lines.at(0).value("closed").toBool());
    EXPECT_EQ(o.lines.at(0).value("pressed").toInt(), IDNO);
    EXPECT_TRUE(run({"boxes"}).lines.empty());

    // The box is already gone, so the first wait succeeds; the form stays, so a 0.2 s wait for it
    // to go fails with 1.
    EXPECT_EQ(run({"wait", "--gone", h(m_box), "--timeout", "1"}).code, 0);
    EXPECT_EQ(run({"wait", "--gone", h(m_form), "--timeout", "0.2"}).code, 1);
    // The window appears about 300 ms after the wait starts and well inside its 30 s, so the tool
    // passes only if it keeps looking after its first check.
    auto later = std::thread([this] {
        std::this_thread::sleep_for(300ms);
        m_owner->call([](RemoteDesktop& d) {
            WindowSpec spec;
            spec.className = "ThunderRT6FormDC";
            spec.title = "参数设置";
            spec.style = WS_VISIBLE;
            return d.createWindow(spec);
        });
    });
    o = run({"wait", "--caption", "参数设置", "--timeout", "30"});
    later.join();
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(run({"wait", "--caption", "从未出现", "--timeout", "0.2"}).code, 1);

    // Only menu item 1 and the "否" press may show among commands and box presses, so neither the
    // refused menu items nor the refused answers sent anything to a window.
    std::vector<std::string> commands;
    for (const auto& line : seen())
        if (line.rfind("form " + std::to_string(WM_COMMAND), 0) == 0 || line.rfind("box", 0) == 0)
            commands.push_back(line);
    EXPECT_EQ(commands, (std::vector<std::string>{"form " + std::to_string(WM_COMMAND) + " 1", "box 否"}));
}

// Runtime refusals exit with 1 and usage errors with 2; either way stdout stays empty and stderr
// holds exactly one line.
TEST_F(DesktopCtlTest, RefusesWhatItCannotDoWithAClearMessage) {
    const struct {
        std::vector<std::string> args;
        std::string address;
        int code;
        const char* says;
    } cases[] = {
        {{"get", "999999"}, {}, 1, "no window 999999"},
        {{"click", "0x7fffff"}, {}, 1, "no window 0x7fffff"},
        {{"windows"},
         "/tmp/qzn-no-such-folder/desktop.sock",
         1,
         "no desktop service answers at /tmp/qzn-no-such-folder/desktop.sock: start qzn-demo --hold and set "
         "QZN_DESKTOP"},
        {{"windows"}, kSession, 1, "no desktop runs in this session"},
        {{"windows"}, kSession, 1, "start the assistant (Qzn智能客服), or qzn-demo --hold"},
        {{}, {}, 2, "give a command (qzn-desktopctl --help lists them)"},
        {{"key", "HIDDEN", "a"}, {}, 1, "keys refused"},
        {{"key", "DISABLED", "enter"}, {}, 1, "keys refused"},
        {{"key", "TEXT", "ctrl+nope"}, {}, 2, "unknown key"},
        {{"fly"}, {}, 2, "unknown command fly"},
        {{"find"}, {}, 2, "find needs --caption"},
        {{"get", "TEXT", "--bogus", "1"}, {}, 2, "unknown option --bogus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> args = c.args;
        // The placeholders become handles that exist only once SetUp has built the form.
        for (auto& a : args)
            a = a == "HIDDEN" ? h(m_hidden) : a == "DISABLED" ? h(m_disabled) : a == "TEXT" ? h(m_text) : a;
        const Outcome o = run(args, c.address);
        EXPECT_EQ(o.code, c.code);
        EXPECT_TRUE(o.lines.empty());
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        // One line says what is wrong and what to do; no usage follows.
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(o.err.find("usage:"), std::string::npos) << o.err;
    }
    // No case may have sent WM_KEYDOWN to any window; this test sends no accepted key either, so
    // any such line comes from a refused one.
    for (const auto& line : seen())
        EXPECT_EQ(line.find(std::to_string(WM_KEYDOWN)), std::string::npos)
            << "a refused key went out: " << line;
}

// An address in a folder other users can reach (the temporary folder itself, a home folder)
// where nothing answers: that comes first, before anything about the folder; where a service
// does answer there, the folder is still refused.
TEST_F(DesktopCtlTest, NothingAnsweringComesBeforeAFolderOthersCanReach) {
    // Both folders are opened to 0755; "answering" gets a live service, "open" stays empty.
    const std::string open = m_temp.path + "/open";
    const std::string answering = m_temp.path + "/answering";
    for (const std::string& folder : {open, answering}) {
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    }
    DesktopService other;
    other.setLog([](const std::string&) {});
    // Listening, as a service whose folder was opened up afterwards.
    ASSERT_EQ(::chmod(answering.c_str(), 0700), 0);
    ASSERT_EQ(other.listen(answering + "/desktop.sock"), "");
    ASSERT_EQ(::chmod(answering.c_str(), 0755), 0);
    // The socket path sits directly in /tmp and includes the pid, so each test process gets its
    // own path where nothing listens.
    const std::string inTemp = "/tmp/qzn-desktopctl-nothing-" + std::to_string(::getpid()) + ".sock";
    const struct {
        std::string address;
        std::string says;
    } cases[] = {
        {inTemp, "no desktop service answers at " + inTemp + ": start qzn-demo --hold"},
        {open + "/desktop.sock",
         "no desktop service answers at " + open + "/desktop.sock: start qzn-demo --hold"},
        {answering + "/desktop.sock", answering + " can be reached by other users (mode 755"},
    };
    // Each error must start with "qzn-desktopctl: " and the case's message: "nothing answers" for
    // the two silent addresses, the folder refusal only where a service answers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const Outcome o = run({"windows"}, c.address);
        EXPECT_EQ(o.code, 1);
        EXPECT_EQ(o.err.rfind("qzn-desktopctl: " + c.says, 0), 0u) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
    // A program that would start the service there learns why it cannot.
    std::string error;
    // The fourth argument names a service program that does not exist; the error must still be
    // about the folder and its mode, not about that program.
    EXPECT_FALSE(
        RemoteDesktop::connect(open + "/desktop.sock", "t.exe", &error, "/nonexistent/qzn-desktopd"));
    EXPECT_EQ(error, open + " can be reached by other users (mode 755; chmod 700 it or remove it)");
    // Stops the second service before the fixture's TearDown.
    other.stop();
}

} // namespace
} // namespace qzn::desktop
