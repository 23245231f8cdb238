// The rating checker's texts under every skin of the menu, read from what the real widgets draw:
// the panel's rating face with its status line, its report face, the rows and group headers the
// grouped list draws itself, and the toast, before a chat window is attached (the panel in the
// skin's colour) and after it (the panel in its own light blue).

#include "imsim/ImClient.h"
#include "kefujiqiren/mainwindow/ModSkin.h"
#include "kefujiqiren/mainwindow/frmMSG.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/process/Process.h"
#include "platform/skin/SkinEngine.h"
#include "platform/ui/Application.h"
#include "ratingchecker/app/RatingList.h"
#include "ratingchecker/controls/pcsListBox.h"
#include "ratingchecker/forms/FrmWW.h"
#include "ratingchecker/forms/RatingStart.h"
#include "shared/ModChatWin.h"
#include "tests/forms/skin/FormTexts.h"
#include "tests/ratingchecker/panel/RatingCheckerStart.h"
#include "tests/support/Looks.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempFolder.h"

#include <QGroupBox>
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qzn;
using namespace qzn::rating;
using qzn::testing::differenceOf;
using qzn::testing::faultLines;
using qzn::testing::textFault;

namespace {

class PanelSkins : public ::testing::Test {
public:
    static void SetUpTestSuite() { ui::testApplication(); }

protected:
    void SetUp() override {
        for (const mainwindow::SkinItem& item : mainwindow::skinItems()) {
            if (std::string(item.style) != "default") {
                ASSERT_TRUE(qzn::testing::copySkinFile(m_folder.path + "/bin", {item.caption, item.style}));
            }
        }
        startRatingChecker(m_desk, m_processes);
        m_panel = Main();
        ASSERT_TRUE(m_panel);
        m_desk.loop().doEvents();
    }
    void TearDown() override {
        m_client.reset();
        m_panel.reset();
        skin::SkinH_Attach();
        mainwindow::setToastDesign(mainwindow::ToastDesign::assistant());
        endRatingChecker();
    }

    void pump() { m_desk.loop().doEvents(); }
    void click(const std::string& name) {
        desktop::sendMessage(m_panel->formWindow().controlHwnd(name), desktop::BM_CLICK, 0, 0);
        pump();
    }

    // The list as a lookup leaves it, with the hint of the start above and a line the seller chose.
    void fillList() {
        RatingList& list = m_panel->list();
        clearGroup(list, 1);
        list.setHeaderText(0, "2,tb_xiaoming给他人");
        list.setHeaderText(1, "1,卖家给tb_xiaoming");
        for (const char* line :
             {"近期卖家给过他(1)个差评", "近期卖家给过他(0)个中评", "卖家给过他所有评价(12)条"})
            list.addItem(1, line);
        picasa()->setItemSelected(1, 2, true);
        list.redrawAll();
        m_panel->setNotice("正在获取对方的中差评...");
        pump();
    }
    pcsListBox* picasa() { return qobject_cast<pcsListBox*>(m_panel->Picasa()); }

    // Each header's and line's text as the list draws it: its surface with the texts and without.
    std::vector<std::string> listFaults(const std::string& state) {
        pcsListBox* list = picasa();
        const QImage with = list->picDraw()->grab().toImage();
        std::vector<QString> headers;
        std::vector<std::vector<QString>> lines;
        for (int h = 0; h < list->HeaderCount(); ++h) {
            headers.push_back(*list->HeaderText(h));
            list->setHeaderText(h, {});
            lines.emplace_back();
            for (int i = 0; i < list->ItemCount(h); ++i) {
                lines.back().push_back(*list->ItemText(h, i));
                list->setItemText(h, i, {});
            }
        }
        list->RedrawAll();
        const QImage without = list->picDraw()->grab().toImage();
        std::vector<std::string> faults;
        auto read = [&](const pcsListBox::Rect& r, const QString& text) {
            const QRect row(r.left, r.top, r.right - r.left, r.bottom - r.top);
            const std::string f =
                textFault(state + " Picasa \"" + text.toStdString() + "\"",
                          differenceOf(with.copy(row), without.copy(row), true), qzn::testing::kReadableText);
            if (!f.empty())
                faults.push_back(f);
        };
        for (int h = 0; h < list->HeaderCount(); ++h) {
            list->setHeaderText(h, headers[h]);
            read(list->headers()[h].headerRect, headers[h]);
            for (int i = 0; i < list->ItemCount(h); ++i) {
                list->setItemText(h, i, lines[h][i]);
                read(list->headers()[h].items[i].itemRect, lines[h][i]);
            }
        }
        list->RedrawAll();
        return faults;
    }

    // Both faces of the panel and its list.
    std::vector<std::string> panelFaults(const std::string& state, const mainwindow::SkinItem& item) {
        fillList();
        std::vector<std::string> faults = qzn::testing::textFaults(m_panel.get(), "FrmWW " + state);
        for (const std::string& f : listFaults(state))
            faults.push_back(f);
        qzn::testing::keepScreenshot(m_panel.get(), "FrmWW-" + state + "-" + item.control);
        click("cmdBad");
        for (const std::string& f : qzn::testing::textFaults(m_panel.get(), "FrmWW report " + state))
            faults.push_back(f);
        qzn::testing::keepScreenshot(m_panel.get(), "FrmWW-report-" + state + "-" + item.control);
        click("CmdBack");
        return faults;
    }

    TempFolder m_folder;
    desktop::TestDesktop m_desk{"qzn.exe"};
    process::RecordingBackend m_processes;
    std::unique_ptr<FrmWW> m_panel;
    std::unique_ptr<imsim::ImClient> m_client;
};

TEST_F(PanelSkins, EveryTextReadsOnWhatLiesUnderItBeforeAndAfterTheAttach) {
    for (const mainwindow::SkinItem& item : mainwindow::skinItems()) {
        SCOPED_TRACE(item.caption);
        m_panel->setMyskinStyle(item.style);
        pump();
        std::vector<std::string> faults = panelFaults("alone", item);
        mainwindow::showToast("已经举报该账号，谢谢。");
        pump();
        for (const std::string& f : qzn::testing::labelFaults(&mainwindow::toastForm(), "frmMSG"))
            faults.push_back(f);
        mainwindow::toastForm().close();
        pump();
        EXPECT_TRUE(faults.empty()) << faultLines(faults);
    }

    // Attached to a chat window, the panel shows its own colour around its frames.
    m_client = std::make_unique<imsim::ImClient>();
    const desktop::Hwnd chat = m_client->buyerSays("tb_xiaoming", "在吗");
    m_panel->attachChatWindow(chat);
    pump();
    ASSERT_EQ(shared::curChatHwnd, chat);
    for (const mainwindow::SkinItem& item : mainwindow::skinItems()) {
        SCOPED_TRACE(item.caption);
        m_panel->setMyskinStyle(item.style);
        pump();
        const std::vector<std::string> faults = panelFaults("attached", item);
        EXPECT_TRUE(faults.empty()) << faultLines(faults);
    }
}

} // namespace
