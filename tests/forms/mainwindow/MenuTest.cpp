// The main window's menus: dialogs docked beside it, programs started from the program folder,
// the maker's pages handed to the opener, and the two message boxes.
#include "kefujiqiren/dialogs/DefaultForms.h"
#include "kefujiqiren/dialogs/FrmKeyWord.h"
#include "kefujiqiren/dialogs/FrmRnd.h"
#include "kefujiqiren/dialogs/frmKnowledge.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "kefujiqiren/mainwindow/FrmKf.h"
#include "kefujiqiren/mainwindow/ModMenu.h"
#include "platform/db/Database.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/paths/Paths.h"
#include "platform/process/Process.h"
#include "platform/skin/SkinEngine.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/Twips.h"
#include "shared/ModFun.h"
#include "tests/forms/mainwindow/AssistantStart.h"
#include "tests/support/TempFolder.h"

#include <QAction>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

using namespace qzn;
using namespace qzn::desktop;
using qzn::mainwindow::FrmKf;

namespace {

class MenuTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { ui::testApplication(); }

    void SetUp() override {
        mainwindow::startAssistant(m_folder);
        ui::setProgramTitle("青禾宝智能客服人");
        ASSERT_TRUE(db::Database::create(m_folder + "/answer.dll").ok());
        form = std::make_unique<FrmKf>();
        form->show();
        pump();
        // From here on the program folder is the test's own: its programs and its "qzn.ini".
        paths::setProgramFolder(m_folder);
        process::setBackend(&m_processes);
        m_desk.messageBoxes().clear();
    }
    void TearDown() override {
        form.reset();
        process::setBackend(nullptr);
        mainwindow::endAssistant();
    }

