// The timed shutdown's form as a seller sees it, in Qt's own look (the program takes no skin)
// and under the suite's skins: its size, every control inside and readable, idle and counting.

#include "desktoptools/shutdown/Form1.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/process/Process.h"
#include "platform/skin/SkinEngine.h"
#include "platform/ui/Application.h"
#include "platform/ui/Twips.h"
#include "tests/support/FormRules.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace qzn::shutdown {
namespace {

struct ToolLook {
    const char* name;
    const char* skinFile; // nullptr: Qt's own look; "": the built-in skin; else a skin file
};
const ToolLook kToolLooks[] = {
    {"native", nullptr},
    {"default", ""},
    {"XinChunDaJie", "/XinChunDaJie.she"},
    {"she4", "/she/4.she"},
};

class ShutdownOnScreen : public ::testing::TestWithParam<ToolLook> {
protected:
    void SetUp() override {
        ui::adoptDisplayScreen();
        process::setBackend(&m_spawns);
        const ToolLook& look = GetParam();
        if (!look.skinFile)
            qApp->setStyleSheet({});
        else if (!*look.skinFile)
            skin::SkinH_Attach();
        else
            skin::SkinH_AttachEx(std::string(std::getenv("QZN_SOURCE_DIR")) + "/resources" + look.skinFile,
                                 "");
    }
    void TearDown() override {
        m_form.reset();
        qApp->setStyleSheet({});
        process::setBackend(nullptr);
    }

    std::string findings(const char* when) {
        const qzn::testing::WindowDesign design{
            {}, QSize(ui::twipsToPixels(5100), ui::twipsToPixels(3300)), {}};
        const ui::FrameMetrics f = m_form->formWindow().frame();
        const QRect outer = m_form->geometry().adjusted(-f.left, -f.top, f.right, f.bottom);
        const QRect screen(0, 0, m_desk.model().screenWidth(), m_desk.model().screenHeight());
        auto lines = qzn::testing::widgetFindings(m_form.get(), outer, screen, design);
        const auto model = qzn::testing::modelFindings(m_desk.model(), m_form->formWindow(), design);
        lines.insert(lines.end(), model.begin(), model.end());
        if (const char* shots = std::getenv("QZN_SCREENSHOTS"))
            m_form->grab().save(QString::fromUtf8(shots) + "/Form1-" + when + "-" + GetParam().name + ".png");
        return qzn::testing::joined(lines);
    }

    desktop::TestDesktop m_desk{"暮钟.exe"};
    process::RecordingBackend m_spawns;
    std::unique_ptr<Form1> m_form;
};

TEST_P(ShutdownOnScreen, IdleAndCountingAsDesigned) {
    m_form = std::make_unique<Form1>();
    m_form->show();
    m_desk.loop().doEvents();
    EXPECT_EQ(findings("idle"), "");
    m_form->findChild<QPushButton*>("cmdOK")->click();
    m_desk.loop().runFor(2 * 3600 * 1000); // past the shutdown asked for after one hour
    QLabel* left = m_form->findChild<QLabel*>("LabShow");
    ASSERT_TRUE(left->isVisible());
    EXPECT_EQ(left->text().toStdString(), "离暮钟时间还剩：-60 分钟");
    EXPECT_EQ(findings("counting"), "");
}

INSTANTIATE_TEST_SUITE_P(Looks, ShutdownOnScreen, ::testing::ValuesIn(kToolLooks),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qzn::shutdown
