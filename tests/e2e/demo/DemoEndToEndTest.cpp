// The suite as separate programs on real time: the demo's conversation through the desktop
// service, the same conversation in one process on the virtual clock, one assistant per
// desktop, and the assistant closed from another program. Every wait has a deadline.

#include "demo/Automation.h"
#include "demo/DemoFolder.h"
#include "platform/db/Database.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/RemoteDesktop.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qzn::demo {
namespace {

namespace dt = qzn::desktop;
using namespace std::chrono_literals;

const std::string kBin = QZN_PROGRAM_FOLDER;
const std::string kSource = QZN_SOURCE_FOLDER;
const std::string kBuild = QZN_BUILD_FOLDER;

struct Event {
    std::string event;
    std::string buyer;
    std::string text;
};

std::vector<Event> readTranscript(const std::string& path) {
    std::vector<Event> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        out.push_back({o.value("event").toString().toStdString(), o.value("buyer").toString().toStdString(),
                       o.value("text").toString().toStdString()});
    }
    return out;
}

using e2e::eventually;
using e2e::finish;
using e2e::spawn;

class DemoEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.path.empty());
        m_dir = m_folder.path;
        // The programs' temporary folder, to see what a run leaves there.
        m_tmp = m_dir + "/tmp";
        std::filesystem::create_directory(m_tmp);
        ::setenv("TMPDIR", m_tmp.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("TMPDIR"); }

    std::vector<Event> runDemo(const std::vector<std::string>& extra, const std::string& name,
                               std::chrono::seconds limit = 90s) {
        const std::string transcript = m_dir + "/" + name + ".jsonl";
        std::vector<std::string> args = {"--transcript", transcript};
        args.insert(args.end(), extra.begin(), extra.end());
        const pid_t demo = spawn(kBin + "/qzn-demo", args, m_dir + "/" + name + ".out");
        EXPECT_GT(demo, 0);
        EXPECT_EQ(finish(demo, limit), 0) << "see " << m_dir << "/" << name << ".out";
        // The programs' Qt and web engine messages stay out of the conversation; a run that went
        // well leaves nothing behind.
        const std::string out = readFile(m_dir + "/" + name + ".out");
        for (const char* noise : {"raise()", "GL Type", "XDG_RUNTIME_DIR", "graphics backend"})
            EXPECT_EQ(out.find(noise), std::string::npos) << noise << " in " << out;
        EXPECT_EQ(out.find("is kept"), std::string::npos) << out;
        // The programs' runtime folder lies in the demo's folder and goes with it.
        for (const auto& e : std::filesystem::directory_iterator(m_tmp))
            ADD_FAILURE() << e.path() << " left behind";
        return readTranscript(transcript);
    }

    // The demo's temporary folder, from the line that names its desktop's address.
    static std::string demoFolderOf(const std::string& out) {
        std::smatch m;
        static const std::regex address("QZN_DESKTOP=(.*)/desktop/desktop.sock");
        return std::regex_search(out, m, address) ? m[1].str() : std::string();
    }

    // A copy of the sample database changed by the SQL statements.
    std::string databaseWith(const std::string& name, const std::vector<std::string>& statements) {
        const std::string path = m_dir + "/" + name;
        std::filesystem::copy_file(kBin + "/answer.sample.dll", path);
        auto db = db::Database::open(path);
        EXPECT_TRUE(db) << db.error();
        for (const auto& sql : statements) {
            auto done = db->execute(sql);
            EXPECT_TRUE(done) << sql << ": " << done.error();
        }
        return path;
    }

    std::string writeFile(const std::string& name, const std::string& text) {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static std::string readFile(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempFolder m_folder{TempFolder::Use::Plain, "qzn-e2e-demo"};
    std::string m_dir;
    std::string m_tmp;
};

// The sample script: a matched answer, a question the knowledge base does not know (a random
// "/:>_<" reply), and goodbyes answered with the closing words.
void expectSampleConversation(const std::vector<Event>& events) {
    std::vector<std::string> sends;
    for (const Event& e : events)
        if (e.event == "send")
            sends.push_back(e.buyer + "|" + e.text.substr(0, e.text.find('\n')));
    ASSERT_EQ(sends.size(), 6u);
    EXPECT_EQ(sends[0], "tb_xiaoming|亲，下午四点前付款当天发货，之后的订单第二天上午发出哦。");
    EXPECT_EQ(sends[1], "tb_lanlan|亲，支持七天无理由退换货，商品不影响二次销售即可，请在订单里申请哦。");
    EXPECT_EQ(sends[2].rfind("小红爱购物|/:>_<", 0), 0u) << sends[2];
    for (int i = 3; i < 6; ++i)
        EXPECT_NE(sends[i].find("欢迎下次再来"), std::string::npos) << sends[i];
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const Event& e) { return e.event == "close"; }),
              6);
}

TEST_F(DemoEndToEnd, SeparateProgramsPlayTheSampleConversationAndFastGivesTheSameEvents) {
    const auto separate = runDemo({}, "separate");
    expectSampleConversation(separate);
    const auto fast = runDemo({"--fast"}, "fast");
    expectSampleConversation(fast);
    ASSERT_EQ(separate.size(), fast.size());
    for (std::size_t i = 0; i < separate.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(separate[i].event, fast[i].event);
        EXPECT_EQ(separate[i].buyer, fast[i].buyer);
        // The reply to a question nobody taught it is picked at random.
        if (separate[i].text.rfind("/:>_<", 0) != 0) {
            EXPECT_EQ(separate[i].text, fast[i].text);
        }
    }
}

