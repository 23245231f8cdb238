/*
 * Checks the settings dialog against the single qzn_setting row, engine memory, the run state and
 * the main window's account name. The fixture installs a FakeKfHost as the main window and a
 * listener that records every run-state change. addRow and rows() write and read a row as strings
 * in column order, with the id column skipped. fill copies such a row into the dialog's controls
 * in that same order. After a save, a refusal, an error or a close, the tests compare all four
 * places with kOld or kNew.
 */
#include "kefujiqiren/dialogs/FrmSetVar.h"
#include "kefujiqiren/engine/Mod1Start.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "platform/db/Database.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/paths/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/Twips.h"
#include "tests/engine/road/FakeKfHost.h"
#include "tests/support/TempFolder.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace qzn;
using namespace qzn::desktop;
using qzn::dialogs::FrmSetVar;

namespace {

// The values of a settings row, in column order.
using Row = std::vector<std::string>;

// Start-up host that opens no windows and only records whether the program was ended, so initData
// can read the settings without any forms.
class NoForms : public engine::StartupHost {
public:
    engine::KfHost* showMainWindow(const std::string&) override { return nullptr; }
    engine::ControlAccess* loadSettingsDialogHidden() override { return nullptr; }
    void endProgram() override { ended = true; }
    bool ended = false;
};

class SettingsDialogTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { ui::testApplication(); }

    void SetUp() override {
        paths::setProgramFolder(m_folder);
        ui::setProgramTitle("青禾宝智能客服人");
        engine::resetMemory();
        auto created = db::Database::create(m_folder + "/answer.dll");
        ASSERT_TRUE(created.ok()) << created.error();
        m_db.emplace(std::move(*created));
        engine::buildConnString(m_folder + "\\answer.dll");
        m_main.setMyName("old");
        engine::setKfHost(&m_main);
        // Every run-state change is recorded, so a test can demand exactly one change and its
        // value.
        engine::setRunStateListener([this](std::int16_t s) { m_runStates.push_back(s); });
    }
    void TearDown() override {
        // The form is destroyed before the engine hooks and the database it uses are cleared.
        form.reset();
        engine::setRunStateListener(nullptr);
        engine::setKfHost(nullptr);
        m_db.reset();
        engine::resetMemory();
        paths::setProgramFolder({});
    }