    void pump() { m_desk.loop().doEvents(); }
    void addProgram(const std::string& name) {
        const std::string path = m_folder + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    void writeIni(const std::string& text) { std::ofstream(m_folder + "/qzn.ini") << text; }
    void trigger(const std::string& item) {
        QAction* a = form->menuItem(item);
        ASSERT_NE(a, nullptr) << item;
        a->trigger();
        pump();
    }

    TestDesktop m_desk{"Qzn智能客服.exe"};
    skin::ScopedRecordingEngine m_skins;
    process::RecordingBackend m_processes;
    TempFolder m_temp{TempFolder::Use::Plain, "qzn-menu"};
    std::string m_folder = m_temp.path;
    std::unique_ptr<FrmKf> form;
};

TEST_F(MenuTest, ToolsStartTheirProgramOrSayItIsMissing) {
    struct Case {
        const char* item;
        const char* program; // native name in the program folder
        const char* toolName;
    };
    const Case cases[] = {
        {"mnuLockPC", "qznLock", "客服挂机锁"},
        {"mnuShutdown", "暮钟", "暮钟助手"},
        {"mnuqfq", "qznqfq", "旺旺群发器工具"},
        {"mnuwwxip", "qznip", "旺旺显IP工具"},
        {"mnupathLockx", "qznfileencode", "文件夹加密锁"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        m_processes.spawned.clear();
        m_desk.messageBoxes().clear();
        trigger(c.item);
        EXPECT_TRUE(m_processes.spawned.empty());
        ASSERT_EQ(m_desk.boxes().size(), 1u);
        EXPECT_EQ(m_desk.boxes()[0].title, "打开失败");
        EXPECT_EQ(m_desk.boxes()[0].text, std::string("你还没安装青禾宝-") + c.toolName +
                                              "吗？\r\n\r\n请去百度搜索或官方网站下载到禾宝目录");
        EXPECT_EQ(m_desk.boxes()[0].type, MB_OK);

        addProgram(c.program);
        m_desk.messageBoxes().clear();
        trigger(c.item);
        EXPECT_TRUE(m_desk.boxes().empty());
        ASSERT_EQ(m_processes.spawned.size(), 1u);
        EXPECT_EQ(m_processes.spawned[0], std::vector<std::string>{m_folder + "/" + c.program});
        EXPECT_EQ(m_processes.spawnModes[0], process::ShowMode::Normal);
    }
}

TEST_F(MenuTest, RatingCheckerIsRestoredWhenItsFormIsFoundAndStartedOtherwise) {
    trigger("mnu11");
    ASSERT_EQ(m_desk.boxes().size(), 1u);
    EXPECT_EQ(m_desk.boxes()[0].text, mainwindow::missingToolText("中差评工具"));

    // A window of another class with the caption does not count: the checker is started.
    addProgram("qzn");
    const Pid other = m_desk.addProcess("other.exe");
    const Hwnd impostor = m_desk.addWindow(other, "Notepad", "青禾宝->中差评工具");
    trigger("mnu11");
    ASSERT_EQ(m_processes.spawned.size(), 1u);
    EXPECT_EQ(m_processes.spawned[0][0], m_folder + "/qzn");

    destroyWindow(impostor);
    const Hwnd checker = m_desk.addWindow(other, "ThunderRT6FormDC", "青禾宝->中差评工具");
    showWindow(checker, SW_MINIMIZE);
    trigger("mnu11");
    EXPECT_EQ(m_processes.spawned.size(), 1u);
    EXPECT_FALSE(isIconic(checker));
    EXPECT_TRUE(isWindowVisible(checker));
}

TEST_F(MenuTest, WebPagesOpenTheirSettingAsOneArgumentOfTheOpener) {
    writeIni("[web]\nstats=tj.example.com\nbadBuyer=bad.example.com/list.asp\nhelp=help.example.com/\n"
             "promotion=tg.example.com\nsponsor=https://pay.example.com\ndownload=dl.example.com\n"
             "home= www.example.com \n");
    const std::pair<const char*, const char*> cases[] = {
        {"mnu07", "http://tj.example.com"},           {"mnu13", "http://bad.example.com/list.asp"},
        {"mnu21", "http://help.example.com/err.htm"}, {"mnu22", "http://tg.example.com"},
        {"mnu23", "https://pay.example.com"},         {"mnu32", "http://dl.example.com"},
        {"mnu33", "http://help.example.com/"},        {"mnu35", "http://www.example.com"},
    };
    for (const auto& [item, url] : cases) {
        SCOPED_TRACE(item);
        m_processes.spawned.clear();
        trigger(item);
        ASSERT_EQ(m_processes.spawned.size(), 1u);
        EXPECT_EQ(m_processes.spawned[0], (std::vector<std::string>{"xdg-open", url}));
    }
    EXPECT_TRUE(m_desk.boxes().empty());
}

TEST_F(MenuTest, WebPagesNotSetOrNotPlainAddressesOpenNothingAndSayNothing) {
    writeIni("[web]\nstats=\nhelp=evil.example.com/x;rm -rf ~\n");
    for (const char* item : {"mnu07", "mnu21", "mnu35"})
        trigger(item);
    // openWeb trims the whole command: a blank at the address's start stays inside it.
    form->openWeb("  lead.example.com");
    EXPECT_TRUE(m_processes.spawned.empty());
    EXPECT_TRUE(m_desk.boxes().empty());
    form->openWeb("tail.example.com   ");
    ASSERT_EQ(m_processes.spawned.size(), 1u);
    EXPECT_EQ(m_processes.spawned[0][1], "http://tail.example.com");
}

TEST_F(MenuTest, AboutAndVersionBoxes) {
    trigger("mnu30");
    trigger("mnu34");
    ASSERT_EQ(m_desk.boxes().size(), 2u);
    EXPECT_EQ(m_desk.boxes()[0].text, "关于禾宝?\r\n\r\n请去百度贴吧（青禾宝）了解。");
    EXPECT_EQ(m_desk.boxes()[1].text, "当前版本：阿里旺旺专版 beta0.8");
    for (const auto& box : m_desk.boxes()) {
        EXPECT_EQ(box.title, "青禾宝智能客服人");
        EXPECT_EQ(box.type, MB_OK);
    }
}

TEST_F(MenuTest, DialogsDockBesideTheWindowAgainAfterTheyWereMoved) {
    const int snappedGap = ui::pixelsToTwips(ui::twipsToPixels(10));
    const std::pair<const char*, ui::Form* (*)()> cases[] = {
        {"mnu02", [] { return static_cast<ui::Form*>(&dialogs::knowledgeForm()); }},
        {"mnu04", [] { return static_cast<ui::Form*>(&dialogs::keyWordForm()); }},
    };
    form->formWindow().moveTwips(1500, 1200);
    for (const auto& [item, dialogOf] : cases) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(item) + " round " + std::to_string(round));
            trigger(item);
            ui::Form& dialog = *dialogOf();
            EXPECT_TRUE(isWindowVisible(dialog.hwnd()));
            EXPECT_EQ(dialog.formWindow().leftTwips(),
                      form->formWindow().leftTwips() + form->formWindow().widthTwips() + snappedGap);
            EXPECT_EQ(dialog.formWindow().topTwips(), form->formWindow().topTwips());
            // The main window stays usable: the dialog has no owner.
            EXPECT_EQ(getParent(dialog.hwnd()), 0u);
            dialog.formWindow().moveTwips(0, 0);
        }
        dialogOf()->hide();
    }
}

