#pragma once
// The log shows local pages and the fragments the host writes, nothing else: every request for
// another scheme than file: or data: is refused, and only the control's own navigations leave
// the current page, so a fragment can neither reach the network nor replace the log.

#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

namespace qzn::lumo {

bool isAllowedLogUrl(const QUrl& url);

class LumoUrlGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

class LumoPage : public QWebEnginePage {
    Q_OBJECT
public:
    LumoPage(QWebEngineProfile* profile, QObject* parent);
    // Loads url as the control's own navigation.
    void navigateOwn(const QUrl& url);
    void setHtmlOwn(const QString& html);

signals:
    // The control's own navigation goes ahead: the current document is about to go.
    void ownNavigationAccepted();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    int m_ownNavigations = 0;
};

} // namespace qzn::lumo
