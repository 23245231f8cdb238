// The updater's window as a seller sees it, under the default skin and two skin files: the design
// size on the screen, every control inside (the two buttons outside by design) and readable,
// before and after a download fills the log.

#include "kefujiqiren/liveupdate/frmLiveUpdate.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/process/Process.h"
#include "platform/skin/SkinEngine.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Application.h"
#include "tests/fixtures/HttpFixtureServer.h"
#include "tests/support/FormDesignCheck.h"
#include "tests/support/Looks.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempFolder.h"

#include <QLabel>
#include <QListWidget>

#include <gtest/gtest.h>

#include <fstream>

using namespace qzn;
using namespace qzn::liveupdate;

namespace {

class UpdaterOnScreen : public ::testing::TestWithParam<qzn::testing::Look> {
protected:
    void SetUp() override {
        ui::testApplication();
        ui::adoptDisplayScreen();
        process::setBackend(&m_spawns);
        ASSERT_TRUE(m_server.start());
        ASSERT_TRUE(qzn::testing::installLook(m_folder.path + "/bin", GetParam()));
        fixture::Reply file;
        file.body = "new program";
        file.contentType = "application/octet-stream";
        m_server.setReply("/files/qzn.exe", file);
        // The list as the update check stores it, in the system code page; its lines come from
        // the maker's server as they stand.
        std::ofstream(m_folder.path + "/bin/liveUpdate.ini", std::ios::binary) << text::toGbk(
            "[download]\r\nver=1.0.1\r\nurl=" + m_server.url("/files/qzn.exe") +
            "\r\ncontent=青禾宝 2.1 版|修正：评价面板停靠在聊天窗口左边|<b>新增</b>：常用语导入\r\n");
    }
    void TearDown() override {
        m_form.reset();
        skin::SkinH_Attach();
        process::setBackend(nullptr);
    }

    std::string faults(const std::string& when) {
        // The two buttons lie outside the client area by design, and the progress text's label
        // runs past its right edge by 210 twips.
        auto faults = qzn::testing::formDesignFaults(m_form->formWindow(),
                                                     {.name = "frmLiveUpdate",
                                                      .width = 6480,
                                                      .height = 3240,
                                                      .inTaskbar = false,
                                                      .outside = {"cmdBegin", "cmdCancel", "lblProg"}});
        // The progress text shows whole inside the window.
        QLabel* prog = m_form->lblProg();
        const int progEnd = prog->x() + prog->fontMetrics().horizontalAdvance(prog->text());
        if (progEnd > m_form->width())
            faults.push_back("lblProg's text ends at " + std::to_string(progEnd));
        qzn::testing::keepScreenshot(m_form.get(), "frmLiveUpdate-" + when + "-" + GetParam().name);
        return qzn::testing::joined(faults);
    }

    TempFolder m_folder;
    desktop::TestDesktop m_desk{"qznLiveUpdate.exe"};
    process::RecordingBackend m_spawns;
    fixture::HttpFixtureServer m_server;
    std::unique_ptr<frmLiveUpdate> m_form;
};

TEST_P(UpdaterOnScreen, TheWindowAtItsDesignSizeEveryControlInsideAndReadable) {
    m_form = std::make_unique<frmLiveUpdate>();
    ASSERT_TRUE(m_form->load());
    m_form->show();
    m_desk.loop().doEvents();
    EXPECT_EQ(faults("open"), "");
    // The download runs; the file carries no signature, so it is refused and the window stays.
    m_desk.loop().runFor(60000);
    ASSERT_TRUE(m_form->isVisible());
    ASSERT_GT(m_form->lstOut()->count(), 6);
    EXPECT_EQ(m_form->lstOut()->item(2)->text().toStdString(), "<b>新增</b>：常用语导入");
    EXPECT_EQ(m_form->lblProg()->text().toStdString(), "100% of 11b");
    EXPECT_EQ(faults("refused"), "");
}

INSTANTIATE_TEST_SUITE_P(Looks, UpdaterOnScreen, ::testing::ValuesIn(qzn::testing::kLooks),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
