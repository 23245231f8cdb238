#include "kefujiqiren/mainwindow/FrmKf.h"
#include "kefujiqiren/dialogs/FrmSetVar.h"
#include "kefujiqiren/engine/KfHost.h"
#include "kefujiqiren/engine/KnowledgeIndex.h"
#include "kefujiqiren/engine/KnowledgeMatch.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "kefujiqiren/mainwindow/frmMSG.h"
#include "platform/db/Database.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/skin/SkinEngine.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Twips.h"
#include "shared/ModFun.h"
#include "shared/ModHook.h"
#include "tests/forms/mainwindow/AssistantStart.h"
#include "tests/support/BoxesStayingUp.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

using namespace qzn;
using namespace qzn::desktop;
using qzn::mainwindow::FrmKf;

namespace {

class MainWindowTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { ui::testApplication(); }

    void SetUp() override {
        mainwindow::startAssistant(m_folder);
        ui::setProgramTitle("青禾宝智能客服人");
        engine::memory().randomReplies = {"哦"};
        {
            auto db = db::Database::create(m_folder + "/answer.dll");
            ASSERT_TRUE(db.ok()) << db.error();
            ASSERT_TRUE(db->execute("insert into qzn_qst(keywords, Question, Answer, passed) values(?,?,?,1)",
                                    {"包邮", "包邮吗", "全国包邮"})
                            .ok());
            ASSERT_TRUE(db->execute("insert into qzn_qst(keywords, Question, Answer, passed) values(?,?,?,1)",
                                    {"发票", "有发票吗", ""})
                            .ok());
        }
        form = std::make_unique<FrmKf>();
        form->setWindowTitle("青禾宝智能客服助手");
        form->show();
        pump();
        engine::buildConnString(m_folder + "\\answer.dll");
        m_desk.clearRecords();
        m_desk.messageBoxes().clear();
    }
    void TearDown() override {
        form.reset();
        mainwindow::endAssistant();
    }

    void pump() { m_desk.loop().doEvents(); }
    Hwnd control(const std::string& name) { return form->formWindow().controlHwnd(name); }
    void click(const std::string& name) {
        sendMessage(control(name), BM_CLICK, 0, 0);
        pump();
    }
    std::string toastText() { return mainwindow::toastForm().LabMSG()->text().toStdString(); }
    int formWidth() { return form->formWindow().widthTwips(); }
    int formHeight() { return form->formWindow().heightTwips(); }
    static int snapped(int twips) { return ui::pixelsToTwips(ui::twipsToPixels(twips)); }
    void startRobot() {
        form->TxtMyName()->setText("tb_seller");
        click("Option1(2)");
        click("CmdStart");
        ASSERT_EQ(engine::memory().runState, 1);
        m_desk.messageBoxes().clear();
    }

    TestDesktop m_desk{"Qzn智能客服.exe"};
    skin::ScopedRecordingEngine m_skins;
    TempFolder m_temp{TempFolder::Use::Plain, "qzn-kf"};
    std::string m_folder = m_temp.path;
    std::unique_ptr<FrmKf> form;
};

