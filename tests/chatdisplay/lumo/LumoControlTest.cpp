// The chat display control, created from its library as the assistant creates it, on a live
// web engine: held-back fragments, appending and scrolling, geometry, the copy menu, dispatch,
// and a log that neither runs script nor reaches the network.

#include "chatdisplay/LumoHost.h"
#include "tests/support/TempFolder.h"

#include "platform/desktop/Api.h"
#include "platform/paths/Paths.h"
#include "platform/process/Process.h"
#include "tests/support/QtWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <functional>
#include <memory>

using namespace qzn::lumo;

namespace {

using qzn::testing::waitUntil;

QWebEngineView* browserOf(DLumo* control) {
    return control->widget()->findChild<QWebEngineView*>("browser");
}

// Evaluates script in the application world and waits for its result; a result that never
// comes fails the test. The callback may still come after this returns, so it owns what it writes.
QVariant eval(DLumo* control, const QString& script) {
    struct Reply {
        bool done = false;
        QVariant value;
    };
    auto reply = std::make_shared<Reply>();
    browserOf(control)->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                              [reply](const QVariant& v) {
                                                  reply->value = v;
                                                  reply->done = true;
                                              });
    if (!waitUntil([reply] { return reply->done; }))
        ADD_FAILURE() << "no result from the page for: " << script.toStdString();
    return reply->value;
}

bool waitForScript(DLumo* control, const QString& predicate) {
    return waitUntil([&] { return eval(control, predicate).toBool(); });
}

// The desktop's clipboard, where the host has the control copy to.
std::string clipboard() {
    if (!qzn::desktop::openClipboard(0))
        return "<held>";
    const std::string text = qzn::desktop::getClipboardText().value_or("<none>");
    qzn::desktop::closeClipboard();
    return text;
}

void setClipboard(const std::string& text) {
    ASSERT_TRUE(qzn::desktop::openClipboard(0));
    qzn::desktop::emptyClipboard();
    qzn::desktop::setClipboardText(text);
    qzn::desktop::closeClipboard();
}

class LumoControl : public ::testing::Test {
protected:
    void SetUp() override {
        m_host = std::make_unique<QWidget>();
        m_host->resize(400, 300);
        m_control = create(LUMO_LIBRARY);
        ASSERT_NE(m_control, nullptr);
        // Connected before the first event runs, after the control's own handler: the control has its
        // document.
        QObject::connect(browserOf(m_control)->page(), &QWebEnginePage::loadFinished,
                         [this] { m_loaded = true; });
        m_control->widget()->setObjectName("Lumo1");
        m_control->widget()->setGeometry(4, 40, 249, 209);
        m_host->show();
    }

    DLumo* create(const std::string& library) {
        std::string error;
        DLumo* control = createControlFromLibrary(library, m_host.get(), &error);
        EXPECT_NE(control, nullptr) << error;
        return control;
    }

    bool waitForLoad() {
        return waitUntil([this] { return m_loaded; });
    }

    std::unique_ptr<QWidget> m_host;
    DLumo* m_control = nullptr;
    bool m_loaded = false;
};

TEST_F(LumoControl, FragmentsBeforeLoadLeaveOnlyTheLastOneOnTheStartPage) {
    m_control->AddHTML("<p id='first'>一</p>");
    ASSERT_TRUE(m_control->invoke(kDispAddHTML, DispKind::Method, {std::string("<p id='second'>二</p>")}).ok);
    EXPECT_FALSE(m_control->logHtml(0).has_value()); // no document yet, and no time to wait for one
    LogCounts counts = m_control->logCounts();
    EXPECT_EQ(counts.appended, 0);
    EXPECT_EQ(counts.heldBack, 2);
    EXPECT_EQ(counts.dropped, 1);
    EXPECT_TRUE(counts.waiting);

    // The read waits for the document, and the held-back fragment is written before it reads.
    const std::optional<std::string> html = m_control->logHtml();
    ASSERT_TRUE(html.has_value());
    EXPECT_NE(html->find("<p id=\"second\">二</p>"), std::string::npos) << *html;
    EXPECT_EQ(html->find("first"), std::string::npos) << *html;
    counts = m_control->logCounts();
    EXPECT_EQ(counts.appended, 1);
    EXPECT_FALSE(counts.waiting);
    EXPECT_EQ(eval(m_control, "document.title").toString(),
              QString("记录")); // the start page beside the library
    EXPECT_EQ(eval(m_control, "document.querySelectorAll('#first').length").toInt(), 0);
    EXPECT_EQ(eval(m_control, "document.querySelectorAll('#second').length").toInt(), 1);
}