TEST_F(DemoEndToEnd, BadInputIsRefusedWithAClearMessageAndChangesNothing) {
    const std::string notADatabase = writeFile("notes.dll", "not a database");
    const std::string empty = writeFile("empty.dll", "");
    const std::string noQuestions = databaseWith("noqst.dll", {"DROP TABLE qzn_qst"});
    const std::string noSettingsRow = databaseWith("norow.dll", {"DELETE FROM qzn_setting"});
    const std::string badScript = writeFile("bad.txt", "a line without a tab\n");
    const std::string script = writeFile("script.txt", "tb_a\t你好\n");
    const std::string database = databaseWith("seller.dll", {});
    std::filesystem::create_symlink(database, m_dir + "/link.dll");
    const std::string nullNumber =
        databaseWith("null.dll", {"UPDATE qzn_setting SET [匹配不理想次数] = NULL"});
    const std::string noSellerColumn =
        databaseWith("nocolumn.dll", {"ALTER TABLE qzn_setting DROP COLUMN [客服卖家账号]"});
    const std::string endless =
        databaseWith("endless.dll", {"DROP TABLE qzn_rnd",
                                     "CREATE VIEW qzn_rnd AS WITH RECURSIVE n(id) AS (SELECT 1 UNION ALL "
                                     "SELECT id + 1 FROM n) SELECT id, 'x' AS ASW FROM n"});
    const std::string otherSeller =
        databaseWith("other.dll", {"UPDATE qzn_setting SET [客服卖家账号] = 'tb_other'"});
    const std::string noSeller = databaseWith("noseller.dll", {"UPDATE qzn_setting SET [客服卖家账号] = ''"});
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        // Why a file cannot be read.
        {{"--db", m_dir + "/missing.dll"},
         "cannot read the database " + m_dir + "/missing.dll: No such file"},
        {{"--db", m_dir}, "cannot read the database " + m_dir + ": it is a folder"},
        {{"--db", notADatabase},
         "is not a knowledge database the assistant can use: 初始化数据失败：这个文件不是知识库数据库"},
        {{"--db", notADatabase, "--seller", "tb_seller", "--fast"},
         "初始化数据失败：这个文件不是知识库数据库"},
        {{"--db", empty}, "the file " + empty + " is not a knowledge database: it is empty"},
        // In the assistant's own words, as its start-up meets them.
        {{"--db", noQuestions}, "初始化数据失败：数据库中找不到表：qzn_qst"},
        {{"--db", noSettingsRow}, "参数配置出现错误，数据库已损坏"},
        {{"--script", badScript}, "cannot be played: line 1"},
        {{"--script", m_dir}, "is not a file that can be read: it is a folder"},
        {{"--script", "/dev/zero"}, "is not a file that can be read: it is not a regular file"},
        {{"--speed"}, "unknown option --speed (qzn-demo --help lists the options)"},
        {{"--mode", "fast"}, "--mode takes auto, semi or manual"},
        {{"--hold", "--fast"}, "nothing to join"},
        // An output that is one of the inputs, however it is spelled.
        {{"--db", database, "--transcript", m_dir + "/./seller.dll"}, "would overwrite the input"},
        {{"--db", database, "--transcript", m_dir + "/link.dll"}, "would overwrite the input"},
        {{"--script", script, "--transcript", script}, "would overwrite the input"},
        // An output that cannot be written, refused before the run on real time, not after it.
        {{"--transcript", m_dir}, "cannot write the transcript " + m_dir + ": it is a folder; name a file"},
        {{"--transcript", m_dir + "/none/t.jsonl"},
         "cannot write the transcript " + m_dir + "/none/t.jsonl: its folder " + m_dir +
             "/none: No such file"},
        {{"--transcript", "/dev/null"}, "cannot write the transcript /dev/null: it is not a regular file"},
        // What the assistant's own start-up would say, at once, on real time too.
        {{"--db", nullNumber}, "初始化数据失败：无效使用 Null"},
        {{"--db", noSellerColumn}, "初始化数据失败：找不到列：客服卖家账号"},
        {{"--db", endless, "--fast"}, "did not finish within 15 seconds"},
        {{"--db", otherSeller, "--seller", "tb_mine"}, "is not the database's seller account \"tb_other\""},
        {{"--db", noSeller}, "give --seller"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        // Refused at once: a start-up that failed on real time took a minute, a view that never
        // ends hung the demo; both outlast the deadline.
        const pid_t demo = spawn(kBin + "/qzn-demo", c.args, m_dir + "/bad.out");
        EXPECT_EQ(finish(demo, 60s), 2);
        // One line with the reason, not pushed off the screen by the options' list.
        const std::string out = readFile(m_dir + "/bad.out");
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_EQ(out.rfind("qzn-demo: ", 0), 0u) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
    EXPECT_EQ(readFile(notADatabase), "not a database");
    EXPECT_EQ(readFile(empty), "");
    EXPECT_EQ(readFile(script), "tb_a\t你好\n");
    EXPECT_EQ(readFile(database), readFile(kBin + "/answer.sample.dll"));
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/missing.dll"));
    for (const auto& e : std::filesystem::directory_iterator(m_dir))
        EXPECT_EQ(e.path().string().find(".dll."), std::string::npos) << e.path() << " left behind";
    // A refused run keeps no folder of its own.
    for (const auto& e : std::filesystem::directory_iterator(m_tmp))
        ADD_FAILURE() << e.path() << " left behind";
}

// Each program that would open its windows on a display that does not answer says so in one line
// and ends, having started nothing; the demo says it before it starts anything. --fast runs
// offscreen whatever the display.
TEST_F(DemoEndToEnd, OnADisplayThatDoesNotAnswerEveryProgramSaysSoInOneLine) {
    const std::string script = writeFile("one.txt", "tb_a\t你好\n");
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    // A program that went on would make its runtime folder or its desktop here.
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("QZN_DESKTOP", (m_tmp + "/desktop/desktop.sock").c_str(), 1);
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("DISPLAY", ":987", 1);
    const std::string line =
        "no X server runs at DISPLAY=:987: start one (Xvfb :987 &), set DISPLAY to one that "
        "runs, or unset DISPLAY to run offscreen\n";
    const struct {
        std::string program;
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {"Qzn智能客服", {}, 1},   {"qzn", {}, 1},
        {"qznLiveUpdate", {}, 1}, {"qznLock", {}, 1},
        {"暮钟", {}, 1},          {"imsim", {"--script", script}, 2},
        {"qzn-demo", {}, 2},      {"qzn-demo", {"--rating", "--mode", "semi"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const pid_t pid = spawn(kBin + "/" + c.program, c.args, m_dir + "/display.out");
        EXPECT_EQ(finish(pid, 60s), c.code);
        EXPECT_EQ(readFile(m_dir + "/display.out"), c.program + ": " + line);
        for (const auto& e : std::filesystem::directory_iterator(m_tmp))
            ADD_FAILURE() << e.path() << " left behind";
    }
    ::unsetenv("QZN_DESKTOP");
    const auto fast = runDemo({"--fast", "--script", script}, "fast");
    EXPECT_FALSE(fast.empty());
    ::unsetenv("DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

TEST_F(DemoEndToEnd, HelpListsTheOptionsAndReadmeNamesThemAll) {
    const pid_t demo = spawn(kBin + "/qzn-demo", {"--help"}, m_dir + "/help.out");
    ASSERT_EQ(finish(demo, 20s), 0);
    const std::string help = readFile(m_dir + "/help.out");
    ASSERT_NE(help.find("usage: qzn-demo"), std::string::npos) << help;
    const std::string readme = readFile(kSource + "/README.md");
    std::smatch m;
    std::string rest = help;
    int options = 0;
    for (static const std::regex option("  (--[a-z]+)"); std::regex_search(rest, m, option);
         rest = m.suffix()) {
        ++options;
        EXPECT_NE(readme.find("`" + m[1].str()), std::string::npos) << m[1] << " is not in README";
    }
    EXPECT_GE(options, 7);
}

TEST_F(DemoEndToEnd, ReadmeNamesEveryBenchmarkAndHowToBuildOneAlone) {
    const std::string readme = readFile(kSource + "/README.md");
    EXPECT_NE(readme.find("`cmake --build build --target NAME`"), std::string::npos);
    int benchmarks = 0;
    static const std::regex added(R"(qzn_add_bench\((\w+))");
    for (const auto& part : std::filesystem::directory_iterator(kSource + "/bench")) {
        if (part.path().extension() != ".cmake")
            continue;
        const std::string text = readFile(part.path().string());
        for (std::sregex_iterator m(text.begin(), text.end(), added), end; m != end; ++m) {
            ++benchmarks;
            EXPECT_NE(readme.find("`" + (*m)[1].str() + "`"), std::string::npos)
                << (*m)[1] << " is not in README";
        }
    }
    EXPECT_GE(benchmarks, 8);
}

TEST_F(DemoEndToEnd, ASellerGivenForADatabaseWithoutOneAnswersAndControlCharactersShowEscaped) {
    const std::string noSeller =
        databaseWith("noseller.dll", {"UPDATE qzn_setting SET [客服卖家账号] = NULL"});
    const std::string script =
        writeFile("ctl.txt", std::string("tb_\x01x\t什么时候发货？\x1b[2J") + '\0' + "after\ntb_b\t再见\n");
    const auto events =
        runDemo({"--fast", "--db", noSeller, "--seller", "青禾宝小店", "--script", script}, "ctl");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const Event& e) { return e.event == "send"; }),
              2);
    const std::string out = readFile(m_dir + "/ctl.out");
    EXPECT_NE(out.find("tb_\\x01x: 什么时候发货？\\x1b[2J\\x00after"), std::string::npos) << out;
    // The robot's closing line after a line break (CR LF) goes on a line of its own, under the reply.
    EXPECT_NE(out.find("拜拜~\n" + std::string(15, ' ') + "（本条消息由"), std::string::npos) << out;
    EXPECT_EQ(out.find("\\r"), std::string::npos) << out;
    EXPECT_EQ(readFile(noSeller), readFile(m_dir + "/noseller.dll")) << "the database given is not changed";
}

TEST_F(DemoEndToEnd, AScriptOfManyExchangesFinishesOnTheVirtualClock) {
    std::string text;
    for (int i = 0; i < 1250; ++i)
        text += "tb_" + std::to_string(i % 7) + "\t什么时候发货？\n";
    const auto events = runDemo({"--fast", "--script", writeFile("long.txt", text)}, "long", 280s);
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const Event& e) { return e.event == "send"; }),
              1250);
}