TEST_F(MainWindowTest, LoadLeavesTheWindowReadyOnTheDesktop) {
    const Hwnd h = form->hwnd();
    EXPECT_EQ(findWindow(std::string("ThunderRT6FormDC"), std::string("青禾宝智能客服助手")), h);
    EXPECT_EQ(engine::kfHost(), form.get());
    EXPECT_TRUE(form->FrameKF()->isVisible());
    EXPECT_FALSE(form->FrameSet()->isVisible());
    EXPECT_EQ(formWidth(), snapped(4400));
    EXPECT_EQ(formHeight(), snapped(7700));
    EXPECT_TRUE(current().isTopmost(h));
    EXPECT_TRUE(form->menuItem("mnu41(0)")->isChecked());
    // The shell hook's procedure stands in front of the form's own.
    EXPECT_NE(shared::shellHookMessage, 0u);
    EXPECT_NE(getWindowProc(h), form->formWindow().ownProc());

    EXPECT_EQ(form->historyText(), "\r\n\r\n\r\n\r\n====机器人聊天记录显示区===");
    EXPECT_NE(form->Lumo1(), nullptr);
    EXPECT_FALSE(form->TxtHistory()->isVisible());
    EXPECT_FALSE(form->TxtFail()->isVisible());
    EXPECT_FALSE(form->TxtTemp()->isVisible());
    EXPECT_TRUE(form->CmdStart()->isEnabled());
    EXPECT_FALSE(form->CmdStop()->isEnabled());
    EXPECT_FALSE(form->TxtMyName()->isEnabled());
    EXPECT_EQ(engine::memory().workMode, 0);

    const std::pair<const char*, int> timers[] = {
        {"TimerPaste", 300},      {"TimerDel", 300}, {"TimerEdit", 300},  {"TimerOnlineEdit", 300},
        {"TimerWebSearch", 1000}, {"Timer2", 5000},  {"TimConfirm", 9000}};
    for (const auto& [name, ms] : timers) {
        EXPECT_TRUE(form->timer(name).enabled()) << name;
        EXPECT_EQ(form->timer(name).interval(), ms) << name;
    }

    // The controls are child windows of the form, a click on CmdStart through the desktop included.
    const Hwnd start = control("CmdStart");
    ASSERT_NE(start, 0u);
    EXPECT_EQ(getAncestor(start, GA_ROOT), h);
    EXPECT_EQ(getWindowText(start), "开始工作");
    for (const char* name : {"FrameKF", "FrameSet", "Option1(2)", "Option2(0)", "labMode1(1)", "TxtMyName",
                             "CmdStop", "TxtKeyTest", "TxtTestResult", "TxtHistory", "TxtFail", "TxtTemp"})
        EXPECT_NE(control(name), 0u) << name;
    Rect r;
    ASSERT_TRUE(getWindowRect(start, r));
    form->FrameSet()->setVisible(true); // the button lies on the full-automatic panel
    form->FrameKF()->setVisible(false);
    pump();
    ASSERT_TRUE(getWindowRect(start, r));
    clickAt({r.left + r.width() / 2, r.top + r.height() / 2});
    pump();
    ASSERT_EQ(m_desk.boxes().size(), 1u);
    EXPECT_EQ(m_desk.boxes()[0].text, "请绑定正确的卖家账号作为机器人客服\r\n\r\n提示：在菜单栏里--参数配置");
    EXPECT_EQ(m_desk.boxes()[0].title, "青禾宝智能客服人");
}

TEST_F(MainWindowTest, EveryResizeSnapsBack) {
    Rect r;
    ASSERT_TRUE(getWindowRect(form->hwnd(), r));
    moveWindow(form->hwnd(), r.left, r.top, 200, 900);
    pump();
    EXPECT_EQ(formWidth(), snapped(4400));
    EXPECT_EQ(formHeight(), snapped(7700));
    form->resize(700, 200);
    pump();
    EXPECT_EQ(formWidth(), snapped(4400));
    EXPECT_EQ(formHeight(), snapped(7700));
}

TEST_F(MainWindowTest, MinimisingWhileStoppedHidesTheWindow) {
    showWindow(form->hwnd(), SW_MINIMIZE);
    pump();
    pump();
    EXPECT_FALSE(isWindowVisible(form->hwnd()));
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(m_desk.boxes().empty());
    // It stays hidden while the loop runs on.
    m_desk.loop().runFor(1000);
    EXPECT_FALSE(isWindowVisible(form->hwnd()));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindowTest, MinimisingWhileRunningIsUndoneWithAWarning) {
    startRobot();
    showWindow(form->hwnd(), SW_MINIMIZE);
    pump();
    pump();
    EXPECT_TRUE(isWindowVisible(form->hwnd()));
    EXPECT_FALSE(isIconic(form->hwnd()));
    EXPECT_EQ(getForegroundWindow(), form->hwnd());
    ASSERT_EQ(m_desk.boxes().size(), 1u);
    EXPECT_EQ(m_desk.boxes()[0].text,
              "在全自动模式工作下，请勿最小化或关闭本窗口\r\n\r\n你可以先停止工作再执行关闭等操作");
    EXPECT_EQ(m_desk.boxes()[0].icon(), MB_ICONHAND);
}