TEST_F(LumoControl, FragmentsAfterLoadAppendInOrderAndTheViewStaysAtTheBottom) {
    ASSERT_TRUE(waitForLoad());
    for (int i = 0; i < 60; ++i)
        m_control->AddSysMsgText("<font size=2 color=blue>禾宝机器人 " + std::to_string(i) + "</font><br>");
    ASSERT_TRUE(waitForScript(m_control, "document.getElementsByTagName('font').length===60"));

    QString order = eval(m_control, "Array.from(document.getElementsByTagName('font'))"
                                    ".map(function(f){return f.textContent.split(' ')[1];}).join(',')")
                        .toString();
    QStringList expected;
    for (int i = 0; i < 60; ++i)
        expected << QString::number(i);
    EXPECT_EQ(order, expected.join(','));
    EXPECT_TRUE(waitForScript(m_control,
                              "document.documentElement.scrollHeight>window.innerHeight && "
                              "window.scrollY+window.innerHeight>=document.documentElement.scrollHeight-1"));
}

TEST_F(LumoControl, TheHostReadsWhatTheLogShows) {
    ASSERT_TRUE(waitForLoad());
    // Taken in one burst and read at once: the read sees every fragment taken before it.
    m_control->AddHTML("<font size=2 color=red>记录区</font><hr>");
    m_control->AddHTML("<font size=2 color=#737373>tb_a：<br>  &lt;b&gt;包邮&amp;吗</font><br>");
    const std::optional<std::string> html = m_control->logHtml();
    const std::optional<std::string> text = m_control->logText();
    ASSERT_TRUE(html && text);
    const std::size_t heading = html->find("<font size=\"2\" color=\"red\">记录区</font><hr>");
    const std::size_t line =
        html->find("<font size=\"2\" color=\"#737373\">tb_a：<br>  &lt;b&gt;包邮&amp;吗</font><br>");
    ASSERT_NE(heading, std::string::npos) << *html;
    ASSERT_NE(line, std::string::npos) << *html;
    EXPECT_LT(heading, line);
    EXPECT_NE(text->find("记录区"), std::string::npos) << *text;
    EXPECT_NE(text->find("tb_a：\n<b>包邮&吗"), std::string::npos) << *text;
    EXPECT_EQ(m_control->logCounts().appended, 2);
    EXPECT_EQ(m_control->logCounts().heldBack, 0);
}

TEST_F(LumoControl, TheTextReadHoldsEveryLineWhateverTheViewShows) {
    ASSERT_TRUE(waitForLoad());
    // Several groups of lines, most of them out of view, and then a view of no size at all.
    for (int i = 0; i < 250; ++i)
        m_control->AddSysMsgText("行" + std::to_string(i) + "<br>");
    m_control->widget()->setGeometry(4, 40, 0, 0);
    const std::optional<std::string> text = m_control->logText();
    ASSERT_TRUE(text);
    for (const char* line : {"行0\n", "行99\n", "行100\n", "行249"})
        EXPECT_NE(text->find(line), std::string::npos) << line;
}

TEST_F(LumoControl, BorderAndScrollBarsTakeEffectAtTheNextResize) {
    struct Case {
        std::int32_t border;
        bool withScroll;
        QRect dialog;
        QRect browser;
    };
    const int cx = 249, cy = 209;
    const Case cases[] = {
        {5, false, QRect(4, 4, cx - 4, cy - 4), QRect(-1, -1, cx + 19, cy + 19)},
        {5, true, QRect(4, 4, cx - 4, cy - 4), QRect(-1, -1, cx + 1, cy + 1)},
        {0, true, QRect(-1, -1, cx + 1, cy + 1), QRect(-1, -1, cx + 1, cy + 1)},
        {0, false, QRect(-1, -1, cx + 1, cy + 1), QRect(-1, -1, cx + 19, cy + 19)},
    };
    QWidget* dialog = m_control->widget()->findChild<QWidget*>("htmlDlg");
    ASSERT_NE(dialog, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "border " << c.border << " scroll " << c.withScroll);
        const QRect before = dialog->geometry();
        ASSERT_TRUE(m_control->invoke(kDispBoderWidth, DispKind::PropertyPut, {c.border}).ok);
        ASSERT_TRUE(m_control->invoke(kDispWithScroll, DispKind::PropertyPut, {c.withScroll}).ok);
        EXPECT_EQ(dialog->geometry(), before); // nothing moves until the next resize
        m_control->widget()->resize(cx + 1, cy);
        m_control->widget()->resize(cx, cy);
        EXPECT_EQ(dialog->geometry(), c.dialog);
        EXPECT_EQ(browserOf(m_control)->geometry(), c.browser);
    }

    // Hidden scroll bars: a tall log's bar is wider than nothing but lies beyond the inner window.
    ASSERT_TRUE(waitForLoad());
    m_control->AddHTML("<div style='height:3000px;width:3000px'></div>");
    ASSERT_TRUE(waitForScript(m_control, "document.documentElement.scrollHeight>=3000"));
    const int bar = eval(m_control, "window.innerWidth-document.documentElement.clientWidth").toInt();
    EXPECT_LE(bar, 18);
    const QRect shown = browserOf(m_control)->geometry().intersected(QRect(QPoint(0, 0), dialog->size()));
    EXPECT_LE(shown.right(), browserOf(m_control)->geometry().right() - bar);
}

