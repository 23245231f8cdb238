#include "kefujiqiren/engine/Mod1Start.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "platform/db/Database.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/paths/Paths.h"
#include "platform/process/Process.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace qzn;
using namespace qzn::engine;

namespace {

// Controls by name, as the settings dialog carries them.
class FakeControls : public ControlAccess {
public:
    bool hasControl(const std::string& name) const override {
        return texts.count(name) > 0 || values.count(name) > 0;
    }
    std::string text(const std::string& name) const override {
        auto it = texts.find(name);
        return it == texts.end() ? std::string() : it->second;
    }
    void setText(const std::string& name, const std::string& text) override { texts[name] = text; }
    int value(const std::string& name) const override {
        auto it = values.find(name);
        return it == values.end() ? 0 : it->second;
    }
    void setValue(const std::string& name, int value) override { values[name] = value; }

    std::map<std::string, std::string> texts;
    std::map<std::string, int> values;
};

class FakeMain : public KfHost {
public:
    std::string myName() const override { return name; }
    void setMyName(const std::string& text) override { name = text; }
    void appendHistory(const std::string& text) override { history += text; }
    std::string historyText() const override { return history; }
    void appendFail(const std::string& text) override { fail += text; }
    std::string failText() const override { return fail; }
    void setTempText(const std::string& text) override { temp = text; }
    std::string tempText() const override { return temp; }
    void addHtml(const std::string& html) override { htmls.push_back(html); }
    void startTimer2() override { timer2 = true; }
    void stopTimer2() override { timer2 = false; }
    bool timer2Enabled() const override { return timer2; }
    bool isVisible() const override { return true; }
    desktop::Hwnd hwnd() const override { return 0; }

    std::string name, history, fail, temp;
    std::vector<std::string> htmls;
    bool timer2 = true;
};

// The forms of start-up, recording what start-up asked of them and when.
class FakeHost : public StartupHost {
public:
    KfHost* showMainWindow(const std::string& caption) override {
        steps.push_back("main:" + caption);
        sellerAtLoad = memory().settings.sellerAccount;
        runStateAtLoad = memory().runState;
        return &main;
    }
    ControlAccess* loadSettingsDialogHidden() override {
        steps.push_back("dialog");
        showSettings(dialog); // the dialog's load shows the still empty record
        return &dialog;
    }
    void endProgram() override { steps.push_back("end"); }

    FakeMain main;
    FakeControls dialog;
    std::vector<std::string> steps;
    std::string sellerAtLoad = "?";
    int runStateAtLoad = 99;
};

struct SettingsRow {
    db::Value seller = "tb_seller";
    db::Value autoSend = -1;
    db::Value greeting = "您好";
    db::Value poorLimit = 3;
    db::Value poorReply = "请稍等";
    db::Value regreet = 5;
    db::Value regreetText = "在吗";
    db::Value maxAuto = 20;
    db::Value closing = "再见";
    db::Value passed = 1;
};

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        paths::setProgramFolder(folder);
        paths::setRoot(folder + "/root");
        process::setBackend(&processes);
        resetMemory();
        setKfHost(nullptr);
        setSettingsDialog(nullptr);
        buildConnString(folder + "\\answer.dll");
    }
    void TearDown() override {
        setKfHost(nullptr);
        setSettingsDialog(nullptr);
        resetMemory();
        process::setBackend(nullptr);
        paths::setProgramFolder({});
        paths::setRoot({});
    }

    db::Database database() {
        auto db = db::Database::create(folder + "/answer.dll");
        EXPECT_TRUE(db.ok()) << db.error();
        return std::move(*db);
    }
    void addRandom(db::Database& db, db::Value text) {
        ASSERT_TRUE(db.execute("insert into qzn_rnd(ASW) values(?)", {text}).ok());
    }
    void addSettings(db::Database& db, const SettingsRow& r) {
        auto done = db.execute("insert into qzn_setting(客服卖家账号, 自动发送, 随机打招呼, 匹配不理想次数, "
                               "匹配不理想后说, 再主动打招呼间隔分钟, 再打招呼时说, 自动聊最大次数, 结束语, "
                               "启用审核通过的) values(?,?,?,?,?,?,?,?,?,?)",
                               {r.seller, r.autoSend, r.greeting, r.poorLimit, r.poorReply, r.regreet,
                                r.regreetText, r.maxAuto, r.closing, r.passed});
        ASSERT_TRUE(done.ok()) << done.error();
    }

    desktop::TestDesktop td{"Qzn智能客服.exe"};
    process::RecordingBackend processes;
    TempFolder m_temp{TempFolder::Use::Plain, "qzn-start"};
    std::string folder = m_temp.path;
    FakeHost host;
};

