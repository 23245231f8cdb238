#include "platform/html/web/WebPage.h"
#include "platform/html/Document.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;
using qzn::html::WebPage;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// A page in the manner of the phrase page: a click writes into a hidden input that the program polls.
const char* const kPhrasePage = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"><script>
function copyTxt(id){ document.getElementById('txtChatSend').value = document.getElementById(id).value; }
</script></head><body>
<div id="showAlways"></div><div id="showPC">old</div>
<textarea id="txtID7" style="display:none">您好，在的</textarea>
<font id="fntID7" onclick="copyTxt('txtID7')">phrase</font>
<input type="hidden" id="txtChatSend" value="">
<a href="#given" onclick="document.getElementById('showPC').innerHTML='given';return false;">给他人的评价</a>
</body></html>)HTML";

class WebPageTest : public ::testing::Test {
protected:
    void SetUp() override { std::ofstream(m_file) << kPhrasePage; }
    TempFolder m_temp{TempFolder::Use::Plain, "qzn-show"};
    fs::path m_file = m_temp.file("show.htm");
};

TEST_F(WebPageTest, ScriptWritesAHiddenInputThatIsReadBack) {
    WebPage page;
    int completed = 0;
    page.onDocumentComplete([&](bool ok) { completed += ok ? 1 : 0; });
    ASSERT_TRUE(page.loadFile(m_file.string()));
    EXPECT_EQ(completed, 1);

    EXPECT_EQ(page.value("txtChatSend"), "");
    ASSERT_TRUE(page.click("fntID7"));
    EXPECT_EQ(page.value("txtChatSend"), "您好，在的");

    EXPECT_TRUE(page.setInnerHTML("showPC", "<table><tr><td>1 &amp; \"2\"</td></tr></table>"));
    EXPECT_EQ(page.innerText("showPC"), "1 & \"2\"");
    EXPECT_EQ(page.attribute("fntID7", "ONCLICK"), "copyTxt('txtID7')");
    EXPECT_FALSE(page.value("noSuchInput").has_value());
    EXPECT_FALSE(page.click("noSuchInput"));

    EXPECT_TRUE(page.clickLink("给他人的评价"));
    EXPECT_EQ(page.innerHTML("showPC"), "given");
    auto links = page.links();
    ASSERT_TRUE(links.has_value());
    ASSERT_EQ(links->size(), 1u);
    EXPECT_EQ(links->front().first, "给他人的评价");

    // The live document can be handed to the parsed model.
    auto html = page.documentHtml();
    ASSERT_TRUE(html.has_value());
    auto doc = qzn::html::Document::parseUtf8(*html);
    EXPECT_EQ(doc->getElementById("showPC").innerText(), "given");
}

TEST_F(WebPageTest, AppendsAtTheEndAndScrollsToTheBottom) {
    QWebEngineView view;
    view.resize(300, 200);
    view.show();
    WebPage page(&view);
    ASSERT_TRUE(page.load("data:text/html,<html><body></body></html>"));
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(page.appendHtml("<div>line " + std::to_string(i) + " <b>&lt;x&gt;</b></div>"));
    auto text = page.bodyText();
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->substr(text->size() - 11), "line 39 <x>");
    auto scrolled =
        page.runScript("window.scrollY + window.innerHeight >= document.documentElement.scrollHeight - 2");
    ASSERT_TRUE(scrolled.has_value());
    EXPECT_TRUE(scrolled->toBool());
    auto y = page.runScript("window.scrollY");
    ASSERT_TRUE(y.has_value());
    EXPECT_GT(y->toInt(), 0);
}

// The render process ends (as it does with the program's process group): every call fails at
// once rather than after its time-out, a question asked without waiting gets no value, and the
// next load starts a render process that answers again.
TEST_F(WebPageTest, ARenderProcessThatHasGoneAnswersNothingAtOnceUntilTheNextLoad) {
    QWebEngineView view;
    WebPage page(&view);
    ASSERT_TRUE(page.loadFile(m_file.string()));
    ASSERT_EQ(page.value("txtChatSend"), "");
    const qint64 render = view.page()->renderProcessPid();
    ASSERT_GT(render, 0);
    page.setTimeoutMs(60000);

    ASSERT_EQ(::kill(static_cast<pid_t>(render), SIGKILL), 0);
    const auto start = Clock::now();
    EXPECT_FALSE(page.value("txtChatSend").has_value());
    EXPECT_FALSE(page.click("fntID7"));
    EXPECT_FALSE(page.answers());
    EXPECT_LT(Clock::now() - start, 30s) << "a call waited for a page without a render process";
    std::optional<QVariant> asked;
    page.askScript("1", [&](const QVariant& v) { asked = v; });
    EXPECT_FALSE(asked.has_value()) << "answered inside the call";
    QCoreApplication::processEvents();
    ASSERT_TRUE(asked.has_value());
    EXPECT_FALSE(asked->isValid());

    ASSERT_TRUE(page.loadFile(m_file.string()));
    EXPECT_TRUE(page.answers());
    EXPECT_EQ(page.value("txtChatSend"), "");
}

// A call made while another waits (a timer run by the wait's pumping) ends by the first one's
// deadline, whatever its own time-out: nested waits on a page that never answers do not add up.
TEST_F(WebPageTest, ANestedCallEndsByTheEnclosingCallsDeadline) {
    QWebEngineView view;
    WebPage page(&view);
    ASSERT_TRUE(page.loadFile(m_file.string()));
    // The page's script never returns: no later script of the page runs.
    page.askScript("for(;;){}", nullptr);
    page.setTimeoutMs(1000);
    std::optional<std::optional<QVariant>> nested;
    QTimer::singleShot(100, [&] {
        page.setTimeoutMs(120000);
        nested = page.runScript("1");
    });
    const auto start = Clock::now();
    EXPECT_FALSE(page.runScript("1").has_value());
    EXPECT_LT(Clock::now() - start, 60s) << "the nested call kept the first one waiting";
    ASSERT_TRUE(nested.has_value()) << "the nested call did not run";
    EXPECT_FALSE(nested->has_value());
    // The hung render process goes with the test.
    ::kill(static_cast<pid_t>(view.page()->renderProcessPid()), SIGKILL);
}

TEST(WebPageScript, JsStringKeepsTextInert) {
    WebPage page;
    ASSERT_TRUE(page.load("data:text/html,<html><body></body></html>"));
    const std::string tricky = "a\"b'c\\d\n</script><b>\xE2\x80\xA8中";
    auto back = page.runScript(WebPage::jsString(tricky));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->toString().toStdString(), tricky);
}

} // namespace