TEST_F(LumoControl, RightButtonOpensTheCopyMenuWhichCopiesTheSelection) {
    ASSERT_TRUE(waitForLoad());
    m_control->AddHTML("<p>潜在客户 你好</p>");
    ASSERT_TRUE(waitForScript(m_control, "document.body.textContent.indexOf('你好')>=0"));
    QWidget* surface = browserOf(m_control)->focusProxy();
    ASSERT_NE(surface, nullptr);

    const auto chooseCopy = [&](QEvent::Type type) {
        QMouseEvent click(type, QPointF(10, 10), QPointF(10, 10), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QApplication::sendEvent(surface, &click);
        QMenu* pop = m_control->widget()->findChild<QMenu*>("pop");
        if (pop == nullptr || pop->actions().size() != 1 ||
            pop->actions().front()->text() != QString("复制(&c)"))
            return false;
        pop->actions().front()->trigger();
        pop->close();
        return true;
    };

    setClipboard("旧的");
    ASSERT_TRUE(chooseCopy(QEvent::MouseButtonDblClick));
    EXPECT_TRUE(waitUntil([] { return clipboard() == ""; }));

    eval(m_control, "var r=document.createRange();r.selectNodeContents(document.body);"
                    "getSelection().removeAllRanges();getSelection().addRange(r);true");
    waitUntil([&] { return m_control->widget()->findChild<QMenu*>("pop") == nullptr; });
    ASSERT_TRUE(chooseCopy(QEvent::MouseButtonPress));
    EXPECT_TRUE(waitUntil([] { return clipboard().find("潜在客户 你好") != std::string::npos; }));
}

TEST_F(LumoControl, AFragmentRunsNoScriptAndLoadsNothingRemote) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            ++connections;
            s->close();
        }
    });
    const QString remote = QString("http://127.0.0.1:%1/").arg(server.serverPort());

    ASSERT_TRUE(waitForLoad());
    const QString fragment = "<script>document.title='script';</script>"
                             "<img id='remote' src='" +
                             remote +
                             "a.png' onerror=\"document.title='handler'\">"
                             "<iframe src='" +
                             remote +
                             "frame.htm'></iframe>"
                             "<link rel='stylesheet' href='" +
                             remote +
                             "style.css'>"
                             "<meta http-equiv='refresh' content='0;url=" +
                             remote +
                             "'>"
                             "<img id='local' src='data:image/gif;base64,R0lGODlhAQABAAAAACw='>";
    m_control->AddHTML(fragment.toStdString());

    ASSERT_TRUE(waitForScript(m_control, "var r=document.getElementById('remote');"
                                         "var l=document.getElementById('local');"
                                         "!!(r&&l&&r.complete&&l.complete)"));
    m_control->AddHTML("<p id='after'>后</p>");
    ASSERT_TRUE(waitForScript(m_control, "document.getElementById('after')!==null"));

    EXPECT_EQ(eval(m_control, "document.title").toString(), QString("记录"));
    EXPECT_EQ(eval(m_control, "document.getElementById('remote').naturalWidth").toInt(), 0);
    EXPECT_EQ(browserOf(m_control)->url().scheme(), QString("file"));
    QApplication::processEvents();
    EXPECT_EQ(connections, 0);
}

