#pragma once
// The phrase panel of the main window: the category picker, the search box, the phrase page in
// the browser web and the four 300 ms timers that poll the page's hidden inputs (paste, delete,
// open in the phrase manager, save in place). Each timer remembers the last value it handled and
// ignores an equal one, so one value triggers one action. The paste follows the page's click
// mark (txtChatClick): each click is one paste, except that the same text twice in a row into the
// same chat window is pasted once; the page's tip (pasteTip) then says what happened.

#include "kefujiqiren/mainwindow/PhraseTable.h"
#include "platform/desktop/Types.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace qzn::html {
class Page;
}

namespace qzn::mainwindow {

// The page's tip after a click on a phrase or a suggestion, after "第n条".
inline constexpr const char* kTipSent = "已送往聊天窗口";
inline constexpr const char* kTipAlreadyPasted = "已送往过此聊天窗口，未重复粘贴";
inline constexpr const char* kTipNotSent = "没能送往聊天窗口";

class PhrasePanel : public QObject {
public:
    struct Controls {
        QLineEdit* TxtKey = nullptr;
        QLineEdit* txtSearch = nullptr;
        QWidget* FrameFenlei = nullptr;
        QListWidget* LstFenlei = nullptr;
        QPushButton* cmdCloseFenlei = nullptr;
    };
    // page gives the phrase page (null while there is none); openManager shows the phrase
    // manager for a phrase (id, its text, its category) and gives false when there is none.
    PhrasePanel(Controls controls, std::function<html::Page*()> page,
                std::function<bool(std::int64_t, const std::string&, const std::string&)> openManager);

    // Rebuilds the phrase table; false (the page as it was) on any failure.
    bool CreateTB(const std::string& aType, const std::string& searchKeyStr);
    // The table's rows as the page asks for them; attach it to the page before it loads.
    PhraseTableFeed& feed() { return m_feed; }
    // Fills the category picker from the phrases and selects "所有分类".
    void fillCategoryList();

    // The timers' ticks.
    void TimerPasteTick();
    void TimerDelTick();
    void TimerEditTick();
    void TimerOnlineEditTick();

    // The remembered values.
    const std::string& lastPastedText() const { return m_lastPastedText; }
    std::optional<std::int64_t> lastDelId() const { return m_lastDelId; }
    std::optional<std::int64_t> lastEditId() const { return m_lastEditId; }
    std::int64_t lastOnlineId() const { return m_lastOnlineId; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<std::string> input(const char* id);
    void runTick(int which, void (PhrasePanel::*tick)());
    void pasteTick();
    void delTick();
    void editTick();
    void onlineEditTick();
    void paste(const std::string& text, const std::string& row);
    void showPasteTip(const std::string& row, const char* what);
    // The row number a click mark carries, or empty text.
    static std::string clickedRow(const std::string& click);
    void clearPlaceholder();

    Controls m_c;
    std::function<html::Page*()> m_page;
    std::function<bool(std::int64_t, const std::string&, const std::string&)> m_openManager;
    PhraseTableFeed m_feed;

    std::string m_lastPastedText;
    desktop::Hwnd m_lastPastedWindow = 0; // the chat window of that paste
    std::string m_lastClick;              // the page's last click mark handled
    std::optional<std::int64_t> m_lastDelId;
    std::optional<std::int64_t> m_lastEditId;
    std::int64_t m_lastOnlineId = 0;
    bool m_pastePending = false; // a paste waits for a delivery or is under way
    bool m_inTick = false;       // a delete or save is showing its box
    bool m_ticking = false;      // a tick runs (and may wait for the page)
    unsigned m_deferred = 0;     // ticks that came meanwhile, by timer
};

} // namespace qzn::mainwindow
