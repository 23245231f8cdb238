#include "chatdisplay/LumoHtmlDlg.h"

#include "chatdisplay/LumoUrlGuard.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

#include <dlfcn.h>

namespace qzn::lumo {

namespace {

// The folder that holds the control's library file.
QString moduleFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&moduleFolder), &info) == 0 || info.dli_fname == nullptr)
        return QDir::currentPath();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

const QString kBlankDocument =
    QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body></body></html>");

// Pumps events until done or the deadline, sleeping between events rather than spinning.
bool pumpUntil(const std::function<bool()>& done, const QDeadlineTimer& deadline) {
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop wait;
        QTimer::singleShot(std::clamp<qint64>(deadline.remainingTime(), 0, 10), &wait, &QEventLoop::quit);
        wait.exec();
    }
    return true;
}

} // namespace

LumoHtmlDlg::LumoHtmlDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("htmlDlg"));
    // An own off-the-record profile per control, so its guard applies to nothing else.
    m_profile = new QWebEngineProfile(this);
    m_profile->setUrlRequestInterceptor(new LumoUrlGuard(m_profile));
    m_page = new LumoPage(m_profile, nullptr);
    m_browser = new QWebEngineView(this);
    m_browser->setObjectName(QStringLiteral("browser"));
    m_browser->setPage(m_page);
    m_browser->setContextMenuPolicy(Qt::NoContextMenu);
    // The template's places (dialog units of the "System" font, two pixels each); every resize overrides
    // them.
    resize(374, 198);
    m_browser->setGeometry(32, 44, 258, 132);
    // Only an accepted navigation of the control's own ends the current document; refused ones leave it.
    connect(m_page, &LumoPage::ownNavigationAccepted, this, &LumoHtmlDlg::onLoadStarted);
    connect(m_page, &QWebEnginePage::loadFinished, this, &LumoHtmlDlg::onDocumentComplete);
}

LumoHtmlDlg::~LumoHtmlDlg() {
    // The view goes before its page, the page before its profile.
    delete m_browser;
    delete m_page;
}

void LumoHtmlDlg::navigateStartPage() {
    m_startPageLoading = true;
    m_page->navigateOwn(QUrl::fromLocalFile(moduleFolder() + QStringLiteral("/Temp.html")));
}

void LumoHtmlDlg::navigate(const QString& url) {
    m_startPageLoading = false;
    QUrl target(url, QUrl::StrictMode);
    // "C:\..." and plain paths are files; anything with a real scheme is taken as it stands.
    if (!target.isValid() || target.scheme().size() < 2)
        target = QUrl::fromLocalFile(QString(url).replace(QLatin1Char('\\'), QLatin1Char('/')));
    m_page->navigateOwn(target);
}

void LumoHtmlDlg::addHtml(const QString& html) {
    if (!appendHtml(html))
        holdBack(html);
}

void LumoHtmlDlg::holdBack(const QString& html) {
    if (!m_pendingHtml.isEmpty())
        ++m_dropped;
    m_pendingHtml = html;
    ++m_heldBack;
}

bool LumoHtmlDlg::appendHtml(const QString& text) {
    if (!m_documentReady)
        return false;
    // Fragments of one burst go to the page together on the next turn of the loop, in order.
    m_outgoing.append(text);
    if (!m_flushScheduled) {
        m_flushScheduled = true;
        QTimer::singleShot(0, this, &LumoHtmlDlg::flush);
    }
    return true;
}