TEST_F(Startup, MainRunsItsStepsInOrderAndFillsTheMemory) {
    {
        auto db = database();
        addRandom(db, "亲，在的");
        addRandom(db, db::Value()); // a Null reply reads as empty text
        addSettings(db, SettingsRow{});
    }
    const std::int64_t startMs = td.loop().nowMs();

    EXPECT_EQ(Main(host), StartResult::Running);

    // Registration first, minimised with focus, not waited for.
    ASSERT_FALSE(processes.entries.empty());
    EXPECT_EQ(processes.entries[0].commandLine, "regsvr32  Lumo.ocx -s");
    EXPECT_EQ(processes.entries[0].mode, process::ShowMode::MinimizedFocus);
    EXPECT_EQ(host.steps, (std::vector<std::string>{"main:青禾宝智能客服助手", "dialog"}));
    // The main window loads before anything is read.
    EXPECT_EQ(host.sellerAtLoad, "");
    EXPECT_EQ(host.runStateAtLoad, 0);

    const RobotMemory& mem = memory();
    EXPECT_EQ(mem.iniPath, folder + "\\qzn.ini");
    EXPECT_EQ(mem.connString, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + folder +
                                  "\\answer.dll;Persist Security Info=False;");
    const std::int64_t waited = td.loop().nowMs() - startMs;
    EXPECT_GE(waited, 1000);
    EXPECT_LE(waited, 2200);

    EXPECT_EQ(mem.randomReplies, (std::vector<std::string>{"亲，在的", ""}));
    EXPECT_EQ(mem.settings.sellerAccount, "tb_seller");
    EXPECT_EQ(mem.settings.greeting, "您好");
    EXPECT_EQ(mem.settings.poorLimit, 3);
    EXPECT_EQ(mem.settings.poorReply, "请稍等");
    EXPECT_EQ(mem.settings.regreetMinutes, 5);
    EXPECT_EQ(mem.settings.regreetText, "在吗");
    EXPECT_EQ(mem.settings.maxAutoReplies, 20);
    EXPECT_EQ(mem.settings.closingLine, "再见");
    EXPECT_EQ(mem.settings.approvedOnly, 1);
    // "自动发送" -1 leaves the robot stopped, and the dialog shows "自动发送" chosen.
    EXPECT_EQ(mem.runState, -1);
    EXPECT_EQ(host.dialog.value("OptSend(0)"), -1);
    EXPECT_EQ(host.dialog.text("TxtMyName"), "tb_seller");
    EXPECT_EQ(host.dialog.text("TxtSunErr"), "3");
    EXPECT_EQ(host.dialog.value("ChkPassed"), 1);
    EXPECT_EQ(host.main.name, "tb_seller");
    EXPECT_EQ(kfHost(), &host.main);
    EXPECT_EQ(settingsDialog(), &host.dialog);

    // Every slot at its start value, limitTime the start-up time.
    for (const BuyerSlot& slot : mem.buyerSlots) {
        EXPECT_EQ(slot.buyerName, "");
        EXPECT_EQ(slot.poorCount, 0);
        EXPECT_EQ(slot.limitTime, td.loop().epochMs());
        EXPECT_EQ(slot.chatWindow, 0u);
        EXPECT_EQ(slot.lastReply, "0");
    }
    EXPECT_EQ(mem.buyerCount, 0);
    EXPECT_EQ(mem.workMode, 0);
    EXPECT_TRUE(td.boxes().empty());
}

