// The rating checker's windows as a seller sees them, under the default skin and two skin files:
// the panel's two faces at their design size with every control inside and readable, the panel
// docked beside a chat window of the IM client on the screen, its colour after the attach, and
// the hidden form never showing.

#include "imsim/ImClient.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/process/Process.h"
#include "platform/skin/SkinEngine.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxes.h"
#include "ratingchecker/app/ModRating.h"
#include "ratingchecker/forms/FrmParent.h"
#include "ratingchecker/forms/FrmWW.h"
#include "ratingchecker/forms/RatingStart.h"
#include "shared/ModChatWin.h"
#include "tests/ratingchecker/panel/RatingCheckerStart.h"
#include "tests/support/FormDesignCheck.h"
#include "tests/support/Looks.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempFolder.h"

#include <QGroupBox>
#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace qzn;
using namespace qzn::rating;

namespace {

class PanelOnScreen : public ::testing::TestWithParam<qzn::testing::Look> {
public:
    static void SetUpTestSuite() { ui::testApplication(); }

protected:
    void SetUp() override {
        ui::adoptDisplayScreen();
        ASSERT_TRUE(qzn::testing::installLook(m_folder.path + "/bin", GetParam()));
        startRatingChecker(m_desk, m_processes);
        m_panel = Main();
        ASSERT_TRUE(m_panel);
        m_desk.loop().doEvents();
    }
    void TearDown() override {
        m_client.reset();
        m_panel.reset();
        skin::SkinH_Attach();
        endRatingChecker();
    }

    void click(const std::string& name) {
        desktop::sendMessage(m_panel->formWindow().controlHwnd(name), desktop::BM_CLICK, 0, 0);
        m_desk.loop().doEvents();
    }
    std::string faults(const std::string& face) {
        qzn::testing::keepScreenshot(m_panel.get(), "FrmWW-" + face + "-" + GetParam().name);
        return qzn::testing::joined(qzn::testing::formDesignFaults(
            m_panel->formWindow(),
            {.name = "FrmWW", .width = kPanelWidthTwips, .height = kPanelHeightTwips, .outerSize = true}));
    }

    TempFolder m_folder;
    desktop::TestDesktop m_desk{"qzn.exe"};
    process::RecordingBackend m_processes;
    std::unique_ptr<FrmWW> m_panel;
    std::unique_ptr<imsim::ImClient> m_client = std::make_unique<imsim::ImClient>();
};

TEST_P(PanelOnScreen, BothFacesAtTheDesignSizeEveryControlInsideAndReadable) {
    EXPECT_EQ(faults("rating"), "") << "the rating face";
    click("cmdBad");
    ASSERT_TRUE(m_panel->Frame2()->isVisible());
    EXPECT_EQ(faults("report"), "") << "the report face";
    // The caption that was cut at both ends.
    EXPECT_EQ(m_panel->Command2()->text().toStdString(), "他人的举报");
    click("CmdBack");
    ASSERT_TRUE(m_panel->Frame1()->isVisible());
}

TEST_P(PanelOnScreen, DockedBesideEachChatWindowOnTheScreenInTheAttachColour) {
    click("cmdStop");
    const QColor attach(186, 226, 238);
    for (const char* buyer : {"tb_xiaoming", "tb_lanlan", "小红爱购物"}) {
        SCOPED_TRACE(buyer);
        const desktop::Hwnd chat = m_client->buyerSays(buyer, "在吗");
        m_panel->attachChatWindow(chat);
        m_desk.loop().doEvents();
        ASSERT_EQ(shared::curChatHwnd, chat);
        desktop::Rect chatRect;
        ASSERT_TRUE(desktop::getWindowRect(chat, chatRect));
        EXPECT_EQ(m_panel->formWindow().outerRect().right, chatRect.left) << "docked at the chat's left edge";
        EXPECT_EQ(faults("docked"), "");

        // The form's own surface: the margin left of the frame and the strip below it.
        const QImage shot = m_panel->grab().toImage();
        const int frameLeft = m_panel->Frame1()->x();
        const int frameBottom = m_panel->Frame1()->geometry().bottom();
        ASSERT_GT(frameLeft, 2);
        ASSERT_LT(frameBottom + 3, shot.height());
        EXPECT_EQ(shot.pixelColor(frameLeft / 2, shot.height() / 2), attach);
        EXPECT_EQ(shot.pixelColor(shot.width() / 2, (frameBottom + shot.height()) / 2), attach);
    }
    // The hidden form with the browser never shows.
    ASSERT_NE(m_panel->frmParentIfMade(), nullptr);
    EXPECT_FALSE(m_panel->frmParentIfMade()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Looks, PanelOnScreen, ::testing::ValuesIn(qzn::testing::kLooks),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