TEST_F(DemoEndToEnd, DemoShTakesRelativePathsFromTheFolderItWasStartedIn) {
    writeFile("rel.txt", "tb_lanlan\t可以退货吗？\n");
    std::filesystem::copy(kBin + "/market", m_dir + "/mymarket", std::filesystem::copy_options::recursive);
    const std::string command =
        "cd '" + m_dir + "' && QZN_BUILD_DIR='" + kBuild + "' exec bash '" + kSource +
        "/scripts/demo.sh' --fast --script rel.txt --transcript rel.jsonl --rating --market mymarket";
    const pid_t demo = spawn("/bin/sh", {"-c", command}, m_dir + "/rel.out");
    ASSERT_EQ(finish(demo, 240s), 0) << readFile(m_dir + "/rel.out");
    const auto events = readTranscript(m_dir + "/rel.jsonl");
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const Event& e) { return e.event == "send"; }),
              1);
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const Event& e) { return e.event == "rating" && e.buyer == "tb_lanlan"; }),
              1)
        << "the buyer's page came from the marketplace folder";
}

// A benchmark with a web page, run where the session gives no runtime folder, leaves none.
TEST_F(DemoEndToEnd, ABenchmarkRunLeavesNothingInTheTemporaryFolder) {
    if (!std::filesystem::exists(kBin + "/phrase_bench"))
        GTEST_SKIP() << "the benchmarks are not built";
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    ::unsetenv("XDG_RUNTIME_DIR");
    const pid_t bench = spawn(kBin + "/phrase_bench",
                              {"--benchmark_filter=BM_CreateTB/search_one", "--benchmark_min_time=0.001"},
                              m_dir + "/bench.out");
    EXPECT_EQ(finish(bench, 120s), 0) << readFile(m_dir + "/bench.out");
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    for (const auto& e : std::filesystem::directory_iterator(m_tmp))
        ADD_FAILURE() << e.path() << " left behind";
}