// The idle lock minimises every window every two seconds, for as long as the seller is away, and
// nobody answers the box. Each minimise brings the window back, and the one box stays the only
// one: no box opens inside another's loop, nothing piles up however long it lasts.
TEST_F(MainWindowTest, MinimisedThousandsOfTimesWhileRunningItComesBackUnderOneBox) {
    startRobot();
    qzn::testing::BoxesStayingUp boxes(m_desk.loop());
    int minimised = 0;
    loop::TimerId lock = m_desk.loop().startTimer(10, [&] {
        showWindow(form->hwnd(), SW_MINIMIZE);
        if (++minimised == 2000)
            boxes.release();
    });
    m_desk.loop().runUntil([&] { return minimised == 2000; }, 60 * 1000);
    m_desk.loop().killTimer(lock);
    pump();
    pump();
    EXPECT_EQ(minimised, 2000);
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(boxes.texts()[0],
              "在全自动模式工作下，请勿最小化或关闭本窗口\r\n\r\n你可以先停止工作再执行关闭等操作");
    EXPECT_EQ(boxes.deepest(), 1);
    EXPECT_EQ(boxes.up(), 0);
    EXPECT_LE(m_desk.loop().pendingTasks(), 2u) << "restores pile up";
    EXPECT_TRUE(isWindowVisible(form->hwnd()));
    EXPECT_FALSE(isIconic(form->hwnd()));
    EXPECT_FALSE(form->isMinimized());

    // Once the box has been answered, the next minimise warns again.
    showWindow(form->hwnd(), SW_MINIMIZE);
    pump();
    pump();
    EXPECT_EQ(boxes.texts().size(), 2u);
}

TEST_F(MainWindowTest, ModesSwitchPanelsColoursAndToastsByMouseKeyboardAndLabel) {
    struct Step {
        const char* how;
        std::function<void(MainWindowTest&)> act;
        int mode;
        const char* toastStart;
    };
    const std::vector<Step> steps = {
        {"option of the phrase panel", [](MainWindowTest& t) { t.click("Option2(1)"); }, 1,
         "【半自动模式下】"},
        {"right button on a label, left button let go beside one: no click",
         [](MainWindowTest& t) {
             const auto release = [](QLabel* label, Qt::MouseButton button, QPointF at) {
                 QMouseEvent e(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), button, Qt::NoButton,
                               Qt::NoModifier);
                 QCoreApplication::sendEvent(label, &e);
             };
             release(t.form->labMode2(2), Qt::RightButton, QPointF(2, 2));
             release(t.form->labMode2(0), Qt::LeftButton, QPointF(-5, 2));
             t.pump();
         },
         1, "【半自动模式下】"},
        {"label of the phrase panel",
         [](MainWindowTest& t) {
             sendMessage(t.control("labMode2(2)"), WM_LBUTTONDOWN, 1, 0);
             sendMessage(t.control("labMode2(2)"), WM_LBUTTONUP, 0, 0);
             t.pump();
         },
         2, "【全自动模式】"},
        {"keyboard on the full-automatic panel",
         [](MainWindowTest& t) {
             // The keys go to the focused option of the active window, as a person's do.
             t.form->activateWindow();
             QApplication::setActiveWindow(t.form.get());
             t.form->Option1(2)->setFocus();
             QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
             QCoreApplication::sendEvent(t.form->Option1(2), &left);
             t.pump();
         },
         1, "【半自动模式下】"},
        {"option back to manual", [](MainWindowTest& t) { t.click("Option2(0)"); }, 0, "【手工模式下】"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.how);
        s.act(*this);
        EXPECT_EQ(engine::memory().workMode, s.mode);
        EXPECT_EQ(form->FrameKF()->isVisible(), s.mode != 2);
        EXPECT_EQ(form->FrameSet()->isVisible(), s.mode == 2);
        EXPECT_TRUE(form->Option1(s.mode)->isChecked());
        EXPECT_TRUE(form->Option2(s.mode)->isChecked());
        for (int i = 0; i < 3; ++i)
            for (QLabel* label : {form->labMode1(i), form->labMode2(i)}) {
                const QColor shown = label->palette().color(QPalette::WindowText);
                if (i == s.mode)
                    EXPECT_TRUE(qzn::testing::isRed(shown)) << shown.name().toStdString();
                else
                    EXPECT_EQ(shown, QColor(0, 0, 0));
            }
        EXPECT_EQ(toastText().rfind(s.toastStart, 0), 0u) << toastText();
    }
    EXPECT_EQ(QString::fromStdString(toastText()).replace("\r\n", "\n").toStdString(),
              "【手工模式下】，\n\n你选择的内容将被复制到聊天窗口发言区而不发送出去");
}