TEST_F(Startup, RandomRepliesFallBackToTheBuiltInOnesOnlyWhenTheTableIsEmpty) {
    {
        auto db = database();
        addSettings(db, SettingsRow{});
    }
    ASSERT_TRUE(initData(host));
    EXPECT_EQ(memory().randomReplies, (std::vector<std::string>{"恩？", "哦", "是吧"}));

    {
        auto db = database();
        addRandom(db, "嗯嗯");
    }
    ASSERT_TRUE(initData(host));
    EXPECT_EQ(memory().randomReplies, (std::vector<std::string>{"嗯嗯"}));
    EXPECT_EQ(drawRandomReply(), "嗯嗯");
}

TEST_F(Startup, SeveralSettingsRowsTakeTheFirstAndANullSellerIsEmpty) {
    {
        auto db = database();
        SettingsRow first;
        first.seller = db::Value();
        first.autoSend = 0;
        addSettings(db, first);
        SettingsRow second;
        second.seller = "other";
        addSettings(db, second);
    }
    memory().runState = 1;
    ASSERT_TRUE(initData(host));
    EXPECT_EQ(memory().settings.sellerAccount, "");
    EXPECT_EQ(memory().runState, 0);
    EXPECT_TRUE(td.boxes().empty());
}

TEST_F(Startup, BadDataShowsItsMessageAndEndsTheProgram) {
    struct Case {
        const char* what;
        bool withFile;
        std::function<void(SettingsRow&)> row; // null: no settings row
        std::string text;
    };
    const std::vector<Case> cases = {
        {"no settings row", true, nullptr, "参数配置出现错误，数据库已损坏"},
        {"Null in a number column", true, [](SettingsRow& r) { r.poorLimit = db::Value(); },
         "初始化数据失败：无效使用 Null"},
        {"Null in a text column", true, [](SettingsRow& r) { r.closing = db::Value(); },
         "初始化数据失败：无效使用 Null"},
        {"a number out of range", true, [](SettingsRow& r) { r.regreet = 40000; }, "初始化数据失败：溢出"},
        {"no database", false, nullptr, "初始化数据失败："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(folder + "/answer.dll");
        if (c.withFile) {
            auto db = database();
            if (c.row) {
                SettingsRow r;
                c.row(r);
                addSettings(db, r);
            }
        }
        td.messageBoxes().clear();
        host.steps.clear();
        buildConnString(folder + "\\answer.dll");

        EXPECT_FALSE(initData(host));
        ASSERT_EQ(td.boxes().size(), 1u);
        EXPECT_EQ(td.boxes()[0].text.rfind(c.text, 0), 0u) << td.boxes()[0].text;
        EXPECT_EQ(td.boxes()[0].title, "青禾宝智能客服人");
        EXPECT_EQ(td.boxes()[0].buttons(), desktop::MB_OK);
        EXPECT_EQ(host.steps, std::vector<std::string>{"end"});
    }
}

// What reaches the seller names the fault in Chinese: a missing file, a file that is no knowledge
// database, a missing table or column; a reply table without its column is no empty reply list.
TEST_F(Startup, ADamagedDatabaseIsDescribedInChinese) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string text;
    };
    const std::string file = folder + "/answer.dll";
    const std::vector<Case> cases = {
        {"no file", [] {}, "初始化数据失败：找不到数据库文件：" + file},
        {"not a database", [&] { std::ofstream(file) << "just some text, no database at all........."; },
         "初始化数据失败：这个文件不是知识库数据库"},
        {"no reply table",
         [&] {
             auto db = database();
             ASSERT_TRUE(db.execute("drop table qzn_rnd").ok());
         },
         "初始化数据失败：数据库中找不到表：qzn_rnd"},
        {"no reply column",
         [&] {
             auto db = database();
             addSettings(db, SettingsRow{});
             ASSERT_TRUE(db.execute("drop table qzn_rnd").ok());
             ASSERT_TRUE(db.execute("create table qzn_rnd(id integer primary key, other text)").ok());
         },
         "初始化数据失败：表 qzn_rnd 中找不到列：ASW"},
        {"no settings column",
         [&] {
             auto db = database();
             ASSERT_TRUE(db.execute("alter table qzn_setting drop column 结束语").ok());
             ASSERT_TRUE(
                 db.execute("insert into qzn_setting(客服卖家账号, 自动发送, 随机打招呼, 匹配不理想次数, "
                            "匹配不理想后说, 再主动打招呼间隔分钟, 再打招呼时说, 自动聊最大次数, "
                            "启用审核通过的) values('a', 0, 'g', 1, 'p', 1, 'r', 1, 0)")
                     .ok());
         },
         "初始化数据失败：找不到列：结束语"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        c.make();
        td.messageBoxes().clear();
        host.steps.clear();
        EXPECT_FALSE(initData(host));
        ASSERT_EQ(td.boxes().size(), 1u);
        EXPECT_EQ(td.boxes()[0].text, c.text);
        EXPECT_EQ(host.steps, std::vector<std::string>{"end"});
    }
}

