#pragma once
// A live page over the web engine: pages that run their own script (the phrase page, the
// marketplace's rating pages, the chat display). Every call looks synchronous: it asks the page
// and pumps the message loop until the answer comes, or gives a failure result after the
// time-out. A call made inside another's wait (a timer's handler run by the pumping) ends by the
// enclosing wait's deadline too, so nested waits never add up. Once the page's render process
// has gone (killed, crashed, or ended with the program's process group) or the page itself is
// gone, every call fails at once until a new load starts one. Needs a Qt application object;
// built only with the forms.

#include "platform/html/Page.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace qzn::html {

class WebPage : public Page {
public:
    // A page of its own, not shown (the hidden browser of a form); in the given profile, or in
    // the default one.
    explicit WebPage(QWebEngineProfile* profile = nullptr);
    // The page of a view that a form shows; the view keeps owning it.
    explicit WebPage(QWebEngineView* view);
    ~WebPage() override;

    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    QWebEnginePage* page() const;
    // Whether the page can answer: it exists and its render process has not gone since its last
    // load started.
    bool answers() const;

    // Milliseconds a call waits for the page; 5000 unless set.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // Starts loading an address or a local file; the document-completed handler runs when the
    // page has loaded. The wait variants return once it has (true) or failed / timed out.
    void navigate(const std::string& url);
    bool load(const std::string& url, int timeoutMs = 30000);
    bool loadFile(const std::string& path, int timeoutMs = 30000);
    // Called on every completed load with its success (the browser's DocumentComplete).
    void onDocumentComplete(std::function<void(bool ok)> handler) { m_onComplete = std::move(handler); }
    bool isLoading() const { return m_loading; }

    // Runs a script and gives its result; nullopt when the page gave no answer in time.
    std::optional<QVariant> runScript(const std::string& script);
    // Runs a script without waiting: done gets the result when the page answers (an invalid
    // value when the page goes before it does, at once when it cannot answer). Nothing bounds
    // the wait; the caller does.
    void askScript(const std::string& script, std::function<void(const QVariant&)> done);

    std::optional<std::string> value(std::string_view id) override;
    bool setValue(std::string_view id, std::string_view value) override;
    std::optional<std::string> innerHTML(std::string_view id) override;
    bool setInnerHTML(std::string_view id, std::string_view html) override;
    std::optional<std::string> innerText(std::string_view id) override;
    std::optional<std::string> attribute(std::string_view id, std::string_view name) override;
    bool click(std::string_view id) override;
    std::optional<std::vector<std::pair<std::string, std::string>>> links() override;
    bool clickLink(std::string_view text) override;
    std::optional<std::string> bodyText() override;
    std::optional<std::string> bodyHTML() override;
    bool appendHtml(std::string_view html) override;
    std::optional<std::string> documentHtml() override;

    // The JavaScript literal of a text, for building scripts safely.
    static std::string jsString(std::string_view text);

private:
    void connectPage();
    std::optional<std::string> textOf(const std::string& script);
    bool truthy(const std::string& script);
    bool waitFor(const std::function<bool()>& done, int timeoutMs);

    QPointer<QWebEnginePage> m_page; // the view's page may go before this object
    bool m_ownsPage = false;
    bool m_renderGone = false;
    bool m_loading = false;
    bool m_lastLoadOk = false;
    int m_loadCount = 0;
    int m_timeoutMs = 5000;
    std::function<void(bool)> m_onComplete;
    QObject m_context; // disconnects the page's signals when this object goes
};

} // namespace qzn::html
