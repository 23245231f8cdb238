/*
 * Drives a QWebEnginePage, either created here or borrowed from a view, by running JavaScript in
 * it and waiting for the answer. runScript pumps both the program's loop and Qt's event loop
 * inside waitFor until the engine's callback fires, the time-out passes, or the render process has
 * gone. Nested waits share the earliest deadline through a thread-local. The signal handlers set
 * up in connectPage keep the loading flags and load count that load polls. Each element accessor
 * wraps its script around getElementById, so a missing element answers null, which textOf turns
 * into nullopt and truthy into false.
 */
#include "platform/html/web/WebPage.h"

#include "platform/loop/Loop.h"
#include "platform/text/Escape.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace qzn::html {

namespace {

// The view's length is passed explicitly, since its data need not end with a null byte.
QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The deadline of the wait under way on this thread: a wait started inside it ends by then too.
thread_local std::optional<std::chrono::steady_clock::time_point> t_enclosingDeadline;

// Runs body in an immediately invoked function with e bound to the element; a missing element
// makes the function return null. The id goes through jsString, so quotes in it cannot end the
// script's string literal.
std::string elementScript(std::string_view id, const std::string& body) {
    return "(function(){var e=document.getElementById(" + WebPage::jsString(id) + ");if(!e)return null;" +
           body + "})()";
}

} // namespace

// Without a profile the page is created on the default one; the page is marked owned so the
// destructor deletes it.
WebPage::WebPage(QWebEngineProfile* profile)
    : m_page(profile ? new QWebEnginePage(profile) : new QWebEnginePage()), m_ownsPage(true) {
    connectPage();
}

WebPage::WebPage(QWebEngineView* view) : m_page(view->page()) {
    connectPage();
}

// Disconnecting from m_context first keeps the signal handlers, which touch this object, from
// running once it is gone. Only a page created here is deleted.
WebPage::~WebPage() {
    if (!m_page)
        return;
    QObject::disconnect(m_page, nullptr, &m_context, nullptr);
    if (m_ownsPage)
        delete m_page.data();
}

QWebEnginePage* WebPage::page() const {
    return m_page;
}

// Once the render process has terminated, no script callback will come, so waits stop early
// instead of running to their time-out.
bool WebPage::answers() const {
    return m_page && !m_renderGone;
}

void WebPage::connectPage() {
    QObject::connect(m_page, &QWebEnginePage::loadStarted, &m_context, [this] { m_loading = true; });
    // Its questions are never answered now: the scripts that were waiting went with the process.
    QObject::connect(m_page, &QWebEnginePage::renderProcessTerminated, &m_context, [this] {
        m_renderGone = true;
        m_loading = false;
    });
    // The load count lets load tell its own finish apart from an earlier one. m_onComplete, when
    // set, is told each load's result.
    QObject::connect(m_page, &QWebEnginePage::loadFinished, &m_context, [this](bool ok) {
        m_loading = false;
        m_lastLoadOk = ok;
        ++m_loadCount;
        if (m_onComplete)
            m_onComplete(ok);
    });
}

// Answers true once done holds, and false on time-out or as soon as the page stops answering.
bool WebPage::waitFor(const std::function<bool()>& done, int timeoutMs) {
    // The engine answers from its own process; real time bounds the wait whatever the loop's clock.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A nested wait never outlasts the one it runs inside. With an enclosing deadline 200 ms away
    // and timeoutMs 5000, this wait ends after 200 ms.
    if (t_enclosingDeadline && *t_enclosingDeadline < end)
        end = *t_enclosingDeadline;
    // Publishes this wait's deadline to the waits started by the events pumped below, and restores
    // the outer deadline on every return.
    struct Enclosing {
        std::optional<std::chrono::steady_clock::time_point> outer;
        ~Enclosing() { t_enclosingDeadline = outer; }
    } restore{std::exchange(t_enclosingDeadline, end)};
    while (!done()) {
        if (!answers() || std::chrono::steady_clock::now() >= end)
            return false;
        // Each turn pumps the program's loop and up to 5 ms of Qt events. The 1 ms sleep keeps the
        // loop from spinning when nothing has arrived.
        qzn::loop::doEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            QThread::msleep(1);
    }
    return true;
}

void WebPage::navigate(const std::string& url) {
    if (!m_page)
        return;
    // A load starts a new render process where the old one has gone.
    m_renderGone = false;
    // Set here, before loadStarted arrives, so a waiter already sees a load under way.
    m_loading = true;
    m_page->load(QUrl(q(url)));
}

bool WebPage::load(const std::string& url, int timeoutMs) {
    // Comparing against the count taken before navigating ignores a loadFinished left from an
    // earlier load.
    int before = m_loadCount;
    navigate(url);
    if (!waitFor([&] { return m_loadCount > before && !m_loading; }, timeoutMs))
        return false;
    return m_lastLoadOk;
}

