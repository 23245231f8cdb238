// The assistant's bad-buyer report: its design values, the request line against a local server,
// the confirmation only after the server took the report, and nothing sent without a server.

#include "kefujiqiren/dialogs/FrmReport.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/mainwindow/frmMSG.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/process/Process.h"
#include "platform/ui/Application.h"
#include "shared/Modini.h"
#include "tests/fixtures/HttpFixtureServer.h"
#include "tests/support/TempFolder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace qzn;
using qzn::dialogs::FrmReport;

namespace {

// Each test gets a fresh fixture server that answers "ok" on the report path, an ini whose
// [server] maker key holds that server's base URL, a seller account in the engine's shared memory,
// and a newly built dialog that is already shown.
class ReportDialog : public ::testing::Test {
public:
    static void SetUpTestSuite() { ui::testApplication(); }

protected:
    void SetUp() override {
        // The server has to be running before its base URL can be written into the ini on the next
        // lines.
        ASSERT_TRUE(m_server.start());
        fixture::Reply ok;
        ok.body = "ok";
        m_server.setReply("/qzn/jubao.asp", ok);
        ASSERT_TRUE(shared::writeIni("server", "maker", m_server.baseUrl(), m_folder.path + "/bin/qzn.ini"));
        // The seller account is shared engine state, so it is set before the dialog is built and
        // cleared again in TearDown.
        engine::memory().settings.sellerAccount = "青禾宝小店";
        m_form = new FrmReport();
        m_form->show();
    }
    void TearDown() override {
        // QPointer::data() is null if the dialog was already destroyed, and deleting null does
        // nothing.
        delete m_form.data();
        engine::memory().settings.sellerAccount.clear();
    }
    void fill(const char* account, const char* evidence) {
        m_form->txtId()->setText(QString::fromUtf8(account));
        m_form->txtcon()->setPlainText(QString::fromUtf8(evidence));
    }
    // Every request target (path plus query) the server received, in arrival order. A request that
    // got a 503 is still counted.
    std::vector<std::string> reports() {
        std::vector<std::string> out;
        for (const auto& r : m_server.requests())
            out.push_back(r.target);
        return out;
    }

    TempFolder m_folder;
    desktop::TestDesktop m_desk{"Qzn智能客服.exe"};
    fixture::HttpFixtureServer m_server;
    QPointer<FrmReport> m_form;
};

TEST_F(ReportDialog, DesignValuesAndTheRequestLine) {
    EXPECT_EQ(m_form->windowTitle().toStdString(), "举报劣质买家");
    EXPECT_TRUE(m_form->OptID(0)->isChecked());
    EXPECT_FALSE(m_form->OptID(1)->isEnabled());
    EXPECT_TRUE(m_form->Option3(5)->isChecked());
    EXPECT_EQ(m_form->txtcon()->toPlainText().toStdString(), "(聊天记录或其他说明)：\n");
    // The design text of the evidence box alone is enough to send.
    m_form->txtId()->setText("tb_bad");
    // command3Click is the submit. The test expects exactly one request, with parameters in this
    // order: txtId, fromSite, jbType, content, CURmyKfName. fromSite and jbType match the checked
    // options 0 and 5. The underscore goes out as %5F and the trailing line break as %0D%0A.
    m_form->command3Click();
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0],
              "/qzn/jubao.asp?txtId=tb%5Fbad&fromSite=0&jbType=5&content=%28%C1%C4%CC%EC%BC%C7%C2%BC%BB"
              "%F2%C6%E4%CB%FB%CB%B5%C3%F7%29%A3%BA%0D%0A&CURmyKfName=%C7%E0%BA%CC%B1%A6%D0%A1%B5%EA");
    // The toast, the cleared boxes and the still-enabled button are checked only after the server
    // answered "ok".
    EXPECT_EQ(mainwindow::toastForm().LabMSG()->text().toStdString(), "已经举报该账号，谢谢。");
    EXPECT_TRUE(m_form->txtId()->text().isEmpty());
    EXPECT_TRUE(m_form->txtcon()->toPlainText().isEmpty());
    EXPECT_TRUE(m_form->isVisible()) << "the dialog stays open";
    EXPECT_TRUE(m_form->Command3()->isEnabled());
}

// Three steps in order: an empty evidence box stops the report before any request; a 503 reply
// leaves the typed evidence in place; and with the maker key deleted, nothing is sent.
TEST_F(ReportDialog, IncompleteFailedAndServerlessReports) {
    fill("a", "");
    m_form->command3Click();
    EXPECT_EQ(m_form->LblNotice()->text().toStdString(), "请填写完整的内容");
    EXPECT_TRUE(reports().empty());

    fixture::Reply failing;
    failing.status = 503;
    m_server.setReply("/qzn/jubao.asp", failing);
    fill("a", "b c");
    m_form->command3Click();
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_EQ(m_form->LblNotice()->text().toStdString(), "举报没有送达，请稍后再试。");
    EXPECT_EQ(m_form->txtcon()->toPlainText().toStdString(), "b c");

    ASSERT_TRUE(shared::deleteIniKey("server", "maker", m_folder.path + "/bin/qzn.ini"));
    m_form->command3Click();
    EXPECT_EQ(m_form->LblNotice()->text().toStdString(), "没有设置举报服务器，举报无法发送。");
    // Still one request, the failed one from before: without a server nothing goes out.
    EXPECT_EQ(reports().size(), 1u);
}

TEST_F(ReportDialog, ANoticeThatAReportFailedGoesWithTheNextDeliveredOne) {
    fixture::Reply failing;
    failing.status = 503;
    m_server.setReply("/qzn/jubao.asp", failing);
    fill("a", "b");
    m_form->command3Click();
    ASSERT_EQ(m_form->LblNotice()->text().toStdString(), "举报没有送达，请稍后再试。");
    fixture::Reply ok;
    ok.body = "ok";
    m_server.setReply("/qzn/jubao.asp", ok);
    m_form->command3Click();
    EXPECT_EQ(reports().size(), 2u);
    // A delivered report clears an earlier notice of failure.
    EXPECT_EQ(m_form->LblNotice()->text().toStdString(), "");
    EXPECT_TRUE(m_form->txtId()->text().isEmpty()) << "delivered";
}

// Unlike the failure notice, the "incomplete" notice survives a later delivered report.
TEST_F(ReportDialog, ANoticeOfAnEarlierIncompleteAttemptStaysAfterASuccess) {
    fill("", "");
    m_form->command3Click();
    fill("a", "b");
    m_form->command3Click();
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_EQ(m_form->LblNotice()->text().toStdString(), "请填写完整的内容");
}

} // namespace
