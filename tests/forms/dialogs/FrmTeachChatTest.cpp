#include "DialogFixture.h"

#include "chatdisplay/DLumo.h"
#include "kefujiqiren/dialogs/FrmKeyWord.h"
#include "kefujiqiren/dialogs/FrmTeachChat.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "platform/desktop/Api.h"
#include "platform/process/Process.h"
#include "platform/text/DateTime.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <tuple>

using namespace qzn;
using namespace qzn::dialogs;
using qzn::testing::DialogTest;

namespace {

class FrmTeachChatTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(m_db->addRow("qzn_qst", {{"keywords", db::Value("包邮")},
                                             {"Question", db::Value("包邮吗")},
                                             {"Answer", db::Value("全国<b>包邮</b>")},
                                             {"passed", db::Value(std::int64_t{1})}}));
        // The chat display control from the build's program folder, registered as start-up does.
        paths::setProgramFolder(QZN_PROGRAM_FOLDER);
        process::shell("regsvr32  Lumo.ocx -s", process::ShowMode::MinimizedFocus);
        form = std::make_unique<FrmTeachChat>();
        form->show();
        m_desk.loop().doEvents();
        // The load points the connection at the program folder; the test's database instead.
        paths::setProgramFolder(m_dir);
        engine::buildConnString(m_file);
    }
    void TearDown() override {
        form.reset();
        DialogTest::TearDown();
    }
    std::string log() const {
        return form->TxtTestResult()->toPlainText().replace("\n", "\r\n").toStdString();
    }
    void type(const char* text) { form->TxtKeyTest()->setPlainText(QString::fromUtf8(text)); }
    void pressEnter() {
        const desktop::Hwnd box = form->formWindow().controlHwnd("TxtKeyTest");
        desktop::sendMessage(box, desktop::WM_KEYDOWN, 0x0D, 0);
        desktop::sendMessage(box, desktop::WM_KEYUP, 0x0D, 0);
    }
    static std::string now() { return text::generalDateTime(loop::localNow()); }

    std::unique_ptr<FrmTeachChat> form;
    // What the keyword entry dialog shows: keyword, sample question, answer.
    static std::tuple<std::string, std::string, std::string> keywordDialog() {
        const FrmKeyWord& k = keyWordForm();
        return {k.keywordText(), k.questionText(), k.answerText()};
    }
};

} // namespace

TEST_F(FrmTeachChatTest, LoadShowsTheDateAndTheWelcomeLine) {
    EXPECT_EQ(form->windowTitle(), "青禾宝-->培训机器人-模拟环境--对话情景");
    EXPECT_EQ(form->LabToday()->text().toStdString(), text::shortDate(loop::localNow()));
    EXPECT_FALSE(form->TxtTestResult()->isVisible());
    ASSERT_NE(form->Lumo1(), nullptr);
    const auto html = form->Lumo1()->logHtml();
    ASSERT_TRUE(html);
    EXPECT_NE(html->find("欢迎您培训青禾宝机器人</font><hr>"), std::string::npos) << *html;

    form->label5Click();
    EXPECT_EQ(lastBox(), "当发现机器人回答的不合适\r\n\r\n请及时点击--修改答案  --更新知识库");
    EXPECT_EQ(boxes().back().title, "青禾宝智能客服人");
}

TEST_F(FrmTeachChatTest, ATrialAsksTheKnowledgeBaseWithoutBlanksOrLineBreaksAndLogsBoth) {
    ASSERT_TRUE(form->Lumo1() && form->Lumo1()->logHtml()); // the display's page is up
    type("包 邮\n吗");
    pressEnter(); // Enter adds a line break; the release asks
    const std::string t = now();
    EXPECT_EQ(log(), "潜在客户 " + t + ":\r\n  包邮吗\r\n禾宝机器人 " + t + ":\r\n  全国<b>包邮</b>\r\n");
    EXPECT_TRUE(form->TxtKeyTest()->toPlainText().isEmpty());
    EXPECT_EQ(engine::memory().keywordTestActive, 0);
    EXPECT_EQ(form->lastTrialQuestion(), "包邮吗");
    EXPECT_EQ(form->lastTrialAnswer(), "全国<b>包邮</b>");

    // Typed text is shown as text; the knowledge base's answer as the seller wrote it.
    type("<i>&发票");
    form->askRobot(*form);
    const auto html = form->Lumo1()->logHtml();
    ASSERT_TRUE(html);
    EXPECT_NE(html->find("潜在客户 " + t + ":<br>  包邮吗</font>"), std::string::npos) << *html;
    EXPECT_NE(html->find("<font size=\"2\" color=\"blue\">禾宝机器人 " + t + ":</font>"), std::string::npos);
    EXPECT_NE(html->find("<font size=\"2\" color=\"red\">全国<b>包邮</b></font>"), std::string::npos);
    EXPECT_NE(html->find("  &lt;i&gt;&amp;发票</font>"), std::string::npos) << *html;
    EXPECT_NE(log().find("  <i>&发票\r\n"), std::string::npos);
}

TEST_F(FrmTeachChatTest, UnmatchedQuestionsGetARandomReplyWithTheHintButHandOverTheSearchText) {
    engine::memory().randomReplies = {"恩？"};
    type("老板贵姓");
    form->askRobot(*form);
    EXPECT_NE(log().find("禾宝机器人 " + now() + ":\r\n  恩？\r\n(提示：没匹配到相应答案)\r\n"),
              std::string::npos)
        << log();
    const std::string searched = form->lastTrialAnswer();
    EXPECT_EQ(searched.find("恩？"), std::string::npos);
    form->cmdEditClick();
    EXPECT_TRUE(keyWordForm().isVisible());
    EXPECT_EQ(keywordDialog(), std::make_tuple(std::string("老板贵姓"), std::string("老板贵姓"), searched));
}

TEST_F(FrmTeachChatTest, AnEmptyBoxOnlyTakesTheFocusButEnterAsksAnEmptyQuestion) {
    keyWordForm().setTexts("旧", "旧", "旧");
    form->cmdEditClick();
    EXPECT_EQ(keywordDialog(), std::make_tuple(std::string(), std::string(), std::string()));

    const desktop::Hwnd send = form->formWindow().controlHwnd("LabSend");
    desktop::sendMessage(send, desktop::WM_LBUTTONDOWN, 0, 0x00050005);
    desktop::sendMessage(send, desktop::WM_LBUTTONUP, 0, 0x00050005);
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(engine::memory().keywordTestActive, 0);
    EXPECT_TRUE(form->TxtKeyTest()->hasFocus() || !form->isActiveWindow());

    pressEnter();
    EXPECT_EQ(log().rfind("潜在客户 " + now() + ":\r\n  \r\n", 0), 0u) << log();
    EXPECT_EQ(form->lastTrialQuestion(), "");
}