// scripts/install-deps.sh with packages missing, on a PATH of stand-ins that note what they were
// asked: root installs them, another user through sudo, and without sudo it says in one line
// what to do instead of failing on sudo.
TEST_F(DemoEndToEnd, InstallDepsWithoutSudoSaysToRunItAsRootOrInstallSudo) {
    const struct {
        const char* uid;
        bool sudo;
        const char* says;  // the first line on the terminal
        const char* asked; // what the stand-ins noted
    } cases[] = {
        {"0", false, "", "apt-get update -qq\n"},
        {"1000", true, "", "sudo apt-get update -qq\n"},
        {"1000", false, "install-deps.sh: ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.uid) + (c.sudo ? " with sudo" : ""));
        const std::string bin = m_dir + "/path";
        std::filesystem::remove_all(bin);
        std::filesystem::create_directory(bin);
        const std::string asked = m_dir + "/asked";
        std::filesystem::remove(asked);
        const auto standIn = [&](const std::string& name, const std::string& body) {
            std::ofstream(bin + "/" + name) << "#!/bin/sh\n" << body << "\n";
            std::filesystem::permissions(bin + "/" + name, std::filesystem::perms::owner_all);
        };
        standIn("id", std::string("echo ") + c.uid);
        standIn("dpkg-query", "exit 1");
        standIn("apt-get", "echo \"apt-get $1 $2\" >> '" + asked + "'; exit 0");
        if (c.sudo)
            standIn("sudo", "echo \"sudo $1 $2 $3\" >> '" + asked + "'; exit 0");
        for (const char* tool : {"grep", "sh"})
            std::filesystem::create_symlink("/bin/" + std::string(tool), bin + "/" + tool);
        const std::string command =
            "PATH='" + bin + "' exec /bin/bash '" + kSource + "/scripts/install-deps.sh'";
        const pid_t script = spawn("/bin/sh", {"-c", command}, m_dir + "/deps.out");
        const int code = finish(script, 30s);
        const std::string out = readFile(m_dir + "/deps.out");
        const std::string noted = readFile(asked);
        if (*c.says) {
            EXPECT_EQ(code, 1);
            EXPECT_EQ(out.rfind(c.says, 0), 0u) << out;
            EXPECT_NE(out.find("needs root, and there is no sudo: run it as root, or install sudo\n"),
                      std::string::npos)
                << out;
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
            EXPECT_EQ(noted, "");
        } else {
            EXPECT_EQ(code, 0) << out;
            EXPECT_EQ(noted.substr(0, std::strlen(c.asked)), c.asked) << noted;
        }
    }
}

// The folders of earlier demos in the temporary folder: those of this user whose process has gone
// go; the one of a process that runs, one kept (it names no process), and anything else stay.
TEST_F(DemoEndToEnd, TheNextDemoRemovesOnlyTheFoldersOfDemosThatHaveGone) {
    const pid_t ended = spawn("/bin/sleep", {"60"});
    ASSERT_GT(ended, 0);
    const std::string endedOwner = ownerLine(ended);
    ::kill(ended, SIGKILL);
    finish(ended, 10s);
    const std::string self = ownerLine(::getpid());
    std::istringstream fields(self);
    std::string pid, start, boot;
    fields >> pid >> start >> boot;
    ASSERT_FALSE(boot.empty()) << self;
    const struct {
        std::string name;
        std::string owner; // empty: no owner file
        bool removed;
    } cases[] = {
        {"qzn-demo-ended", endedOwner, true},
        {"qzn-demo-reused", pid + " 1 " + boot, true},             // the pid now names another process
        {"qzn-demo-rebooted", pid + " " + start + " other", true}, // the same numbers before a reboot
        {"qzn-demo-running", self, false},
        {"qzn-demo-kept", "", false},
        {"qzn-demo-garbled", "not an owner", false},
        {"qzn-test-ended", endedOwner, false},
    };
    for (const auto& c : cases) {
        std::filesystem::create_directories(m_tmp + "/" + c.name + "/program");
        if (!c.owner.empty())
            std::ofstream(m_tmp + "/" + c.name + "/owner") << c.owner << "\n";
    }
    // Only linked there: neither the link is followed nor its target touched.
    std::filesystem::create_directories(m_dir + "/elsewhere");
    std::ofstream(m_dir + "/elsewhere/owner") << endedOwner << "\n";
    std::filesystem::create_directory_symlink(m_dir + "/elsewhere", m_tmp + "/qzn-demo-link");
    // Another user's, where this test may give one away.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        std::filesystem::create_directory(m_tmp + "/qzn-demo-nobody");
        std::ofstream(m_tmp + "/qzn-demo-nobody/owner") << endedOwner << "\n";
        ASSERT_EQ(::chown((m_tmp + "/qzn-demo-nobody").c_str(), 65534, 65534), 0);
    }

    const std::vector<std::string> removed = removeAbandonedFolders(m_tmp);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!std::filesystem::exists(m_tmp + "/" + c.name), c.removed);
        EXPECT_EQ(std::count(removed.begin(), removed.end(), m_tmp + "/" + c.name), c.removed ? 1 : 0);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(m_tmp + "/qzn-demo-link"));
    EXPECT_TRUE(std::filesystem::exists(m_dir + "/elsewhere/owner"));
    EXPECT_EQ(std::filesystem::exists(m_tmp + "/qzn-demo-nobody"), asRoot);
    std::filesystem::remove_all(m_tmp);
    std::filesystem::create_directory(m_tmp);

    // A folder names the demo that made it until it is kept.
    DemoFolder folder;
    ASSERT_EQ(folder.make(kBin, kBin + "/answer.sample.dll"), "");
    std::ifstream owner(folder.ownerPath());
    std::string line;
    std::getline(owner, line);
    EXPECT_EQ(line, self);
    folder.keep();
    EXPECT_FALSE(std::filesystem::exists(folder.ownerPath()));
    std::filesystem::remove_all(folder.path());
}

