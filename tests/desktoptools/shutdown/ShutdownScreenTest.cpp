// The timed shutdown's form as a seller sees it, in Qt's own look (the program takes no skin)
// and under the suite's skins: its size, every control inside and readable, idle and counting.

#include "desktoptools/shutdown/Form1.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/process/Process.h"
#include "platform/ui/Application.h"
#include "tests/support/FormDesignCheck.h"
#include "tests/support/Looks.h"
#include "tests/support/Pictures.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qzn::shutdown {
namespace {

class ShutdownOnScreen : public ::testing::TestWithParam<qzn::testing::Look> {
protected:
    void SetUp() override {
        ui::adoptDisplayScreen();
        process::setBackend(&m_spawns);
        qzn::testing::applyLook(GetParam());
    }
    void TearDown() override {
        m_form.reset();
        qApp->setStyleSheet({});
        process::setBackend(nullptr);
    }

    std::string faults(const std::string& when) {
        qzn::testing::keepScreenshot(m_form.get(), "Form1-" + when + "-" + GetParam().name);
        return qzn::testing::joined(qzn::testing::formDesignFaults(
            m_form->formWindow(), {.name = "Form1", .width = 5100, .height = 3300}));
    }

    desktop::TestDesktop m_desk{"暮钟.exe"};
    process::RecordingBackend m_spawns;
    std::unique_ptr<Form1> m_form;
};

TEST_P(ShutdownOnScreen, IdleAndCountingAsDesigned) {
    m_form = std::make_unique<Form1>();
    m_form->show();
    m_desk.loop().doEvents();
    EXPECT_EQ(faults("idle"), "");
    m_form->findChild<QPushButton*>("cmdOK")->click();
    m_desk.loop().runFor(2 * 3600 * 1000); // past the shutdown asked for after one hour
    QLabel* left = m_form->findChild<QLabel*>("LabShow");
    ASSERT_TRUE(left->isVisible());
    EXPECT_EQ(left->text().toStdString(), "离暮钟时间还剩：-60 分钟");
    EXPECT_EQ(faults("counting"), "");
}

INSTANTIATE_TEST_SUITE_P(Looks, ShutdownOnScreen, ::testing::ValuesIn(qzn::testing::kToolLooks),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qzn::shutdown