void LumoHtmlDlg::flush() {
    m_flushScheduled = false;
    if (m_outgoing.isEmpty())
        return;
    if (!m_documentReady) {
        // The document went away meanwhile: the newest fragment waits for the next one, and one
        // that arrived since is newer than any of these.
        if (m_pendingHtml.isEmpty())
            holdBack(m_outgoing.takeLast());
        m_dropped += int(m_outgoing.size());
        m_outgoing.clear();
        return;
    }
    QJsonArray fragments;
    for (const QString& f : std::as_const(m_outgoing))
        fragments.append(f);
    m_outgoing.clear();
    // Each fragment goes below what is there in a block of its own, and the blocks in groups of a
    // hundred: the document is never rewritten and a new line lays out only its own group, so
    // each append costs the same. Groups out of view are neither laid out nor painted, and the
    // view scrolls to the end once per burst without asking for the document's height, which
    // would lay out the whole log each time.
    const QString script =
        QStringLiteral(
            "(function(a){var b=document.body;"
            "if(!b){b=document.createElement('body');document.documentElement.appendChild(b);}"
            "if(!document.getElementById('lumo-log-style')){var s=document.createElement('style');"
            "s.id='lumo-log-style';"
            "s.textContent='div[data-log]{content-visibility:auto;contain-intrinsic-size:auto 1800px}"
            "body[data-reading] div[data-log]{content-visibility:visible}';"
            "(document.head||document.documentElement).appendChild(s);}"
            "var c=b.lastElementChild;"
            "for(var i=0;i<a.length;i++){"
            "if(!c||!c.hasAttribute('data-log')||c.childElementCount>=100){"
            "c=document.createElement('div');c.setAttribute('data-log','');b.appendChild(c);}"
            "var d=document.createElement('div');d.innerHTML=a[i];c.appendChild(d);}"
            "window.scrollTo(0,1e9);return a.length;})(") +
        QString::fromUtf8(QJsonDocument(fragments).toJson(QJsonDocument::Compact)) + QStringLiteral(");");
    // Counted once the page has them; a document that went meanwhile answers nothing.
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                          [self = QPointer<LumoHtmlDlg>(this)](const QVariant& written) {
                              if (self)
                                  self->m_appended += written.toInt();
                          });
}

std::optional<std::string> LumoHtmlDlg::readLog(LogView view, int timeoutMs) {
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    QPointer<LumoHtmlDlg> self(this);
    if (!pumpUntil([&] { return !self || self->m_documentReady; }, deadline) || !self)
        return std::nullopt;
    // Fragments taken before the read go to the page first; the page runs both in order.
    if (m_flushScheduled)
        flush();
    struct Answer {
        bool done = false;
        QVariant value;
    };
    auto answer = std::make_shared<Answer>();
    // Groups out of view have no rendered text: the text read lays them all out while it reads,
    // so it does not depend on the view's size or scroll place.
    const QString script = view == LogView::Html
                               ? QStringLiteral("document.body?document.body.innerHTML:''")
                               : QStringLiteral("(function(){var b=document.body;if(!b)return '';"
                                                "b.setAttribute('data-reading','');var t=b.innerText;"
                                                "b.removeAttribute('data-reading');return t;})()");
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [answer](const QVariant& v) {
        answer->value = v;
        answer->done = true;
    });
    if (!pumpUntil([&] { return answer->done; }, deadline))
        return std::nullopt;
    if (answer->value.typeId() != QMetaType::QString)
        return std::nullopt;
    return answer->value.toString().toStdString();
}

LogCounts LumoHtmlDlg::logCounts() const {
    LogCounts counts;
    counts.appended = m_appended;
    counts.heldBack = m_heldBack;
    counts.dropped = m_dropped;
    counts.waiting = !m_pendingHtml.isEmpty();
    return counts;
}

void LumoHtmlDlg::copySelectionToClipboard() {
    if (!m_documentReady)
        return;
    m_page->runJavaScript(QStringLiteral("String(window.getSelection?window.getSelection():'')"),
                          QWebEngineScript::ApplicationWorld,
                          [writer = m_clipboardWriter](const QVariant& result) {
                              const QString text = result.toString();
                              if (writer)
                                  writer(text.toStdString());
                              else if (QClipboard* clipboard = QGuiApplication::clipboard())
                                  clipboard->setText(text);
                          });
}

void LumoHtmlDlg::onLoadStarted() {
    m_documentReady = false;
}

void LumoHtmlDlg::onDocumentComplete(bool ok) {
    if (!ok) {
        // A start page that does not load still gives the log an empty document to grow in.
        if (m_startPageLoading) {
            m_startPageLoading = false;
            m_page->setHtmlOwn(kBlankDocument);
        }
        return;
    }
    m_startPageLoading = false;
    m_documentReady = true;
    if (!m_pendingHtml.isEmpty()) {
        appendHtml(m_pendingHtml);
        m_pendingHtml.clear();
    }
}

} // namespace qzn::lumo
