// The pop-up toast on the virtual clock: where it stands at each tick, when it unloads, what a
// second message changes, and that it never takes the keyboard focus.

#include "kefujiqiren/mainwindow/frmMSG.h"

#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "tests/support/Pictures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QWindow>

using namespace qzn::mainwindow;

namespace {

struct WorkArea {
    int right = 0;  // twips
    int bottom = 0; // twips
};

// A desktop of 1024 x 600 pixels whose taskbar takes the lowest 30.
class Toast : public ::testing::Test {
protected:
    void SetUp() override { m_desktop.setScreenSize(1024, 600); }
    WorkArea workArea() const { return {1024 * 15, 570 * 15}; }

    qzn::desktop::TestDesktop m_desktop;
    qzn::loop::VirtualLoop& m_loop = m_desktop.loop();
};

struct RiseCase {
    const char* name;
    ToastDesign design;
};

TEST_F(Toast, RisesTickByTickStandsAndUnloadsFiveSecondsAfterItsLoad) {
    const RiseCase cases[] = {
        {"assistant", ToastDesign::assistant()},
        {"rating checker", ToastDesign::ratingChecker()},
    };
    for (const RiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        frmMSG form(c.design);
        const WorkArea area = workArea();
        // The form's outer size, caption and borders included.
        const int width = form.formWindow().widthTwips();
        const int height = form.formWindow().heightTwips();
        ASSERT_GE(height, c.design.clientHeight);
        const int left = area.right - width;
        // The last step overshoots a height that is not a multiple of 100 by up to 99 twips.
        const int finalSlide = (height + 99) / 100 * 100;

        // Two toasts in a row: the second rises from below the work area again.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            form.setMessage("有新版本");
            form.showToast();
            ASSERT_TRUE(form.isVisible());
            EXPECT_EQ(form.leftTwips(), left);
            EXPECT_EQ(form.topTwips(), area.bottom);
            EXPECT_EQ(form.LabMSG()->text(), QString("有新版本"));

            for (int tick = 1; tick <= 49; ++tick) {
                m_loop.runFor(100);
                const int slide = std::min(tick * 100, finalSlide);
                ASSERT_EQ(form.topTwips(), area.bottom - slide - 400) << "tick " << tick;
                ASSERT_EQ(form.leftTwips(), left);
                ASSERT_EQ(form.toastTicks(), tick);
                const qzn::desktop::Rect r = form.formWindow().outerRect();
                ASSERT_EQ(r.left, std::lround(left / 15.0));
                ASSERT_EQ(r.top, std::lround((area.bottom - slide - 400) / 15.0));
            }
            EXPECT_TRUE(form.isLoaded());
            m_loop.runFor(99);
            EXPECT_TRUE(form.isVisible());
            m_loop.runFor(1);
            EXPECT_FALSE(form.isLoaded());
            EXPECT_FALSE(form.isVisible());
            EXPECT_FALSE(form.formWindow().isLoaded()); // gone from the desktop and the loaded forms
            EXPECT_EQ(form.toastSlide(), 0);
            EXPECT_EQ(form.toastTicks(), 0);
            EXPECT_EQ(m_loop.liveTimers(), 0u);
            m_loop.runFor(3000);
        }
    }
}

TEST_F(Toast, ASecondMessageChangesOnlyTheText) {
    frmMSG form;
    form.setMessage("【手工模式下】，\r\n\r\n你选择的内容将被复制到聊天窗口发言区而不发送出去");
    form.showToast();
    EXPECT_EQ(form.LabMSG()->text(),
              QString("【手工模式下】，\n\n你选择的内容将被复制到聊天窗口发言区而不发送出去"));
    m_loop.runFor(450);
    const int top = form.topTwips();
    const int ticks = form.toastTicks();

    form.setMessage("已经举报该账号，谢谢。");
    form.showToast();
    EXPECT_EQ(form.LabMSG()->text(), QString("已经举报该账号，谢谢。"));
    EXPECT_EQ(form.topTwips(), top);
    EXPECT_EQ(form.toastTicks(), ticks);

    m_loop.runFor(5000 - 450 - 1);
    EXPECT_TRUE(form.isLoaded());
    m_loop.runFor(1);
    EXPECT_FALSE(form.isLoaded());
}

TEST_F(Toast, LoadsWithItsDesignAndClosingUnloadsIt) {
    frmMSG form;
    form.setMessage("x");
    form.close();
    EXPECT_FALSE(form.isLoaded());
    EXPECT_EQ(m_loop.liveTimers(), 0u);

    // A load shows the design text until the caller sets its own.
    form.showToast();
    EXPECT_EQ(form.LabMSG()->text(), QString("消息内容"));
    EXPECT_EQ(form.windowTitle(), QString("青禾宝-->温馨提示"));
    EXPECT_EQ(qzn::desktop::getClassName(form.hwnd()), "ThunderRT6FormDC");
    EXPECT_EQ(qzn::desktop::getWindowText(form.hwnd()), "青禾宝-->温馨提示");
    EXPECT_EQ(form.size(), QSize(183, 77));
    EXPECT_EQ(form.LabMSG()->geometry(), QRect(0, 8, 185, 65));
    EXPECT_TRUE(qzn::testing::isRed(form.LabMSG()->palette().color(QPalette::WindowText)));

    frmMSG checker(ToastDesign::ratingChecker());
    EXPECT_EQ(checker.windowTitle(), QString("青禾宝-消息"));
    EXPECT_EQ(checker.minimumSize(), QSize(156, 89));
    EXPECT_EQ(checker.maximumSize(), QSize(156, 89));
    EXPECT_EQ(checker.LabMSG()->geometry(), QRect(16, 8, 137, 49));
}

// The window system is asked to leave the focus where it is (the offscreen platform used by the
// tests activates every window it shows, so the request itself is what is checked).
TEST_F(Toast, AsksNeverToTakeTheKeyboardFocus) {
    showToast("请注意：\r\n\r\n该用户有过中差评记录！");
    frmMSG& form = toastForm();
    m_loop.runFor(1000);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(form.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    ASSERT_NE(form.windowHandle(), nullptr);
    EXPECT_TRUE(form.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(form.focusPolicy(), Qt::NoFocus);
    EXPECT_NE(qzn::desktop::getForegroundWindow(), form.hwnd());
    m_loop.runFor(5000);
    EXPECT_FALSE(form.isVisible());
}

} // namespace
