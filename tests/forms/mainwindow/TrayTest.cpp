// The taskbar band: its layout on taskbars placed as the shell may place them, its removal, and
// its menu on the main window.
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/mainwindow/FrmKf.h"
#include "kefujiqiren/mainwindow/ModTray.h"
#include "platform/db/Database.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/skin/SkinEngine.h"
#include "platform/ui/Application.h"
#include "tests/forms/mainwindow/AssistantStart.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace qzn;
using namespace qzn::desktop;
using namespace qzn::mainwindow;

namespace {

// Reads the window's rectangle into a fresh Rect and returns it; every expectation below compares
// screen pixels, so the band's rectangle is checked on screen even though it is positioned
// relative to its taskbar parent.
Rect screenRectOf(Hwnd h) {
    Rect r;
    getWindowRect(h, r);
    return r;
}

// Moves the desktop's own taskbar, task band and notification area by hand, then checks where the
// embedded band puts its button and how far it shrinks the task band.
class BandLayoutTest : public ::testing::Test {
public:
    // The taskbar at t (screen), its task band and notification area at r and n (taskbar-relative).
    void placeTaskbar(Rect t, Rect r, Rect n) {
        // The taskbar goes first, in screen pixels; the two children below are then moved in
        // pixels relative to it.
        moveWindow(findTaskbarWindow(), t.left, t.top, t.width(), t.height());
        moveWindow(findTaskBandWindow(), r.left, r.top, r.width(), r.height());
        moveWindow(findNotifyAreaWindow(), n.left, n.top, n.width(), n.height());
    }
    // Adds a visible popup in this process at 0,0 with size 50 by 30; the no-taskbar test relies
    // on that starting rectangle staying unchanged.
    Hwnd addBand() {
        return m_desk.addWindow(m_desk.self(), "ThunderRT6FormDC", kBandCaption, 0, nullptr,
                                WS_VISIBLE | WS_POPUP, {0, 0, 50, 30});
    }
    // Removing after every test keeps one test's band and timer from moving windows in the next.
    void TearDown() override { removeFromTaskbar(); }

    TestDesktop m_desk{"Qzn智能客服.exe"};
};

TEST_F(BandLayoutTest, BandStandsBetweenTaskBandAndNotifyAreaWhereverTheTaskbarIs) {
    const Hwnd band = addBand();
    // With -1 the button fills the taskbar's thickness less a margin. In the bottom case the bar
    // is 738 to 768, so the button is 742 to 766, and it sits against the notification area's left
    // edge: 1200 minus 50 gives 1150, which also becomes the task band's new right edge.
    ASSERT_TRUE(embedInTaskbar(band, 50, 30, -1));
    EXPECT_EQ(getParent(band), findTaskbarWindow());
    struct Case {
        const char* name;
        Rect t, r, n;          // as the shell places them
        Rect taskBand, button; // expected, screen pixels
    };
    // Each case follows the one before on the same band, as the seller drags the taskbar.
    const Case cases[] = {
        {"bottom",
         {0, 738, 1366, 768},
         {60, 0, 1200, 30},
         {1200, 0, 1366, 30},
         {60, 738, 1150, 768},
         {1150, 742, 1200, 766}},
        {"two rows fill the thickness",
         {0, 708, 1366, 768},
         {60, 0, 1200, 60},
         {1200, 0, 1366, 60},
         {60, 708, 1150, 768},
         {1150, 712, 1200, 766}},
        {"top of a screen that starts at x 200",
         {200, 0, 1166, 30},
         {60, 0, 800, 30},
         {800, 0, 966, 30},
         {260, 0, 950, 30},
         {950, 4, 1000, 28}},
        {"left edge",
         {0, 0, 60, 768},
         {0, 40, 60, 700},
         {0, 700, 60, 768},
         {0, 40, 60, 670},
         {4, 670, 58, 700}},
        {"right edge below a screen that starts at y 100",
         {1306, 100, 1366, 868},
         {0, 40, 60, 700},
         {0, 700, 60, 768},
         {1306, 140, 1366, 770},
         {1310, 770, 1364, 800}},
    };
    // The cases share one band, so each checks a relayout from the previous position rather than a
    // fresh embed. In the top case the offset 200 is added to 60 and 800, giving a task band from
    // 260 and a notification edge at 1000; the button is 950 to 1000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        placeTaskbar(c.t, c.r, c.n);
        m_desk.loop().runFor(50);
        EXPECT_EQ(screenRectOf(findTaskBandWindow()), c.taskBand);
        EXPECT_EQ(screenRectOf(band), c.button);
    }
}