TEST_F(MainWindowTest, StartAndStopFollowTheirChecksAndRunState) {
    // Without an account, in any mode.
    for (const char* account : {"", "请输入你的E客服账号"}) {
        form->TxtMyName()->setText(account);
        click("CmdStart");
    }
    ASSERT_EQ(m_desk.boxes().size(), 2u);
    EXPECT_EQ(engine::memory().runState, 0);

    // With an account, only mode 2 starts.
    m_desk.messageBoxes().clear();
    form->TxtMyName()->setText("tb_seller");
    click("CmdStart");
    EXPECT_EQ(engine::memory().runState, 0);
    click("Option2(1)");
    click("CmdStart");
    EXPECT_EQ(engine::memory().runState, 0);
    EXPECT_TRUE(m_desk.boxes().empty());

    click("Option1(2)");
    click("CmdStart");
    EXPECT_EQ(engine::memory().runState, 1);
    EXPECT_FALSE(form->CmdStart()->isEnabled());
    EXPECT_TRUE(form->CmdStop()->isEnabled());
    EXPECT_FALSE(current().isTopmost(form->hwnd()));
    EXPECT_TRUE(form->menuItem("mnu41(1)")->isChecked());
    EXPECT_FALSE(form->menuItem("mnu41(0)")->isChecked());

    // Running: other modes and top-most are refused.
    m_desk.messageBoxes().clear();
    click("Option1(0)");
    EXPECT_EQ(engine::memory().workMode, 2);
    EXPECT_TRUE(form->Option1(2)->isChecked());
    EXPECT_TRUE(form->Option2(2)->isChecked());
    form->menuItem("mnu41(0)")->trigger();
    pump();
    ASSERT_EQ(m_desk.boxes().size(), 2u);
    EXPECT_EQ(m_desk.boxes()[0].text, "当前正在执行全自动模式，请先停止工作");
    EXPECT_EQ(m_desk.boxes()[1].text, "全自动模式下，本窗口不能置顶,请先停止工作");
    EXPECT_EQ(m_desk.boxes()[1].icon(), MB_ICONHAND);
    EXPECT_FALSE(form->menuItem("mnu41(0)")->isChecked());
    EXPECT_FALSE(current().isTopmost(form->hwnd()));

    // A save of the settings stops the robot, and the buttons show it.
    engine::setRunState(-1);
    EXPECT_TRUE(form->CmdStart()->isEnabled());
    EXPECT_FALSE(form->CmdStop()->isEnabled());
    click("CmdStart");
    click("CmdStop");
    EXPECT_EQ(engine::memory().runState, 0);
    EXPECT_TRUE(form->CmdStart()->isEnabled());
    EXPECT_FALSE(form->CmdStop()->isEnabled());
    form->menuItem("mnu41(0)")->trigger();
    pump();
    EXPECT_TRUE(current().isTopmost(form->hwnd()));
    EXPECT_TRUE(form->menuItem("mnu41(0)")->isChecked());
}