// A program ending as the demo ends (the desktop service) still writes into its own folder inside
// the demo's and then removes it: the demo's folder goes all the same.
TEST_F(DemoEndToEnd, AFolderAProgramStillWritesIntoAsTheDemoEndsIsRemovedAllTheSame) {
    namespace fs = std::filesystem;
    std::string path;
    std::atomic<bool> writing{false};
    std::thread program;
    {
        DemoFolder folder;
        ASSERT_EQ(folder.make(kBin, kBin + "/answer.sample.dll"), "");
        path = folder.path();
        const std::string own = path + "/desktop";
        program = std::thread([own, &writing] {
            const auto until = std::chrono::steady_clock::now() + 200ms;
            for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
                std::error_code ec;
                fs::create_directory(own, ec);
                std::ofstream(own + "/f" + std::to_string(i % 50)) << i;
                fs::remove(own + "/f" + std::to_string((i + 25) % 50), ec);
                writing = true;
            }
            std::error_code ec;
            fs::remove_all(own, ec);
        });
        while (!writing)
            std::this_thread::yield();
    }
    program.join();
    EXPECT_FALSE(fs::exists(path)) << "left: " << ::testing::PrintToString(e2e::entries(path));
}

// The demo started in a process group of its own, on real time.
class DemoStopped : public DemoEndToEnd {
protected:
    void SetUp() override {
        DemoEndToEnd::SetUp();
        // Orphans come to this process, which reaps them below.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    // Starts the demo and waits until its output shows the text.
    void start(std::vector<std::string> args, const std::string& shows) {
        m_transcript = m_dir + "/pause.jsonl";
        args.insert(args.end(), {"--transcript", m_transcript});
        m_demo = spawn(kBin + "/qzn-demo", args, m_dir + "/pause.out", false, true);
        ASSERT_GT(m_demo, 0);
        ASSERT_TRUE(eventually([&] { return output().find(shows) != std::string::npos; }, 90s)) << output();
        m_folder = demoFolderOf(output());
        ASSERT_FALSE(m_folder.empty());
    }
    // With a pause in the script after the first answer.
    void startPaused() {
        start({"--script", writeFile("pause.txt", "tb_a\t什么时候发货？\nsleep 120\ntb_b\t可以退货吗？\n")},
              "→ tb_a");
    }
    std::string output() { return readFile(m_dir + "/pause.out"); }
    void TearDown() override {
        if (m_demo > 0)
            ::kill(-m_demo, SIGKILL);
        reapGroup();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
        DemoEndToEnd::TearDown();
    }
    // Whether a process of the demo's group is still there (the orphans are reaped meanwhile).
    bool reapGroup() {
        while (::waitpid(-m_demo, nullptr, WNOHANG) > 0) {
        }
        return ::kill(-m_demo, 0) == 0;
    }
    // The demo's child of that name.
    pid_t childNamed(const std::string& name) {
        for (const auto& e : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(e.path() / "stat");
            std::string line;
            std::getline(stat, line);
            const auto open = line.find('('), close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos ||
                line.substr(open + 1, close - open - 1) != name)
                continue;
            std::istringstream rest(line.substr(close + 2));
            std::string state;
            pid_t parent = 0;
            rest >> state >> parent;
            if (parent == m_demo)
                return std::stoi(e.path().filename().string());
        }
        return -1;
    }

    // A variable of the process's environment, empty when it has none.
    static std::string environmentOf(pid_t pid, const std::string& name) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/environ");
        for (std::string variable; std::getline(in, variable, '\0');)
            if (variable.rfind(name + "=", 0) == 0)
                return variable.substr(name.size() + 1);
        return {};
    }
    // The process of that name on the desktop at the address, whoever started it.
    static pid_t processOn(const std::string& address, const std::string& name) {
        for (const auto& e : std::filesystem::directory_iterator("/proc")) {
            std::ifstream comm(e.path() / "comm");
            std::string line;
            std::getline(comm, line);
            if (line != name)
                continue;
            const pid_t pid = std::atoi(e.path().filename().c_str());
            if (environmentOf(pid, "QZN_DESKTOP") == address)
                return pid;
        }
        return -1;
    }

    pid_t m_demo = -1;
    std::string m_transcript;
    std::string m_folder;
};

TEST_F(DemoStopped, SigtermEndsEveryProgramAndRemovesWhatTheDemoMade) {
    ASSERT_NO_FATAL_FAILURE(startPaused());
    ASSERT_EQ(::kill(m_demo, SIGTERM), 0);
    EXPECT_EQ(finish(m_demo, 30s), 128 + SIGTERM);
    EXPECT_NE(readFile(m_dir + "/pause.out").find("stopped by SIGTERM"), std::string::npos)
        << readFile(m_dir + "/pause.out");
    EXPECT_TRUE(eventually([&] { return !reapGroup(); }, 30s)) << "programs of the demo are left";
    EXPECT_FALSE(std::filesystem::exists(m_folder));
    for (const auto& e : std::filesystem::directory_iterator(m_dir))
        EXPECT_EQ(e.path().string().find("pause.jsonl"), std::string::npos) << e.path() << " left behind";
}

// Ctrl+C in the terminal sends SIGINT to the demo and every program it started at once: the
// programs end while the desktop service they talk to is still there, so none of them reports it
// gone.
TEST_F(DemoStopped, CtrlCToTheWholeGroupEndsEveryProgramQuietly) {
    ASSERT_NO_FATAL_FAILURE(
        start({"--verbose", "--hold", "--script", writeFile("one.txt", "tb_a\t可以退货吗？\n")},
              "stays up until SIGTERM or SIGINT"));
    ASSERT_EQ(::kill(-m_demo, SIGINT), 0);
    EXPECT_EQ(finish(m_demo, 60s), 0) << output();
    EXPECT_TRUE(eventually([&] { return !reapGroup(); }, 30s)) << "programs of the demo are left";
    EXPECT_EQ(output().find("the desktop service has gone"), std::string::npos) << output();
}

