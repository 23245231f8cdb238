#include "ratingchecker/forms/RatingWeb.h"

#include "ratingchecker/app/ModRating.h"

#include <QFileInfo>
#include <QUrl>
#include <QWebEnginePage>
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

} // namespace

RatingWeb::RatingWeb(std::vector<std::string> hosts, std::string startPage)
    : m_guard(std::make_unique<Guard>(std::move(hosts), fileUrl(startPage))),
      m_page(std::make_unique<html::WebPage>()), m_startPage(std::move(startPage)) {
    m_page->page()->setUrlRequestInterceptor(m_guard.get());
}

RatingWeb::~RatingWeb() {
    m_page->page()->setUrlRequestInterceptor(nullptr);
}

const std::vector<std::string>& RatingWeb::blocked() const {
    return m_guard->blocked();
}

void RatingWeb::navigate(const std::string& url) {
    if (url == m_startPage)
        m_page->navigate(fileUrl(url).toString().toStdString());
    else
        m_page->navigate(url);
}

void RatingWeb::setOnDocumentComplete(std::function<void()> handler) {
    if (!handler) {
        m_page->onDocumentComplete({});
        return;
    }
    m_page->onDocumentComplete([handler = std::move(handler)](bool) { handler(); });
}

} // namespace qzn::rating