    // The numeric fields are converted with stoi, so "-1" is stored as the integer -1.
    void addRow(const Row& r) {
        auto done =
            m_db->execute("insert into qzn_setting(客服卖家账号, 自动发送, 随机打招呼, 匹配不理想次数, "
                          "匹配不理想后说, 再主动打招呼间隔分钟, 再打招呼时说, 自动聊最大次数, 结束语, "
                          "启用审核通过的) values(?,?,?,?,?,?,?,?,?,?)",
                          {r[0], std::stoi(r[1]), r[2], std::stoi(r[3]), r[4], std::stoi(r[5]), r[6],
                           std::stoi(r[7]), r[8], std::stoi(r[9])});
        ASSERT_TRUE(done.ok()) << done.error();
    }
    std::vector<Row> rows() {
        std::vector<Row> out;
        auto rs = *m_db->query("select * from qzn_setting order by id");
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            Row r;
            // Column 0, the id, is skipped so that rows compare directly with kOld and kNew.
            for (int c = 1; c < static_cast<int>(rs.columns().size()); ++c)
                r.push_back(rs.field(c).toText());
            out.push_back(r);
        }
        return out;
    }
    // Loads the dialog with the record in memory (as start-up and the menu do).
    void open() {
        // A new form is made each time; showing it and pumping runs its load, which copies the
        // record in memory into the boxes.
        form = std::make_unique<FrmSetVar>();
        form->show();
        pump();
        m_desk.messageBoxes().clear();
    }
    void pump() { m_desk.loop().doEvents(); }
    QLineEdit* box(const char* name) { return form->box(name); }
    void click(const std::string& name) {
        sendMessage(form->formWindow().controlHwnd(name), BM_CLICK, 0, 0);
        pump();
    }
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (const auto& b : m_desk.boxes())
            out.push_back(b.title + "|" + b.text);
        return out;
    }
    // Setting the number boxes fires their change checks, so boxes shown while filling are cleared
    // at the end.
    void fill(const Row& r) {
        form->setText("TxtMyName", r[0]);
        form->setValue("OptSend(0)", std::stoi(r[1]));
        form->setText("TxtFirst", r[2]);
        form->setText("TxtSunErr", r[3]);
        form->setText("TxtErrReply", r[4]);
        form->setText("TxtDelayTime", r[5]);
        form->setText("TxtContiniue", r[6]);
        form->setText("txtMaxAutoChat", r[7]);
        form->setText("TxtEnd", r[8]);
        form->setValue("ChkPassed", std::stoi(r[9]));
        m_desk.messageBoxes().clear();
    }

    // The two rows differ in every field, so any field not taken over shows in a comparison.
    const Row kOld = {"tb_old", "0", "您好", "3", "请稍等", "5", "在吗", "20", "再见", "0"};
    const Row kNew = {"tb_new", "-1", "欢迎", "4", "回头聊", "2", "还在吗", "9", "88", "1"};

    TestDesktop m_desk{"Qzn智能客服.exe"};
    TempFolder m_temp{TempFolder::Use::Plain, "qzn-set"};
    std::string m_folder = m_temp.path;
    std::optional<db::Database> m_db;
    engine::FakeKfHost m_main;
    std::vector<std::int16_t> m_runStates;
    std::unique_ptr<FrmSetVar> form;
};

} // namespace