// Minimised by the seller, or on the desktop by another program (the idle lock minimises every
// window), a docked dialog comes back beside the main window, in front, when its item is chosen.
TEST_F(MenuTest, AMinimisedDialogComesBackWhenItsItemIsChosenAgain) {
    ui::Form& dialog = dialogs::knowledgeForm();
    const std::pair<const char*, std::function<void()>> minimisers[] = {
        {"the seller", [&] { dialog.showMinimized(); }},
        {"another program", [&] { showWindow(dialog.hwnd(), SW_MINIMIZE); }},
    };
    form->formWindow().moveTwips(1500, 1200);
    for (const auto& [who, minimise] : minimisers) {
        SCOPED_TRACE(who);
        trigger("mnu02");
        dialog.formWindow().moveTwips(0, 0);
        minimise();
        pump();
        ASSERT_TRUE(isIconic(dialog.hwnd()));
        trigger("mnu02");
        EXPECT_FALSE(isIconic(dialog.hwnd()));
        EXPECT_FALSE(dialog.isMinimized());
        EXPECT_TRUE(isWindowVisible(dialog.hwnd()));
        EXPECT_EQ(getForegroundWindow(), dialog.hwnd());
        EXPECT_EQ(dialog.formWindow().leftTwips(), form->formWindow().leftTwips() +
                                                       form->formWindow().widthTwips() +
                                                       ui::pixelsToTwips(ui::twipsToPixels(10)));
        EXPECT_EQ(dialog.formWindow().topTwips(), form->formWindow().topTwips());
    }
    dialog.hide();
}

TEST_F(MenuTest, ADialogThatWouldLeaveTheScreenIsMovedBackOntoIt) {
    const desktop::Rect area = desktop::workArea();
    // The main window at the right edge and at the bottom of the work area.
    form->formWindow().moveTwips(ui::pixelsToTwips(area.right) - form->formWindow().widthTwips(),
                                 ui::pixelsToTwips(area.bottom) - form->formWindow().heightTwips());
    trigger("mnu02");
    ui::Form& dialog = dialogs::knowledgeForm();
    desktop::Rect r;
    ASSERT_TRUE(desktop::getWindowRect(dialog.hwnd(), r));
    EXPECT_GE(r.left, area.left);
    EXPECT_GE(r.top, area.top);
    EXPECT_LE(r.right, area.right);
    EXPECT_LE(r.bottom, area.bottom);
    dialog.hide();
}

// Over the top-most main window a docked dialog is top-most itself, as long as they overlap: once
// moved off it, or docked where it has room beside it, it is as designed again (the random-reply
// list is not top-most). Beside a main window that is not top-most it only comes to the front.
TEST_F(MenuTest, ADialogOverTheMainWindowIsTopMostWhileTheyOverlap) {
    m_desk.setScreenSize(1280, 800);
    form->formWindow().centerOnScreen();
    trigger("mnu05");
    ui::Form& list = dialogs::defaultForm<dialogs::FrmRnd>();
    desktop::Rect main;
    ASSERT_TRUE(getWindowRect(form->hwnd(), main));
    const desktop::Point overlap{main.right - 5, main.top + 100};
    EXPECT_TRUE(current().isTopmost(list.hwnd()));
    EXPECT_EQ(current().rootOf(windowFromPoint(overlap)), list.hwnd());

    list.formWindow().moveTwips(0, ui::pixelsToTwips(main.bottom));
    pump();
    EXPECT_FALSE(current().isTopmost(list.hwnd()));
    trigger("mnu05");
    EXPECT_TRUE(current().isTopmost(list.hwnd()));
    form->formWindow().moveTwips(0, form->formWindow().topTwips());
    trigger("mnu05");
    EXPECT_FALSE(current().isTopmost(list.hwnd()));
    EXPECT_EQ(list.formWindow().leftTwips(),
              form->formWindow().widthTwips() + ui::pixelsToTwips(ui::twipsToPixels(10)));

    form->menuItem("mnu41(1)")->trigger();
    form->formWindow().centerOnScreen();
    form->raise();
    bringWindowToTop(form->hwnd());
    trigger("mnu05");
    EXPECT_FALSE(current().isTopmost(list.hwnd()));
    EXPECT_EQ(current().rootOf(windowFromPoint(overlap)), list.hwnd());
    list.close();
}

} // namespace