// Only a change that the layout compares starts a new layout, and the band's own move is not
// undone meanwhile.
TEST_F(BandLayoutTest, OnlyTheThreeComparedEdgesStartALayout) {
    const Hwnd band = addBand();
    placeTaskbar({0, 738, 1366, 768}, {60, 0, 1200, 30}, {1200, 0, 1366, 30});
    // With 0 the button keeps its height of 20: it runs from 742 to 762 instead of filling the
    // bar.
    ASSERT_TRUE(embedInTaskbar(band, 50, 20, 0));
    m_desk.loop().runFor(50);
    // Without the fill flag the button keeps its own height.
    EXPECT_EQ(screenRectOf(band), (Rect{1150, 742, 1200, 762}));

    moveWindow(band, 0, 0, 50, 20);
    // The height changes but the left edge stays at 1200, so after 200 ms the band is still where
    // it was moved: taskbar-relative 0,0, which is 0,738 on screen.
    moveWindow(findNotifyAreaWindow(), 1200, 0, 166, 28); // another height, the same left edge
    m_desk.loop().runFor(200);
    EXPECT_EQ(screenRectOf(band), (Rect{0, 738, 50, 758}));

    // The left edge moves to 1100, which does start a layout, putting the button at 1050 to 1100.
    moveWindow(findNotifyAreaWindow(), 1100, 0, 266, 30);
    m_desk.loop().runFor(50);
    EXPECT_EQ(screenRectOf(band), (Rect{1050, 742, 1100, 762}));
}

TEST_F(BandLayoutTest, RemovingGivesTheTaskBandItsLengthBackAndStopsTheTimer) {
    const Hwnd band = addBand();
    placeTaskbar({0, 738, 1366, 768}, {60, 0, 1200, 30}, {1200, 0, 1366, 30});
    ASSERT_TRUE(embedInTaskbar(band, 50, 30, -1));
    m_desk.loop().runFor(50);
    removeFromTaskbar();
    // Removal gives the task band back its right edge of 1200, where the notification area begins.
    EXPECT_EQ(screenRectOf(findTaskBandWindow()), (Rect{60, 738, 1200, 768}));
    moveWindow(findNotifyAreaWindow(), 1100, 0, 266, 30);
    // After removal a moved notification area leaves the task band alone, which shows the timer
    // has stopped.
    m_desk.loop().runFor(200);
    EXPECT_EQ(screenRectOf(findTaskBandWindow()).right, 1200);

    // A taskbar that spans neither the screen's width nor its height is left as it is.
    ASSERT_TRUE(embedInTaskbar(band, 50, 30, -1));
    // This bar is 966 wide on a 1366 screen, so removal does not restore the task band's length
    // and it stays at 260 to 950.
    placeTaskbar({200, 0, 1166, 30}, {60, 0, 800, 30}, {800, 0, 966, 30});
    m_desk.loop().runFor(50);
    removeFromTaskbar();
    EXPECT_EQ(screenRectOf(findTaskBandWindow()), (Rect{260, 0, 950, 30}));
}

TEST_F(BandLayoutTest, WithoutATaskbarNothingIsMovedOrReported) {
    const Hwnd band = addBand();
    // Destroying the taskbar makes all three lookups return 0, so embedding fails and leaves the
    // band at 0,0 without showing any message box.
    destroyWindow(findTaskbarWindow());
    EXPECT_EQ(findTaskBandWindow(), 0u);
    EXPECT_EQ(findNotifyAreaWindow(), 0u);
    EXPECT_FALSE(embedInTaskbar(band, 50, 30, -1));
    m_desk.loop().runFor(100);
    EXPECT_EQ(screenRectOf(band), (Rect{0, 0, 50, 30}));
    EXPECT_TRUE(m_desk.boxes().empty());
}

// Shows the real main window with its tray band embedded; each test then sees only the messages
// recorded after that setup.
class TrayMenuTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { ui::testApplication(); }

    void SetUp() override {
        mainwindow::startAssistant(m_folder);
        // The answer database is created in the started folder before the form exists, since the
        // form is built on top of it.
        ASSERT_TRUE(db::Database::create(m_folder + "/answer.dll").ok());
        form = std::make_unique<FrmKf>();
        // The unload handler is how the exit tests see that the program ended.
        form->setUnloadedHandler([this] { m_ended = true; });
        form->show();
        m_desk.loop().runFor(50);
        ASSERT_NE(form->trayBand(), nullptr);
        m_desk.clearRecords();
    }
    void TearDown() override {
        // The form is released before the assistant ends, reversing the order used in SetUp.
        form.reset();
        mainwindow::endAssistant();
    }
    frmTrayMenu& menu() { return form->trayBand()->menu(); }

    TestDesktop m_desk{"Qzn智能客服.exe"};
    skin::ScopedRecordingEngine m_skins;
    TempFolder m_temp{TempFolder::Use::Plain, "qzn-tray"};
    // This initialiser reads m_temp.path, so it depends on m_temp being declared above it.
    std::string m_folder = m_temp.path;
    std::unique_ptr<FrmKf> form;
    bool m_ended = false;
};