// The knowledge index is loaded when the robot starts working, not while the first buyer waits:
// at the start button, and when the seller picks a mode (suggestions, or a start remembered in
// the settings). The keyword test of the panel is the robot's first question afterwards.
TEST_F(MainWindowTest, TheKnowledgeIndexIsLoadedWhenTheRobotStartsWorking) {
    engine::dropKnowledgeIndex();
    pump();
    EXPECT_EQ(engine::knowledgeIndex(), nullptr) << "not at load";
    click("Option2(1)");
    ASSERT_NE(engine::knowledgeIndex(), nullptr) << "a mode picked";
    EXPECT_TRUE(engine::knowledgeIndex()->listsBuilt(false));

    click("Option1(2)");
    engine::dropKnowledgeIndex();
    form->TxtMyName()->setText("tb_seller");
    click("CmdStart");
    ASSERT_EQ(engine::memory().runState, 1);
    ASSERT_NE(engine::knowledgeIndex(), nullptr) << "the start button";
    EXPECT_TRUE(engine::knowledgeIndex()->listsBuilt(false));
    form->TxtKeyTest()->setText("包邮吗");
    form->testKeyWord();
    EXPECT_EQ(form->TxtTestResult()->toPlainText().toStdString(), "全国包邮");
    EXPECT_EQ(engine::knowledgeIndex()->lastSync(), engine::KnowledgeIndex::SyncKind::Unchanged);
}

// "参数设置" docks the settings dialog 10 twips to the right of the window, its tops level; a
// dialog the seller closed is loaded again and shows the settings record again.
TEST_F(MainWindowTest, SettingsItemDocksTheSettingsDialogAlsoAfterItWasClosed) {
    engine::memory().settings.sellerAccount = "tb_seller";
    dialogs::FrmSetVar settings;
    settings.hide();
    engine::setSettingsDialog(&settings);
    form->formWindow().moveTwips(1500, 1500);
    for (const char* round : {"loaded hidden at start-up", "closed by the seller"}) {
        SCOPED_TRACE(round);
        settings.setText("TxtMyName", "edited");
        form->menuItem("mnu01")->trigger();
        pump();
        ASSERT_TRUE(settings.formWindow().isLoaded());
        EXPECT_TRUE(isWindowVisible(settings.hwnd()));
        EXPECT_EQ(settings.formWindow().leftTwips(),
                  form->formWindow().leftTwips() + form->formWindow().widthTwips() + snapped(10));
        EXPECT_EQ(settings.formWindow().topTwips(), form->formWindow().topTwips());
        sendMessage(settings.hwnd(), WM_CLOSE, 0, 0);
        pump();
        ASSERT_FALSE(settings.formWindow().isLoaded());
    }
    EXPECT_EQ(settings.text("TxtMyName"), "tb_seller");
    engine::setSettingsDialog(nullptr);
}