bool WebPage::loadFile(const std::string& path, int timeoutMs) {
    // A relative path is made absolute against the current directory before it becomes a file URL.
    return load(QUrl::fromLocalFile(QFileInfo(q(path)).absoluteFilePath()).toString().toStdString(),
                timeoutMs);
}

std::optional<QVariant> WebPage::runScript(const std::string& script) {
    if (!answers())
        return std::nullopt;
    // The state is shared with the callback, so it stays valid if the callback arrives after this
    // call has already returned on a time-out.
    auto state = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    // The callback may come after a time-out; it only touches the shared state.
    m_page->runJavaScript(q(script), [state](const QVariant& v) {
        state->first = true;
        state->second = v;
    });
    // Every script wait uses the page's own time-out, m_timeoutMs.
    if (!waitFor([&] { return state->first; }, m_timeoutMs))
        return std::nullopt;
    return state->second;
}

void WebPage::askScript(const std::string& script, std::function<void(const QVariant&)> done) {
    // Even without a page or render process, done still runs once, with an invalid QVariant,
    // queued on m_context.
    if (!answers()) {
        // After the caller's own bookkeeping, as an answer would come.
        QMetaObject::invokeMethod(
            &m_context,
            [done = std::move(done)] {
                if (done)
                    done(QVariant());
            },
            Qt::QueuedConnection);
        return;
    }
    m_page->runJavaScript(q(script), [done = std::move(done)](const QVariant& v) {
        if (done)
            done(v);
    });
}

std::optional<std::string> WebPage::textOf(const std::string& script) {
    auto v = runScript(script);
    // A JavaScript null or undefined result, such as a missing element or body, becomes nullopt.
    // Any other value is converted to a string.
    if (!v || !v->isValid() || v->isNull())
        return std::nullopt;
    return v->toString().toStdString();
}

bool WebPage::truthy(const std::string& script) {
    auto v = runScript(script);
    // No answer and a falsy result both give false, so a missing element and a failed script look
    // alike.
    return v && v->isValid() && v->toBool();
}

std::string WebPage::jsString(std::string_view text) {
    return text::scriptString(text);
}

std::optional<std::string> WebPage::value(std::string_view id) {
    // Form controls report their live value property. Other elements fall back to the value
    // attribute, or to empty text when it is missing.
    return textOf(elementScript(id, "return ('value' in e)?String(e.value):(e.getAttribute('value')||'');"));
}

bool WebPage::setValue(std::string_view id, std::string_view value) {
    return truthy(elementScript(id, "e.value=" + jsString(value) + ";return true;"));
}

std::optional<std::string> WebPage::innerHTML(std::string_view id) {
    return textOf(elementScript(id, "return e.innerHTML;"));
}

bool WebPage::setInnerHTML(std::string_view id, std::string_view html) {
    return truthy(elementScript(id, "e.innerHTML=" + jsString(html) + ";return true;"));
}

std::optional<std::string> WebPage::innerText(std::string_view id) {
    return textOf(elementScript(id, "return e.innerText;"));
}

std::optional<std::string> WebPage::attribute(std::string_view id, std::string_view name) {
    return textOf(elementScript(id, "return e.getAttribute(" + jsString(name) + ");"));
}

bool WebPage::click(std::string_view id) {
    return truthy(elementScript(id, "e.click();return true;"));
}

std::optional<std::vector<std::pair<std::string, std::string>>> WebPage::links() {
    // Each link becomes a two-entry array of its innerText and its href attribute as written,
    // empty when missing. Items without exactly two entries are skipped below.
    auto v = runScript("Array.from(document.links).map(function(a){return [a.innerText,"
                       "a.getAttribute('href')||''];})");
    if (!v || !v->isValid())
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& item : v->toList()) {
        auto pair = item.toList();
        if (pair.size() == 2)
            out.emplace_back(pair[0].toString().toStdString(), pair[1].toString().toStdString());
    }
    return out;
}

bool WebPage::clickLink(std::string_view text) {
    // Both the link text and the wanted text are trimmed, and only the first match is clicked.
    return truthy("(function(){var t=" + jsString(text) +
                  ";var l=Array.from(document.links);for(var i=0;i<l.length;i++){"
                  "if(l[i].innerText.trim()===t.trim()){l[i].click();return true;}}return false;})()");
}

std::optional<std::string> WebPage::bodyText() {
    return textOf("document.body?document.body.innerText:null");
}

std::optional<std::string> WebPage::bodyHTML() {
    return textOf("document.body?document.body.innerHTML:null");
}

bool WebPage::appendHtml(std::string_view html) {
    // After inserting at the end of the body, the page scrolls to the document's full height so
    // the new content is in view.
    return truthy("(function(){if(!document.body)return false;document.body.insertAdjacentHTML('beforeend'," +
                  jsString(html) +
                  ");window.scrollTo(0,document.documentElement.scrollHeight);return true;})()");
}

std::optional<std::string> WebPage::documentHtml() {
    return textOf("document.documentElement?document.documentElement.outerHTML:null");
}

} // namespace qzn::html