// An assistant that dies is a failed run, not one whose assistant was closed, and the demo names
// the signal and when it came.
TEST_F(DemoStopped, AnAssistantThatDiesFailsTheRunNamingItsSignal) {
    const struct {
        bool hold;
        int signal;
        const char* died;
        const char* when;
    } cases[] = {
        {true, SIGSEGV, "the assistant died of SIGSEGV", "while the suite was held"},
        {false, SIGABRT, "the assistant died of SIGABRT", "in the middle of the conversation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.died);
        if (c.hold)
            ASSERT_NO_FATAL_FAILURE(
                start({"--hold", "--script", writeFile("one.txt", "tb_a\t可以退货吗？\n")},
                      "stays up until SIGTERM or SIGINT"));
        else
            ASSERT_NO_FATAL_FAILURE(startPaused());
        const pid_t assistant = childNamed("Qzn智能客服");
        ASSERT_GT(assistant, 0);
        ASSERT_EQ(::kill(assistant, c.signal), 0);
        EXPECT_EQ(finish(m_demo, 60s), 1) << output();
        const std::string out = output();
        EXPECT_NE(out.find(c.died), std::string::npos) << out;
        EXPECT_NE(out.find(c.when), std::string::npos) << out;
        EXPECT_TRUE(eventually([&] { return !reapGroup(); }, 30s)) << "programs of the demo are left";
        std::filesystem::remove_all(m_folder);
    }
}

TEST_F(DemoStopped, ProgramsEndWithTheDemoEvenWhenItIsKilled) {
    ASSERT_NO_FATAL_FAILURE(startPaused());
    ASSERT_GT(childNamed("qzn-desktopd"), 0);
    ASSERT_EQ(::kill(m_demo, SIGKILL), 0);
    EXPECT_EQ(finish(m_demo, 30s), 128 + SIGKILL);
    // The parent-death signal ends the service, the assistant and the simulator.
    EXPECT_TRUE(eventually([&] { return !reapGroup(); }, 30s)) << "programs of the demo are left";
    // Its folder is left, until the next demo starts.
    EXPECT_TRUE(std::filesystem::exists(m_folder));
    runDemo({"--fast", "--script", writeFile("one.txt", "tb_a\t你好\n")}, "next");
    EXPECT_FALSE(std::filesystem::exists(m_folder));
}

TEST_F(DemoStopped, TheLostDesktopServiceIsNoticedAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startPaused());
    const pid_t service = childNamed("qzn-desktopd");
    ASSERT_GT(service, 0);
    ASSERT_EQ(::kill(service, SIGKILL), 0);
    // Said at once; before, the demo noticed only when a request to the service timed out (30 s).
    EXPECT_TRUE(
        eventually([&] { return output().find("the desktop service has gone") != std::string::npos; }, 20s))
        << output();
    EXPECT_EQ(finish(m_demo, 60s), 1);
    const std::string out = output();
    // A failed run keeps its folder for a look.
    EXPECT_NE(out.find("the demo's folder is kept: " + m_folder), std::string::npos) << out;
    EXPECT_TRUE(eventually([&] { return !reapGroup(); }, 30s)) << "programs of the demo are left";
}

// Runs qzn-desktopctl against the held suite; its JSON lines.
std::vector<QJsonObject> ctl(const std::string& address, std::vector<std::string> args, int* code = nullptr) {
    args.insert(args.begin(), {"--desktop", address});
    char pattern[] = "/tmp/qzn-e2e-ctl-XXXXXX";
    const int fd = ::mkstemp(pattern);
    ::close(fd);
    const pid_t pid = spawn(kBin + "/qzn-desktopctl", args, pattern);
    const int rc = finish(pid, 60s);
    if (code)
        *code = rc;
    std::vector<QJsonObject> lines;
    std::ifstream in(pattern);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("{", 0) == 0)
            lines.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    ::unlink(pattern);
    return lines;
}

std::string one(const std::vector<QJsonObject>& lines, const char* key = "hwnd") {
    return lines.empty() ? std::string("0") : std::to_string(lines.front().value(key).toInteger());
}