TEST_F(MainWindowTest, KeywordTestShowsTheAnswerOrSaysWhatHappened) {
    struct Case {
        const char* key;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"包邮吗", "全国包邮"},
        {"", "请输入关键字测试"},
        {"xyz", "(提示：没匹配到，机器人随机说：)\n\n哦"},
        {"发票", "哦\n(提示：没匹配到，机器人随机回复)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        form->TxtKeyTest()->setText(c.key);
        QKeyEvent enter(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(form->TxtKeyTest(), &enter);
        EXPECT_EQ(form->TxtTestResult()->toPlainText().toStdString(), c.result);
        EXPECT_EQ(engine::memory().keywordTestActive, 0);
    }
    // Other keys do nothing.
    form->TxtKeyTest()->setText("包邮");
    QKeyEvent other(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(form->TxtKeyTest(), &other);
    EXPECT_EQ(form->TxtTestResult()->toPlainText().toStdString(), "哦\n(提示：没匹配到，机器人随机回复)");
}

TEST_F(MainWindowTest, UnloadStopsTheTypingTimersAndUnloadsTheOthersLastFirst) {
    std::vector<std::string> unloaded;
    struct Other : ui::Form {
        Other(const char* name, std::vector<std::string>& log) : ui::Form({.name = name, .caption = name}) {
            m_log = &log;
            m_name = name;
        }
        void closeEvent(QCloseEvent* e) override {
            m_log->push_back(m_name + "@" + std::to_string(loop::nowMs()));
            e->accept();
        }
        std::vector<std::string>* m_log;
        std::string m_name;
    };
    Other first("FrmFirst", unloaded);
    Other second("FrmSecond", unloaded);
    int pastes = 0, deletes = 0;
    form->timer("TimerPaste").onTick = [&] { ++pastes; };
    form->timer("TimerDel").onTick = [&] { ++deletes; };
    const Hwnd h = form->hwnd();
    const std::int64_t t0 = m_desk.loop().nowMs();

    sendMessage(h, WM_CLOSE, 0, 0);

    EXPECT_EQ(pastes, 0);
    EXPECT_GT(deletes, 0); // the other timers live through the waits
    ASSERT_EQ(unloaded.size(), 2u);
    EXPECT_EQ(unloaded[0], "FrmSecond@" + std::to_string(t0 + 1100));
    EXPECT_EQ(unloaded[1], "FrmFirst@" + std::to_string(t0 + 1200));
    EXPECT_FALSE(isWindow(h));
    EXPECT_EQ(engine::kfHost(), nullptr);
    EXPECT_FALSE(form->timer("Timer2").enabled());
}

// However the close comes, with the toast still rising, the window runs its unload steps once,
// takes the toast with it and tells the program to end.
TEST_F(MainWindowTest, EveryWayOfClosingUnloadsOnceAndEndsTheProgramWithTheToastUp) {
    const struct {
        const char* way;
        std::function<void(FrmKf&)> close;
    } ways[] = {
        {"close of the widget", [](FrmKf& f) { f.close(); }},
        {"WM_CLOSE", [](FrmKf& f) { sendMessage(f.hwnd(), WM_CLOSE, 0, 0); }},
        {"posted WM_CLOSE", [](FrmKf& f) { postMessage(f.hwnd(), WM_CLOSE, 0, 0); }},
        {"windowCommand 0", [](FrmKf& f) { shared::windowCommand(f.hwnd(), 0); }},
        {"WM_CLOSE while hidden after a minimise",
         [](FrmKf& f) {
             showWindow(f.hwnd(), SW_MINIMIZE);
             loop::waitPumping(10);
             ASSERT_FALSE(isWindowVisible(f.hwnd()));
             sendMessage(f.hwnd(), WM_CLOSE, 0, 0);
         }},
        {"a second WM_CLOSE during the unload's wait",
         [](FrmKf& f) {
             const Hwnd h = f.hwnd();
             loop::current().startTimer(
                 500, [h] { sendMessage(h, WM_CLOSE, 0, 0); }, true);
             sendMessage(h, WM_CLOSE, 0, 0);
         }},
        {"its desktop window destroyed", [](FrmKf& f) { destroyWindow(f.hwnd()); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        if (!form) {
            form = std::make_unique<FrmKf>();
            form->setWindowTitle("青禾宝智能客服助手");
            form->show();
            pump();
        }
        int ends = 0;
        form->setUnloadedHandler([&] { ++ends; });
        click("Option2(1)");
        const Hwnd toast = findWindow(std::string("ThunderRT6FormDC"), std::string("青禾宝-->温馨提示"));
        ASSERT_TRUE(isWindowVisible(toast));
        const Hwnd main = form->hwnd();
        form->timer("TimerPaste").onTick = [&] { ADD_FAILURE() << "typed while unloading"; };

        w.close(*form);
        m_desk.loop().runFor(2000);

        EXPECT_EQ(ends, 1);
        EXPECT_TRUE(form->unloaded());
        EXPECT_FALSE(isWindow(main));
        EXPECT_FALSE(isWindow(toast));
        EXPECT_FALSE(mainwindow::toastForm().isVisible());
        EXPECT_EQ(engine::kfHost(), nullptr);
        EXPECT_FALSE(form->timer("TimerPaste").enabled());
        EXPECT_TRUE(ui::loadedForms().empty());
        form.reset();
        engine::resetMemory();
        engine::memory().iniPath = m_folder + "/qzn.ini";
        engine::memory().randomReplies = {"哦"};
    }
}

// TimConfirm drives the update check: it counts its ticks and switches itself off at the 30th
// (the check itself, at the 20th, is tested on its own; no maker's server is set here).
TEST_F(MainWindowTest, TimConfirmCountsItsTicksAndEndsAtTheThirtieth) {
    const mainwindow::LoopTimer& confirm = form->timer("TimConfirm");
    ASSERT_TRUE(confirm.enabled());
    m_desk.loop().runFor(29 * 9000 + 1);
    EXPECT_TRUE(confirm.enabled());
    m_desk.loop().runFor(9000);
    EXPECT_FALSE(confirm.enabled());
}

} // namespace