TEST_F(Startup, MainEndsWhenTheSettingsCannotBeRead) {
    database(); // tables without rows
    EXPECT_EQ(Main(host), StartResult::Ended);
    EXPECT_EQ(host.steps.back(), "end");
}

TEST_F(Startup, ASecondStartBringsTheFirstForwardAndOpensNoWindow) {
    const desktop::Pid first = td.addProcess("Qzn智能客服.exe");
    const desktop::Hwnd running = td.addWindow(first, "ThunderRT6FormDC", "青禾宝智能客服助手");
    desktop::showWindow(running, desktop::SW_MINIMIZE);
    const desktop::Hwnd other = td.addWindow(first, "Notepad", "x");
    desktop::setForegroundWindow(other);

    EXPECT_EQ(Main(host), StartResult::Ended);

    EXPECT_TRUE(host.steps.empty());
    EXPECT_FALSE(desktop::isIconic(running));
    EXPECT_EQ(desktop::getForegroundWindow(), running);
    // The registration ran all the same.
    ASSERT_EQ(processes.entries.size(), 1u);
    EXPECT_EQ(processes.entries[0].commandLine, "regsvr32  Lumo.ocx -s");
}

TEST_F(Startup, AForeignWindowWithTheCaptionDoesNotStopStartUp) {
    {
        auto db = database();
        addSettings(db, SettingsRow{});
    }
    const desktop::Pid stranger = td.addProcess("other.exe");
    td.addWindow(stranger, "#32770", "青禾宝智能客服助手");

    EXPECT_EQ(Main(host), StartResult::Running);
    EXPECT_EQ(host.steps.front(), "main:青禾宝智能客服助手");
}

TEST_F(Startup, ReadSettingsTakesTheControlsInOrderAndStopsAtABadNumber) {
    memory().runState = 1; // a running robot is stopped by a save
    FakeControls d;
    d.texts = {{"TxtMyName", "shop"},   {"TxtFirst", "hi"},    {"TxtSunErr", "2"},
               {"TxtErrReply", "稍等"}, {"TxtDelayTime", "7"}, {"TxtContiniue", "在吗"},
               {"txtMaxAutoChat", "9"}, {"TxtEnd", "bye"}};
    d.values = {{"OptSend(0)", -1}, {"ChkPassed", 1}};
    std::string error;
    ASSERT_TRUE(readSettings(d, &error));
    const RobotSettings& s = memory().settings;
    EXPECT_EQ(memory().runState, -1);
    EXPECT_EQ(s.sellerAccount, "shop");
    EXPECT_EQ(s.poorLimit, 2);
    EXPECT_EQ(s.poorReply, "稍等");
    EXPECT_EQ(s.regreetMinutes, 7);
    EXPECT_EQ(s.maxAutoReplies, 9);
    EXPECT_EQ(s.closingLine, "bye");
    EXPECT_EQ(s.approvedOnly, 1);

    // showSettings gives back what readSettings took.
    FakeControls shown;
    showSettings(shown);
    EXPECT_EQ(shown.texts, d.texts);
    EXPECT_EQ(shown.values, d.values);

    d.texts["TxtMyName"] = "shop2";
    d.texts["TxtDelayTime"] = "abc";
    d.texts["TxtContiniue"] = "later";
    d.values["OptSend(0)"] = 0;
    EXPECT_FALSE(readSettings(d, &error));
    EXPECT_EQ(error, "类型不匹配");
    EXPECT_EQ(s.sellerAccount, "shop2"); // taken before the bad value
    EXPECT_EQ(memory().runState, 0);
    EXPECT_EQ(s.regreetMinutes, 7);
    EXPECT_EQ(s.regreetText, "在吗"); // after it: untouched
}

} // namespace