TEST_F(DemoStopped, HoldKeepsTheSuiteUpForTheDesktopToolUntilSigterm) {
    ASSERT_NO_FATAL_FAILURE(start({"--hold", "--script", writeFile("one.txt", "tb_a\t可以退货吗？\n")},
                                  "stays up until SIGTERM or SIGINT"));
    const std::string address = m_folder + "/desktop/desktop.sock";
    // The simulator stays too, for a person to watch its chats or join.
    const pid_t simulator = childNamed("imsim");
    ASSERT_GT(simulator, 0) << "the simulator ended with its script";
    int code = -1;
    const std::string main =
        one(ctl(address, {"find", "--caption", kMainCaption, "--class", kFormClass}, &code));
    ASSERT_EQ(code, 0);

    // The keyword test: a question typed in, Enter, the robot's answer read back.
    const std::string frame =
        one(ctl(address, {"find-child", main, "--class", "ThunderRT6Frame", "--text", "关键字测试："}));
    const std::string question = one(ctl(address, {"find-child", frame, "--class", "ThunderRT6TextBox"}));
    const std::string reply =
        one(ctl(address, {"find-child", frame, "--class", "ThunderRT6TextBox", "--nth", "2"}));
    ctl(address, {"set", question, "什么时候发货？"}, &code);
    EXPECT_EQ(code, 0);
    ctl(address, {"key", question, "enter"}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(eventually(
        [&] {
            const auto got = ctl(address, {"get", reply});
            return !got.empty() && got[0].value("text").toString().startsWith("亲，下午四点前付款");
        },
        20s));

    // The settings dialog from the menu.
    std::map<std::string, std::string> items;
    for (const auto& item : ctl(address, {"menu", main}))
        items[item.value("path").toString().toStdString()] = std::to_string(item.value("id").toInt());
    ASSERT_TRUE(items.count("设置/参数设置")) << items.size();
    ctl(address, {"menu", main, items["设置/参数设置"]}, &code);
    EXPECT_EQ(code, 0);
    ctl(address, {"wait", "--caption", "青禾宝-->参数设置", "--timeout", "20"}, &code);
    EXPECT_EQ(code, 0);
    // The tools start from the demo's program folder as from an installed suite's, on the demo's
    // desktop and with its stand-in root, never the user's own.
    const struct {
        const char* item;
        const char* caption;
        const char* program;
    } tools[] = {
        {"工具/离开，锁住电脑", "青禾宝——专用挂机锁", "qznLock"},
        {"工具/暮钟助手", "青禾宝-关机助手", "暮钟"},
        {"工具/中差评/显示中差评窗口", "青禾宝->中差评工具", "qzn"},
    };
    std::vector<pid_t> started;
    for (const auto& t : tools) {
        SCOPED_TRACE(t.item);
        ASSERT_TRUE(items.count(t.item));
        ctl(address, {"menu", main, items[t.item]}, &code);
        EXPECT_EQ(code, 0);
        ctl(address, {"wait", "--caption", t.caption, "--timeout", "30"}, &code);
        ASSERT_EQ(code, 0) << "no window " << t.caption;
        const auto windows = ctl(address, {"windows", "--caption", t.caption});
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0].value("program").toString().toStdString(), std::string(t.program) + ".exe");
        const pid_t pid = processOn(address, t.program);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(environmentOf(pid, "QZN_ROOT"), m_folder + "/root");
        EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe"),
                  std::filesystem::path(kBin) / t.program);
        EXPECT_TRUE(ctl(address, {"boxes"}).empty()) << "a tool said it is not installed";
        started.push_back(pid);
    }

    ASSERT_EQ(::kill(m_demo, SIGTERM), 0);
    // 0 only when the simulator, too, ended cleanly on its SIGTERM.
    EXPECT_EQ(finish(m_demo, 60s), 0) << output();
    EXPECT_TRUE(eventually([&] { return !reapGroup(); }, 30s)) << "programs of the demo are left";
    EXPECT_NE(::kill(simulator, 0), 0) << "the simulator is left";
    // The tools, in sessions of their own, end with the demo's desktop; this test reaps them.
    for (const pid_t pid : started)
        EXPECT_TRUE(eventually(
            [&] {
                ::waitpid(pid, nullptr, WNOHANG);
                return ::kill(pid, 0) != 0;
            },
            30s))
            << "a tool started from the menu is left: " << pid;
    EXPECT_FALSE(std::filesystem::exists(m_folder));
    const auto events = readTranscript(m_transcript);
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const Event& e) { return e.event == "send"; }),
              1);
}

