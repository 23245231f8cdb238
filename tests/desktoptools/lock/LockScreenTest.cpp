// The lock's two forms as a seller sees them, in Qt's own look (the program takes no skin) and
// under the suite's skins: the set-password form at its size with every control inside and
// readable, and the lock screen over the whole screen showing the stored warning text as it
// was typed, whole and from its start, however long, HTML included.

#include "desktoptools/lock/LockPassword.h"
#include "desktoptools/lock/logo.h"
#include "desktoptools/lock/wuxian.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/profile/Registry.h"
#include "platform/ui/Application.h"
#include "tests/support/FormDesignCheck.h"
#include "tests/support/Looks.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qzn::lock {
namespace {

using qzn::testing::FormDesign;

class LockOnScreen : public ::testing::TestWithParam<qzn::testing::Look> {
protected:
    void SetUp() override {
        setHashCost(HashCost::Lowest);
        ui::adoptDisplayScreen();
        qzn::testing::applyLook(GetParam());
    }
    void TearDown() override {
        m_screen.reset();
        m_logo.reset();
        qApp->setStyleSheet({});
    }

    void start() {
        m_logo = std::make_unique<logo>(m_g);
        m_logo->showLockScreen = [this] {
            m_screen = std::make_unique<wuxian>(m_g);
            m_screen->showLocked();
        };
        m_logo->show();
        m_desk.loop().runFor(10);
    }
    std::string faults(ui::Form& form, const FormDesign& design, const std::string& shot) {
        qzn::testing::keepScreenshot(&form, shot + "-" + GetParam().name);
        return qzn::testing::joined(qzn::testing::formDesignFaults(form.formWindow(), design));
    }

    TempFolder m_folder;
    desktop::TestDesktop m_desk{"qznLock.exe"};
    LockGlobals m_g;
    std::unique_ptr<logo> m_logo;
    std::unique_ptr<wuxian> m_screen;
};

TEST_P(LockOnScreen, TheSetPasswordFormAndTheLockScreenAsDesigned) {
    start();
    const FormDesign logoDesign{.name = "logo", .width = 5400, .height = 4200};
    EXPECT_EQ(faults(*m_logo, logoDesign, "logo"), "");
    m_logo->Text1()->setText("ab");
    m_logo->Text2()->setText("ab");
    m_logo->Command1()->click();
    EXPECT_EQ(faults(*m_logo, logoDesign, "logo-message"), "") << "with its message";

    // A warning text as a seller may type it: HTML shows as typed, a long one whole.
    const std::string tips[] = {
        "<h1 style=\"color:green\">午休中，请勿动</h1>",
        "非管理员请勿动!谢谢合作！",
        "主人外出吃饭，一小时后回来；有急事请打电话给店长，不要动这台电脑上的旺旺和客服助手，谢谢合作！！",
    };
    for (const std::string& tip : tips) {
        SCOPED_TRACE(tip);
        m_g = LockGlobals{};
        start();
        m_logo->Text1()->setText("qing123");
        m_logo->Text2()->setText("qing123");
        m_logo->Text3()->setText(QString::fromStdString(tip));
        m_logo->Command1()->click();
        ASSERT_TRUE(m_screen);
        m_desk.loop().runFor(200);
        QLabel* warning = m_screen->Label1();
        EXPECT_EQ(warning->text().toStdString(), tip);
        EXPECT_EQ(warning->textFormat(), Qt::PlainText);
        // Over the whole screen; the running slogan crosses it by design.
        const FormDesign screenDesign{
            .name = "wuxian", .inTaskbar = false, .coversScreen = true, .outside = {"Label5"}};
        EXPECT_EQ(faults(*m_screen, screenDesign, "wuxian"), "");
        m_screen->Text1()->setText("qing12");
        m_screen->Command1()->click();
        EXPECT_EQ(faults(*m_screen, screenDesign, "wuxian-wrong"), "") << "with its message";
        m_screen->Text1()->setText("qing123");
        m_screen->Command1()->click();
        ASSERT_TRUE(m_screen->unlocked());
        m_screen.reset();
        m_logo.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, LockOnScreen, ::testing::ValuesIn(qzn::testing::kToolLooks),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qzn::lock