TEST_F(TrayMenuTest, TheLoadPutsTheBandIntoTheTaskbarAndItsButtonPopsUpTheMenu) {
    frmTray& band = *form->trayBand();
    EXPECT_EQ(getWindowText(band.hwnd()), "qznTrayLoading");
    EXPECT_EQ(getParent(band.hwnd()), findTaskbarWindow());
    EXPECT_EQ(getWindowText(band.cmdMain()), "青禾宝");
    const Rect r = screenRectOf(band.hwnd());
    EXPECT_EQ(r.width(), 50);
    EXPECT_EQ(screenRectOf(band.cmdMain()), r);
    // The band sits flush against the task band's shortened right edge.
    EXPECT_EQ(screenRectOf(findTaskBandWindow()).right, r.left);

    QStringList captions;
    for (QAction* a : menu().mnuShow()->actions())
        captions << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(captions.join('|').toStdString(), "显示主界面|-|显示中差评工具|-|退出智能助手|-");

    // A click inside the band lands on its button, which fills the band.
    clickAt({r.left + 10, r.top + 10});
    m_desk.loop().doEvents();
    EXPECT_TRUE(menu().mnuShow()->isVisible());
    menu().mnuShow()->hide();

    // A press of any button pops it up, on the band's button and on the tray icon of a real
    // screen alike.
    for (Msg press : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN}) {
        sendMessage(band.cmdMain(), press, 0, 0);
        m_desk.loop().doEvents();
        EXPECT_TRUE(menu().mnuShow()->isVisible()) << press;
        menu().mnuShow()->hide();
    }
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick,
                        QSystemTrayIcon::DoubleClick}) {
        band.trayIconActivated(reason);
        m_desk.loop().doEvents();
        EXPECT_TRUE(menu().mnuShow()->isVisible()) << reason;
        menu().mnuShow()->hide();
    }
}

TEST_F(TrayMenuTest, TheAssistantCarriesItsOwnIcon) {
    // Our own picture, not the style's generic one: green, with white strokes of "禾".
    const QImage icon = form->windowIcon().pixmap(32, 32).toImage();
    ASSERT_FALSE(icon.isNull());
    int green = 0, white = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            const QColor c = icon.pixelColor(x, y);
            // A pixel counts as green when its green channel beats both red and blue by more than
            // 40, and as white when all three channels exceed 230.
            green += c.green() > c.red() + 40 && c.green() > c.blue() + 40;
            white += c.red() > 230 && c.green() > 230 && c.blue() > 230;
        }
    EXPECT_GT(green, 200);
    EXPECT_GT(white, 20);
    // When QZN_SCREENSHOTS names a folder, a 64-pixel copy of the icon is saved there to be looked
    // at.
    if (const char* shots = std::getenv("QZN_SCREENSHOTS"))
        form->windowIcon().pixmap(64, 64).save(QString::fromUtf8(shots) + "/icon.png");
}

TEST_F(TrayMenuTest, ShowMainBringsTheHiddenWindowBackInItsNormalSize) {
    showWindow(form->hwnd(), SW_MINIMIZE);
    m_desk.loop().doEvents();
    ASSERT_FALSE(isWindowVisible(form->hwnd()));
    menu().item("mnuShowMain")->trigger();
    m_desk.loop().doEvents();
    EXPECT_TRUE(isWindowVisible(form->hwnd()));
    EXPECT_FALSE(isIconic(form->hwnd()));
}

TEST_F(TrayMenuTest, ExitClosesOnlyTheRatingCheckerFormThenEndsTheProgram) {
    const Pid other = m_desk.addProcess("qzn.exe");
    const Hwnd checker = m_desk.addWindow(other, "ThunderRT6FormDC", "青禾宝->中差评工具");
    const Hwnd impostor = m_desk.addWindow(other, "Notepad", "青禾宝->中差评工具");
    // The impostor is returned first for the caption, so it is the window the exit path finds.
    ASSERT_EQ(findWindow(std::nullopt, std::string("青禾宝->中差评工具")), impostor);
    const std::int64_t before = m_desk.loop().nowMs();
    menu().item("mnuShowExit")->trigger();
    // The first window with the caption is not the checker's form: nothing is closed.
    EXPECT_TRUE(m_desk.messagesTo(impostor, WM_CLOSE).empty());
    EXPECT_TRUE(m_desk.messagesTo(checker, WM_CLOSE).empty());
    // Exit takes at least 500 ms on the virtual clock before the program ends.
    EXPECT_GE(m_desk.loop().nowMs() - before, 500);
    EXPECT_TRUE(m_ended);

    // Exit also takes the band out of the taskbar, so the task band reaches the notification area
    // again.
    EXPECT_EQ(screenRectOf(findTaskBandWindow()).right, screenRectOf(findNotifyAreaWindow()).left);
}

TEST_F(TrayMenuTest, ExitClosesTheRatingCheckerByCaptionAndClass) {
    const Pid other = m_desk.addProcess("qzn.exe");
    const Hwnd checker = m_desk.addWindow(other, "ThunderRT6FormDC", "青禾宝->中差评工具");
    menu().item("mnuShowExit")->trigger();
    // With only the checker's form carrying the caption and the expected class, it receives
    // exactly one WM_CLOSE.
    EXPECT_EQ(m_desk.messagesTo(checker, WM_CLOSE).size(), 1u);
    EXPECT_TRUE(m_ended);
}

} // namespace
