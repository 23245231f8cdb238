#include "ratingchecker/forms/RatingWeb.h"

#include "ratingchecker/app/ModRating.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

namespace qzn::rating {

class RatingWeb::Guard : public QWebEngineUrlRequestInterceptor {
public:
    Guard(std::vector<std::string> hosts, QUrl startPage)
        : m_hosts(std::move(hosts)), m_start(std::move(startPage)) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!allowed(info.requestUrl())) {
            m_blocked.push_back(info.requestUrl().toString().toStdString());
            info.block(true);
        }
    }
    bool allowed(const QUrl& url) const {
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            return url.userInfo().isEmpty() && isMarketAddress(url.toString().toStdString(), m_hosts);
        if (scheme == QLatin1String("file"))
            return url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) == m_start;
        // Content the page makes itself; nothing that leaves the machine.
        return scheme == QLatin1String("data") || scheme == QLatin1String("blob") ||
               scheme == QLatin1String("about");
    }
    const std::vector<std::string>& blocked() const { return m_blocked; }

private:
    std::vector<std::string> m_hosts;
    QUrl m_start;
    std::vector<std::string> m_blocked;
};

namespace {

QUrl fileUrl(const std::string& path) {
    return QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path)).absoluteFilePath());
}

// Clicks the first link with the text when one is named, then reads the body's text, the links'
// texts and the named elements, all in one turn of the page's script.
std::string questionScript(const PageQuestion& q) {
    std::string ids = "[";
    for (std::size_t i = 0; i < q.tables.size(); ++i)
        ids += (i ? "," : "") + html::WebPage::jsString(q.tables[i]);
    ids += "]";
    return "(function(){var click=" + html::WebPage::jsString(q.clickLink) + ",ids=" + ids +
           ",clicked=false,l=document.links,i;"
           "if(click){for(i=0;i<l.length;i++){if(l[i].innerText.trim()===click.trim()){l[i].click();"
           "clicked=true;break;}}}"
           "if(!document.body)return null;"
           "var r={body:document.body.innerText,links:[],clicked:clicked,tables:{}};"
           "for(i=0;i<document.links.length;i++)r.links.push(document.links[i].innerText);"
           "for(i=0;i<ids.length;i++){var e=document.getElementById(ids[i]);"
           "if(e)r.tables[ids[i]]=[e.innerHTML,e.innerText];}"
           "return r;})()";
}

std::optional<PageView> viewOf(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    const QVariantMap m = v.toMap();
    if (!m.contains(QStringLiteral("body")))
        return std::nullopt;
    PageView view;
    view.bodyText = m.value(QStringLiteral("body")).toString().toStdString();
    for (const QVariant& link : m.value(QStringLiteral("links")).toList())
        view.links.push_back(link.toString().toStdString());
    view.clicked = m.value(QStringLiteral("clicked")).toBool();
    const QVariantMap tables = m.value(QStringLiteral("tables")).toMap();
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        const QVariantList pair = it.value().toList();
        if (pair.size() == 2)
            view.tables[it.key().toStdString()] = {pair[0].toString().toStdString(),
                                                   pair[1].toString().toStdString()};
    }
    return view;
}

} // namespace

RatingWeb::RatingWeb(std::vector<std::string> hosts, std::string startPage)
    : m_profile(std::make_unique<QWebEngineProfile>()),
      m_guard(std::make_unique<Guard>(std::move(hosts), fileUrl(startPage))),
      m_startPage(std::move(startPage)) {
    m_profile->setUrlRequestInterceptor(m_guard.get());
    freshPage();
}

RatingWeb::~RatingWeb() {
    m_alive.reset();
    m_asked.clear();
    m_page.reset();
    m_profile->setUrlRequestInterceptor(nullptr);
    m_profile.reset();
}

const std::vector<std::string>& RatingWeb::blocked() const {
    return m_guard->blocked();
}

void RatingWeb::freshPage() {
    std::map<std::uint64_t, Answer> unanswered = std::move(m_asked);
    m_asked.clear();
    // The old page goes with whatever it still runs; its render process serves no other page.
    m_page.reset();
    m_page = std::make_unique<html::WebPage>(m_profile.get());
    QObject::connect(m_page->page(), &QWebEnginePage::loadStarted, &m_timers,
                     [this] { m_loadStart = std::chrono::steady_clock::now(); });
    m_page->onDocumentComplete([this](bool) {
        if (m_onComplete)
            m_onComplete();
    });
    for (auto& [id, answer] : unanswered)
        answer(std::nullopt);
}

void RatingWeb::navigate(const std::string& url) {
    freshPage();
    m_loadStart = std::chrono::steady_clock::now();
    m_onStartPage = url == m_startPage;
    m_page->navigate(m_onStartPage ? fileUrl(url).toString().toStdString() : url);
}

void RatingWeb::setOnDocumentComplete(std::function<void()> handler) {
    m_onComplete = std::move(handler);
}

void RatingWeb::ask(const PageQuestion& question, Answer answer) {
    const std::uint64_t id = m_nextQuestion++;
    m_asked.emplace(id, std::move(answer));
    const std::weak_ptr<int> alive = m_alive;
    m_page->askScript(questionScript(question), [this, alive, id](const QVariant& v) {
        if (alive.expired())
            return;
        const auto it = m_asked.find(id);
        if (it == m_asked.end())
            return; // answered already: its page was put aside
        Answer done = std::move(it->second);
        m_asked.erase(it);
        done(viewOf(v));
    });
    QTimer::singleShot(kAnswerLimitMs, &m_timers, [this, id] { timeUp(id); });
}

void RatingWeb::timeUp(std::uint64_t question) {
    if (!m_asked.count(question))
        return;
    // The page's script does not let it answer: a fresh page on the start page takes its place.
    ++m_hungPages;
    freshPage();
    m_onStartPage = true;
    m_page->navigate(fileUrl(m_startPage).toString().toStdString());
}

bool RatingWeb::busy() const {
    if (!m_asked.empty())
        return true;
    return m_page->isLoading() &&
           std::chrono::steady_clock::now() - m_loadStart < std::chrono::milliseconds(kLoadLimitMs);
}

} // namespace qzn::rating
