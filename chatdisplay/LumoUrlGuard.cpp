/*
 * Enforces the log's URL rules in two places. The interceptor blocks every request whose URL fails
 * isAllowedLogUrl. LumoPage lets a main-frame navigation through only when navigateOwn or
 * setHtmlOwn announced it and its URL passes. The page also runs no script or plugins and opens no
 * windows.
 */
#include "chatdisplay/LumoUrlGuard.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace qzn::lumo {

bool isAllowedLogUrl(const QUrl& url) {
    // Lowercasing lets "FILE:" pass too, while about:blank must match as a whole string.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("file") || scheme == QLatin1String("data") ||
           url.toString() == QLatin1String("about:blank");
}

void LumoUrlGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!isAllowedLogUrl(info.requestUrl()))
        info.block(true);
}

LumoPage::LumoPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    QWebEngineSettings* s = settings();
    // Page script and inline handlers never run; the control's own calls use the application world.
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
}

void LumoPage::navigateOwn(const QUrl& url) {
    // The count is spent by acceptNavigationRequest, one per main-frame request, so two own calls
    // in a row let two requests through.
    ++m_ownNavigations;
    load(url);
}

void LumoPage::setHtmlOwn(const QString& html) {
    ++m_ownNavigations;
    setHtml(html, QUrl(QStringLiteral("about:blank")));
}

bool LumoPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    // Subframe navigations and navigations the page starts itself spend nothing and are refused.
    if (isMainFrame && m_ownNavigations > 0) {
        --m_ownNavigations;
        // An own navigation to a refused URL still spends its count.
        if (!isAllowedLogUrl(url))
            return false;
        emit ownNavigationAccepted();
        return true;
    }
    return false;
}

QWebEnginePage* LumoPage::createWindow(WebWindowType) {
    return nullptr;
}

} // namespace qzn::lumo
