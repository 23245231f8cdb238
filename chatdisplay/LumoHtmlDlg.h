#pragma once
// The borderless inner window of the chat display control: it holds the browser, the fragment
// held back while no document exists, and the document operations (append, copy).

#include "chatdisplay/DLumo.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QWebEngineProfile;
class QWebEngineView;

namespace qzn::lumo {

class LumoPage;

class LumoHtmlDlg : public QWidget {
    Q_OBJECT
public:
    explicit LumoHtmlDlg(QWidget* parent);
    ~LumoHtmlDlg() override;

    QWebEngineView* browser() const { return m_browser; }

    // Navigates to the start page "Temp.html" beside the control's library.
    void navigateStartPage();
    void navigate(const QString& url);
    // Appends the fragment, or holds it back (replacing an earlier held-back one) while no document exists.
    void addHtml(const QString& html);
    void setClipboardWriter(std::function<void(const std::string&)> writer) {
        m_clipboardWriter = std::move(writer);
    }
    // Puts the selected text of the document on the clipboard (empty text when nothing is selected).
    void copySelectionToClipboard();

    enum class LogView { Html, Text };
    // The body of the live document, read in the application world once a document exists and the
    // fragments already taken are written; empty on time-out or when the control goes meanwhile.
    std::optional<std::string> readLog(LogView view, int timeoutMs);
    LogCounts logCounts() const;

    bool documentReady() const { return m_documentReady; }
    const QString& pendingHtml() const { return m_pendingHtml; }

private:
    bool appendHtml(const QString& text);
    void flush();
    void holdBack(const QString& html);
    void onLoadStarted();
    void onDocumentComplete(bool ok);

    QWebEngineProfile* m_profile = nullptr;
    LumoPage* m_page = nullptr;
    QWebEngineView* m_browser = nullptr;
    QString m_pendingHtml;
    QStringList m_outgoing;
    std::function<void(const std::string&)> m_clipboardWriter;
    int m_appended = 0;
    int m_heldBack = 0;
    int m_dropped = 0;
    bool m_flushScheduled = false;
    bool m_documentReady = false;
    bool m_startPageLoading = false;
};

} // namespace qzn::lumo