TEST_F(SettingsDialogTest, EveryControlStandsAtItsDesignPlaceAndNoTextIsCovered) {
    open();
    struct Place {
        const char* name;
        int left, top;
    } places[] = {{"TxtMyName", 2040, 300},       {"TxtFirst", 1920, 840},     {"TxtSunErr", 1800, 1400},
                  {"TxtErrReply", 4080, 1400},    {"TxtDelayTime", 240, 1875}, {"TxtContiniue", 2400, 1905},
                  {"txtMaxAutoChat", 1800, 2505}, {"TxtEnd", 3600, 2520},      {"ChkPassed", 480, 4200},
                  {"Check3", 480, 3840},          {"Check2", 720, 3525},       {"CmdSave", 2280, 5040}};
    // Design places in twips are rounded through whole pixels and back, because widgets can only
    // stand on whole pixels.
    auto snapped = [](int twips) { return ui::pixelsToTwips(ui::twipsToPixels(twips)); };
    for (const auto& p : places) {
        SCOPED_TRACE(p.name);
        QWidget* w = form->findChild<QWidget*>(p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(ui::leftTwips(w), snapped(p.left));
        EXPECT_EQ(ui::topTwips(w), snapped(p.top));
        EXPECT_TRUE(w->isVisible());
    }
    // Check2 lies on the window, over the frame; both fixed choices are checked and greyed.
    EXPECT_EQ(form->findChild<QWidget*>("Check2")->parentWidget(), form.get());
    for (const char* name : {"Check2", "Check3"}) {
        auto* c = form->findChild<QCheckBox*>(name);
        EXPECT_TRUE(c->isChecked());
        EXPECT_FALSE(c->isEnabled());
    }
    EXPECT_FALSE(form->findChild<QRadioButton*>("OptSend(0)")->isVisible());
    EXPECT_FALSE(form->findChild<QRadioButton*>("OptSend(1)")->isVisible());
    // No label runs under a box beside it: row 2's colon stays in sight.
    for (QLabel* l : form->findChildren<QLabel*>()) {
        for (QLineEdit* e : form->findChildren<QLineEdit*>()) {
            if (l->parentWidget() == e->parentWidget()) {
                EXPECT_FALSE(l->geometry().intersects(e->geometry()))
                    << l->text().toStdString() << " / " << e->objectName().toStdString();
            }
        }
    }
    EXPECT_EQ(getWindowText(form->formWindow().controlHwnd("CmdSave")), "保  存 ");
    EXPECT_TRUE(current().isTopmost(form->hwnd()));
}

// The first save adds the row; a later save overwrites the first row only. The record, the run
// state (a running robot stops) and the main window's account box follow, and the window closes
// a second after the message.
TEST_F(SettingsDialogTest, SaveWritesTheOneRowTakesTheValuesOverAndCloses) {
    // With an empty table the save must insert; with two old rows it must overwrite the first and
    // leave the second untouched.
    for (bool filled : {false, true}) {
        SCOPED_TRACE(filled ? "filled table" : "empty table");
        m_db->execute("delete from qzn_setting");
        if (filled) {
            addRow(kOld);
            addRow(kOld);
        }
        // The robot is set running before the dialog opens, so a save must change the state to -1
        // exactly once.
        engine::setRunState(1);
        open();
        fill(kNew);
        m_runStates.clear();
        // nowMs is the desktop loop's clock, which makes it possible to check the one-second wait
        // before the window closes.
        const auto before = m_desk.loop().nowMs();
        click("CmdSave");

        EXPECT_EQ(boxTexts(), std::vector<std::string>{"好消息|保存成功"});
        EXPECT_GE(m_desk.loop().nowMs() - before, 1000);
        EXPECT_FALSE(form->formWindow().isLoaded());
        std::vector<Row> expected = {kNew};
        if (filled)
            expected.push_back(kOld);
        EXPECT_EQ(rows(), expected);
        const auto& s = engine::memory().settings;
        EXPECT_EQ(s.sellerAccount, "tb_new");
        EXPECT_EQ(s.poorLimit, 4);
        EXPECT_EQ(s.regreetMinutes, 2);
        EXPECT_EQ(s.maxAutoReplies, 9);
        EXPECT_EQ(s.approvedOnly, 1);
        EXPECT_EQ(engine::memory().runState, -1);
        EXPECT_EQ(m_runStates, std::vector<std::int16_t>{-1});
        EXPECT_EQ(m_main.myName(), "tb_new");
    }

    // A second start of the assistant reads the same values back.
    engine::resetMemory();
    engine::buildConnString(m_folder + "\\answer.dll");
    NoForms host;
    ASSERT_TRUE(engine::initData(host));
    EXPECT_EQ(engine::memory().settings.sellerAccount, "tb_new");
    EXPECT_EQ(engine::memory().settings.closingLine, "88");
    EXPECT_EQ(engine::memory().runState, -1);
}

// A refused save changes nothing anywhere and leaves the window open with the focus on the box.
TEST_F(SettingsDialogTest, RefusalsLeaveMemoryTheDatabaseAndTheMainWindowAsTheyWere) {
    addRow(kOld);
    NoForms host;
    // initData loads kOld into memory, giving the baseline that every refused save must leave in
    // place.
    ASSERT_TRUE(engine::initData(host));
    m_main.setMyName("tb_old");
    open();
    struct Case {
        const char* box;
        std::string value, message;
    } cases[] = {
        {"TxtMyName", "", "提示|请输入正确的卖家账号作为机器人客服"},
        {"TxtMyName", "   ", "提示|请输入正确的卖家账号作为机器人客服"},
        {"TxtSunErr", "", "提示|请输入数字"},
        {"TxtDelayTime", "abc", "提示|请输入数字"},
        {"txtMaxAutoChat", "2.5", "提示|请输入数字"},
        {"txtMaxAutoChat", "1e2", "提示|请输入数字"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + "=" + c.value);
        fill(kNew);
        // Only one box is spoiled after a valid fill, so the refusal and the focus come from that
        // box alone.
        box(c.box)->setText(QString::fromStdString(c.value));
        m_desk.messageBoxes().clear();
        m_runStates.clear();
        click("CmdSave");
        EXPECT_EQ(boxTexts(), std::vector<std::string>{c.message});
        EXPECT_EQ(form->focusWidget(), box(c.box));
        EXPECT_TRUE(form->formWindow().isLoaded());
        EXPECT_EQ(rows(), std::vector<Row>{kOld});
        EXPECT_EQ(engine::memory().settings.sellerAccount, "tb_old");
        EXPECT_EQ(engine::memory().settings.poorLimit, 3);
        EXPECT_EQ(engine::memory().runState, 0);
        EXPECT_TRUE(m_runStates.empty());
        EXPECT_EQ(m_main.myName(), "tb_old");
    }
}

// A number outside 16 bits and a database that refuses the write: "出错啦：" with a Chinese
// cause, the window closes, and nothing was taken over.
TEST_F(SettingsDialogTest, ErrorsSayWhyInChineseAndChangeNothing) {
    addRow(kOld);
    NoForms host;
    ASSERT_TRUE(engine::initData(host));
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string message;
    } cases[] = {
        {"overflow", [&] { box("TxtSunErr")->setText("40000"); }, "非常遗憾|出错啦：溢出"},
        {"write refused",
         [&] {
             // The table already holds kOld, so the save is an update, and this trigger aborts
             // every update with the read-only error text.
             ASSERT_TRUE(
                 m_db->execute("create trigger no_write before update on qzn_setting "
                               "begin select raise(abort, 'attempt to write a readonly database'); end")
                     .ok());
         },
         "非常遗憾|出错啦：数据库文件是只读的，不能写入"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        fill(kNew);
        c.spoil();
        m_desk.messageBoxes().clear();
        click("CmdSave");
        EXPECT_EQ(boxTexts(), std::vector<std::string>{c.message});
        // Unlike a refusal, an error still closes the window.
        EXPECT_FALSE(form->formWindow().isLoaded());
        EXPECT_EQ(rows(), std::vector<Row>{kOld});
        EXPECT_EQ(engine::memory().settings.sellerAccount, "tb_old");
        EXPECT_EQ(engine::memory().runState, 0);
    }
}

// Clearing a number box says so at once and puts the focus back; a digit afterwards is quiet.
TEST_F(SettingsDialogTest, NumberBoxesAreCheckedAsTheyChange) {
    open();
    for (const char* name : {"TxtSunErr", "TxtDelayTime", "txtMaxAutoChat"}) {
        SCOPED_TRACE(name);
        m_desk.messageBoxes().clear();
        // Changing the text runs the check at once, without any save click.
        box(name)->setText("");
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"提示|请输入数字"});
        EXPECT_EQ(form->focusWidget(), box(name));
        box(name)->setText("7");
        // Neither "7" nor "-7 " adds a box; the count stays at the single box from clearing.
        box(name)->setText("-7 ");
        EXPECT_EQ(m_desk.boxes().size(), 1u);
    }
    // Text boxes that are not numbers are not checked.
    m_desk.messageBoxes().clear();
    box("TxtEnd")->setText("");
    EXPECT_TRUE(m_desk.boxes().empty());
}

TEST_F(SettingsDialogTest, TheCloseBoxKeepsTheOldValues) {
    addRow(kOld);
    NoForms host;
    ASSERT_TRUE(engine::initData(host));
    open();
    fill(kNew);
    // Closing the window throws away the filled values: nothing is written, and a reload from
    // memory shows the old ones again.
    sendMessage(form->hwnd(), WM_CLOSE, 0, 0);
    pump();
    EXPECT_FALSE(form->formWindow().isLoaded());
    EXPECT_EQ(rows(), std::vector<Row>{kOld});
    form->loadForm();
    EXPECT_EQ(form->text("TxtMyName"), "tb_old");
    EXPECT_EQ(form->text("TxtSunErr"), "3");
}