TEST_F(LumoControl, DispatchByIdAndName) {
    struct Case {
        int id;
        DispKind kind;
        std::vector<DispValue> args;
        bool ok;
    };
    const Case cases[] = {
        {kDispBoderWidth, DispKind::PropertyPut, {std::int32_t{7}}, true},
        {kDispWithScroll, DispKind::PropertyPut, {std::int32_t{0}}, true},
        {kDispTempURL, DispKind::PropertyPut, {std::string("x.htm")}, true},
        {kDispBoderWidth, DispKind::PropertyPut, {std::string("7")}, false},
        {kDispAddHTML, DispKind::Method, {std::int32_t{1}}, false},
        {kDispAddHTML, DispKind::Method, {}, false},
        {kDispAddHTML, DispKind::PropertyGet, {}, false},
        {kDispBoderWidth, DispKind::Method, {}, false},
        {0, DispKind::Method, {}, false},
        {7, DispKind::Method, {std::string("x")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id);
        const DispResult r = m_control->invoke(c.id, c.kind, c.args);
        EXPECT_EQ(r.ok, c.ok) << r.error;
        EXPECT_EQ(r.error.empty(), c.ok);
    }
    EXPECT_EQ(std::get<std::int32_t>(m_control->invoke(kDispBoderWidth, DispKind::PropertyGet, {}).value), 7);
    EXPECT_FALSE(std::get<bool>(m_control->invoke(kDispWithScroll, DispKind::PropertyGet, {}).value));
    EXPECT_EQ(m_control->sTempURL(), "x.htm");

    EXPECT_EQ(dispIdOfName("addhtml"), kDispAddHTML);
    EXPECT_EQ(dispIdOfName("BoderWidth"), kDispBoderWidth);
    EXPECT_EQ(dispIdOfName("Navi"), kDispNavi);
    EXPECT_EQ(dispIdOfName("BorderWidth"), -1);
}

TEST_F(LumoControl, NaviShowsALocalPage) {
    const TempFolder dir(TempFolder::Use::Plain, "qzn-lumo");
    QFile page(QString::fromStdString(dir.file("page.htm")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><head><title>page</title></head><body>x</body></html>");
    page.close();
    ASSERT_TRUE(waitForLoad());
    m_control->Navi(page.fileName().toStdString());
    EXPECT_TRUE(waitForScript(m_control, "document.title==='page'&&document.readyState==='complete'"));
}

TEST_F(LumoControl, WithoutAStartPageTheLogStillGrows) {
    const TempFolder dir(TempFolder::Use::Plain, "qzn-lumo");
    const QString copy = QString::fromStdString(dir.file("libLumo.so"));
    ASSERT_TRUE(QFile::copy(LUMO_LIBRARY, copy));
    DLumo* control = create(copy.toStdString());
    ASSERT_NE(control, nullptr);
    control->widget()->setGeometry(0, 0, 200, 100);
    control->AddHTML("<p id='held'>记录</p>");
    EXPECT_TRUE(waitForScript(control, "document.getElementById('held')!==null"));
}

// Registered by "regsvr32  Lumo.ocx -s" from the program folder, the control is created by its
// ProgID; once unregistered, the host gets nothing.
TEST(LumoHost, CreatedByProgIdOnlyWhileRegistered) {
    const TempFolder root(TempFolder::Use::Plain, "qzn-lumo-root");
    qzn::paths::setRoot(root.path);
    qzn::paths::setProgramFolder(QFileInfo(LUMO_LIBRARY).absolutePath().toStdString());
    qzn::process::RecordingBackend recording;
    qzn::process::setBackend(&recording);
    QWidget host;

    EXPECT_EQ(createControl(kProgId, &host), nullptr);
    ASSERT_TRUE(qzn::process::shell("regsvr32  Lumo.ocx -s", qzn::process::ShowMode::MinimizedFocus).ok);
    DLumo* control = createControl(kProgId, &host);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->widget()->parentWidget(), &host);

    ASSERT_TRUE(qzn::process::shell("regsvr32  Lumo.ocx -s -u", qzn::process::ShowMode::MinimizedFocus).ok);
    EXPECT_EQ(createControl(kProgId, &host), nullptr);

    qzn::process::setBackend(nullptr);
    qzn::paths::setProgramFolder("");
    qzn::paths::setRoot("");
}

TEST(LumoHost, AMissingOrUnregisteredControlGivesNothing) {
    QWidget host;
    std::string error;
    EXPECT_EQ(createControlFromLibrary("/nonexistent/libLumo.so", &host, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(createControl("LUMO.NoSuchCtrl.1", &host, &error), nullptr);
    EXPECT_EQ(host.findChildren<QWidget*>().size(), 0);
}

} // namespace