// The assistant alone on a desktop of the test's own.
class AssistantOnDesktop : public DemoEndToEnd {
protected:
    void SetUp() override {
        DemoEndToEnd::SetUp();
        ASSERT_EQ(m_folder.make(kBin, kBin + "/answer.sample.dll"), "");
        ::setenv("QZN_DESKTOP", m_folder.desktopAddress().c_str(), 1);
        ::setenv("QZN_PROGRAM_DIR", m_folder.programFolder().c_str(), 1);
        ::setenv("QZN_ROOT", m_folder.root().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::string error;
        m_desktop =
            dt::RemoteDesktop::connect(m_folder.desktopAddress(), "test.exe", &error, kBin + "/qzn-desktopd");
        ASSERT_TRUE(m_desktop) << error;
        m_scoped = std::make_unique<dt::ScopedDesktop>(*m_desktop);
        m_first = spawn(kBin + "/Qzn智能客服", {}, m_dir + "/first.out");
        ASSERT_GT(m_first, 0);
        // Start-up has finished once the seller account is shown.
        ASSERT_TRUE(eventually(
            [&] { return mainWindows().size() == 1 && findControls(mainWindows().front()).ready(); }, 30s));
    }
    void TearDown() override {
        if (m_first > 0)
            finish(m_first, 0s);
        m_scoped.reset();
        m_desktop.reset();
        for (const char* name : {"QZN_DESKTOP", "QZN_PROGRAM_DIR", "QZN_ROOT"})
            ::unsetenv(name);
        DemoEndToEnd::TearDown();
    }

    // Runs the main window's menu items by their paths ("知识库/知识库"), as the menus would, each
    // once its window is there; a tool that is not in the program folder leaves its box up.
    void openThroughMenus(dt::Hwnd main, const std::vector<std::pair<std::string, std::string>>& items) {
        std::map<std::string, int> ids;
        for (const auto& item : ctl(m_folder.desktopAddress(), {"menu", std::to_string(main)}))
            ids[item.value("path").toString().toStdString()] = item.value("id").toInt();
        for (const auto& [path, caption] : items) {
            SCOPED_TRACE(path);
            ASSERT_TRUE(ids.count(path));
            ASSERT_TRUE(dt::postMessage(main, dt::WM_COMMAND, static_cast<dt::WParam>(ids[path]), 0));
            ASSERT_TRUE(eventually(
                [&] {
                    const dt::Hwnd h = dt::findWindow(std::nullopt, caption);
                    return h != 0 && dt::isWindowVisible(h);
                },
                20s));
        }
    }
    // What the web engine and the C library say when a page outlives its profile or the heap is hurt.
    static void expectCleanEnd(const std::string& said) {
        for (const char* fault : {"WebEnginePage still not deleted", "free()", "double free", "corrupted"})
            EXPECT_EQ(said.find(fault), std::string::npos) << said;
    }

    std::vector<dt::Hwnd> mainWindows() {
        std::vector<dt::Hwnd> out;
        for (dt::Hwnd h = dt::findWindowEx(0, 0, std::string(kFormClass), std::string(kMainCaption)); h;
             h = dt::findWindowEx(0, h, std::string(kFormClass), std::string(kMainCaption)))
            out.push_back(h);
        return out;
    }

    DemoFolder m_folder;
    std::unique_ptr<dt::RemoteDesktop> m_desktop;
    std::unique_ptr<dt::ScopedDesktop> m_scoped;
    pid_t m_first = -1;
};

TEST_F(AssistantOnDesktop, ASecondStartBringsTheFirstForward) {
    const dt::Hwnd first = mainWindows().front();
    // Another window in front first, so that bringing forward shows.
    dt::WindowSpec spec;
    spec.className = "Notepad";
    spec.title = "另一个程序";
    spec.rect = {0, 0, 300, 200};
    spec.style = dt::WS_VISIBLE;
    const dt::Hwnd other = dt::createWindow(spec);
    ASSERT_TRUE(dt::setForegroundWindow(other));
    ASSERT_EQ(dt::getForegroundWindow(), other);

    const pid_t second = spawn(kBin + "/Qzn智能客服", {}, m_dir + "/second.out");
    EXPECT_EQ(finish(second, 30s), 0);
    EXPECT_EQ(mainWindows(), std::vector<dt::Hwnd>{first});
    EXPECT_TRUE(eventually([&] { return dt::getForegroundWindow() == first; }, 10s));
    int status = 0;
    EXPECT_EQ(::waitpid(m_first, &status, WNOHANG), 0) << "the first assistant still runs";
}

TEST_F(AssistantOnDesktop, WmCloseFromAnotherProgramEndsTheAssistantWhileItsToastIsUp) {
    const dt::Hwnd main = mainWindows().front();
    // A work-mode notice puts the toast up; the close comes while it stands.
    const dt::Hwnd fullAutomatic = findControls(main).fullAutomatic;
    ASSERT_NE(fullAutomatic, 0u);
    ASSERT_TRUE(dt::postMessage(fullAutomatic, dt::BM_CLICK, 0, 0));
    dt::Hwnd toast = 0;
    ASSERT_TRUE(eventually(
        [&] {
            toast = dt::findWindow(std::string(kFormClass), std::string("青禾宝-->温馨提示"));
            return toast != 0 && dt::isWindowVisible(toast);
        },
        10s));

    ASSERT_TRUE(dt::postMessage(main, dt::WM_CLOSE, 0, 0));
    EXPECT_EQ(finish(m_first, 30s), 0);
    m_first = -1;
    EXPECT_FALSE(dt::isWindow(main));
    EXPECT_FALSE(dt::isWindow(toast));
    EXPECT_TRUE(mainWindows().empty());
}

// Every docked dialog with a page or a list, the calendar, and the rating checker's item, whose
// program is not in the folder: its box stays up, owned by the dialog opened last.
const std::vector<std::pair<std::string, std::string>> kDialogs = {
    {"知识库/知识库", "知识库：问题-答案"},
    {"知识库/培训机器人", "青禾宝-->培训机器人-模拟环境--对话情景"},
    {"知识库/广告语设置", "清禾宝--广告语-随机回复"},
    {"知识库/常用语设置", "常用语管理"},
    {"工具/其他/日历查询", "禾宝日历"},
    {"工具/中差评/显示中差评窗口", "打开失败"},
};

TEST_F(AssistantOnDesktop, AStopSignalWithItsDialogsOpenUnloadsEveryFormBeforeThePagesGo) {
    ASSERT_NO_FATAL_FAILURE(openThroughMenus(mainWindows().front(), kDialogs));
    ASSERT_EQ(::kill(m_first, SIGINT), 0);
    EXPECT_EQ(finish(m_first, 60s), 128 + SIGINT);
    m_first = -1;
    expectCleanEnd(readFile(m_dir + "/first.out"));
}

// The close comes while a message box's loop runs, and the main window's unload unloads the
// dialogs meanwhile: the box's owner, or the dialog whose own handler waits for its box.
TEST_F(AssistantOnDesktop, WmCloseWhileADialogsMessageBoxIsUpEndsTheAssistantCleanly) {
    const dt::Hwnd main = mainWindows().front();
    ASSERT_NO_FATAL_FAILURE(openThroughMenus(main, kDialogs));
    ASSERT_TRUE(dt::postMessage(main, dt::WM_CLOSE, 0, 0));
    EXPECT_EQ(finish(m_first, 60s), 0);
    m_first = -1;
    expectCleanEnd(readFile(m_dir + "/first.out"));
    EXPECT_TRUE(mainWindows().empty());
}

TEST_F(AssistantOnDesktop, WmCloseWhileADialogWaitsForItsOwnBoxEndsTheAssistantCleanly) {
    const dt::Hwnd main = mainWindows().front();
    ASSERT_NO_FATAL_FAILURE(openThroughMenus(main, {{"知识库/广告语设置", "清禾宝--广告语-随机回复"}}));
    const std::string address = m_folder.desktopAddress();
    const std::string form =
        std::to_string(dt::findWindow(std::nullopt, std::string("清禾宝--广告语-随机回复")));
    int code = -1;
    const auto add =
        ctl(address, {"find-child", form, "--class", "ThunderRT6CommandButton", "--text", "添 加"}, &code);
    ASSERT_EQ(code, 0);
    // Nothing typed: the add button's handler says so in a box and goes on once it is answered.
    ASSERT_TRUE(
        dt::postMessage(static_cast<dt::Hwnd>(add.front().value("hwnd").toInteger()), dt::BM_CLICK, 0, 0));
    ASSERT_TRUE(
        eventually([&] { return dt::findWindow(std::nullopt, std::string("青禾宝智能客服人")) != 0; }, 20s));
    ASSERT_TRUE(dt::postMessage(main, dt::WM_CLOSE, 0, 0));
    EXPECT_EQ(finish(m_first, 60s), 0);
    m_first = -1;
    expectCleanEnd(readFile(m_dir + "/first.out"));
}

} // namespace
} // namespace qzn::demo
