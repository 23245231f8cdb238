#include "kefujiqiren/mainwindow/PhrasePanel.h"

#include "kefujiqiren/engine/ModKfjqr.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "kefujiqiren/engine/ModkfFUN2.h"
#include "kefujiqiren/mainwindow/PhraseTable.h"
#include "platform/desktop/Api.h"
#include "platform/html/Page.h"
#include "platform/loop/Loop.h"
#include "platform/ui/MessageBoxes.h"
#include "shared/ModChatWin.h"

#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

#include <utility>

namespace qzn::mainwindow {

namespace {
constexpr const char* kTable = "qzn_always";
}

PhrasePanel::PhrasePanel(
    Controls controls, std::function<html::Page*()> page,
    std::function<bool(std::int64_t, const std::string&, const std::string&)> openManager)
    : m_c(controls), m_page(std::move(page)), m_openManager(std::move(openManager)) {
    m_c.TxtKey->installEventFilter(this);
    m_c.txtSearch->installEventFilter(this);
    QObject::connect(m_c.LstFenlei, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < m_c.LstFenlei->count())
            m_c.TxtKey->setText(m_c.LstFenlei->item(row)->text());
    });
    QObject::connect(m_c.cmdCloseFenlei, &QPushButton::clicked, this, [this] {
        m_c.FrameFenlei->setVisible(false);
        CreateTB(m_c.TxtKey->text().toStdString(), "");
    });
}

bool PhrasePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_c.TxtKey && event->type() == QEvent::MouseButtonRelease) {
        m_c.FrameFenlei->setVisible(!m_c.FrameFenlei->isVisible());
        if (m_c.FrameFenlei->isVisible())
            m_c.FrameFenlei->raise();
    } else if (watched == m_c.txtSearch && event->type() == QEvent::MouseButtonPress) {
        clearPlaceholder();
    } else if (watched == m_c.txtSearch && event->type() == QEvent::KeyRelease) {
        clearPlaceholder();
        CreateTB(m_c.TxtKey->text().toStdString(), m_c.txtSearch->text().toStdString());
    }
    return false;
}

void PhrasePanel::clearPlaceholder() {
    if (m_c.txtSearch->text() == QString::fromUtf8(kSearchPlaceholder))
        m_c.txtSearch->clear();
}

bool PhrasePanel::CreateTB(const std::string& aType, const std::string& searchKeyStr) {
    loop::doEvents();
    html::Page* page = m_page();
    return page && m_feed.write(*page, aType, searchKeyStr);
}

void PhrasePanel::fillCategoryList() {
    const auto categories = phraseCategories();
    if (categories)
        for (const std::string& c : *categories)
            m_c.LstFenlei->addItem(QString::fromStdString(c));
    m_c.LstFenlei->addItem(QString::fromUtf8(kAllCategories));
    m_c.LstFenlei->setCurrentRow(m_c.LstFenlei->count() - 1);
}

std::optional<std::string> PhrasePanel::input(const char* id) {
    html::Page* page = m_page();
    if (!page)
        return std::nullopt;
    return page->value(id);
}

void PhrasePanel::runTick(int which, void (PhrasePanel::*tick)()) {
    // One tick at a time: a tick's read waits for the page while the loop runs, and the other
    // timers' ticks that come meanwhile must not start reads of their own inside it (they would
    // nest without end on a slow page); they run right after it instead, once each. Those that
    // come while these run wait for the next tick: on a page slower than the timers, running them
    // too would never give the loop back.
    if (m_ticking) {
        m_deferred |= 1u << which;
        return;
    }
    m_ticking = true;
    m_deferred &= ~(1u << which);
    (this->*tick)();
    static constexpr void (PhrasePanel::*ticks[])() = {&PhrasePanel::pasteTick, &PhrasePanel::delTick,
                                                       &PhrasePanel::editTick, &PhrasePanel::onlineEditTick};
    const unsigned deferred = std::exchange(m_deferred, 0u);
    for (int i = 0; i < 4; ++i)
        if (deferred & (1u << i))
            (this->*ticks[i])();
    m_ticking = false;
}

void PhrasePanel::TimerPasteTick() {
    runTick(0, &PhrasePanel::pasteTick);
}

void PhrasePanel::TimerDelTick() {
    runTick(1, &PhrasePanel::delTick);
}

void PhrasePanel::TimerEditTick() {
    runTick(2, &PhrasePanel::editTick);
}

void PhrasePanel::TimerOnlineEditTick() {
    runTick(3, &PhrasePanel::onlineEditTick);
}

void PhrasePanel::pasteTick() {
    if (m_pastePending)
        return;
    loop::doEvents();
    // Each click on a phrase or a suggestion leaves a new mark, so a click on the text pasted last
    // is seen too, and a mark that stays is never pasted again (when the seller moves to another
    // chat window, say).
    const auto click = input("txtChatClick");
    if (!click || click->empty() || *click == m_lastClick)
        return;
    const auto s = input("txtChatSend");
    if (!s)
        return;
    m_lastClick = *click;
    if (s->empty())
        return;
    m_pastePending = true;
    // Never in the middle of another delivery: the clipboard, the foreground and the keys are shared.
    engine::runAfterDelivery([this, text = *s, row = clickedRow(*click)] { paste(text, row); });
}

void PhrasePanel::paste(const std::string& text, const std::string& row) {
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_pastePending};
    const desktop::Hwnd chat = shared::curChatHwnd;
    // The same text twice in a row into the same chat window is pasted once (a double click);
    // into another chat window it is pasted again.
    if (text == m_lastPastedText && chat == m_lastPastedWindow) {
        showPasteTip(row, kTipAlreadyPasted);
        return;
    }
    engine::Delivery delivered = engine::Delivery::NotPasted;
    {
        engine::DeliveryScope delivery;
        if (chat != 0 && desktop::getForegroundWindow() != chat)
            engine::activateWindow(chat);
        loop::doEvents();
        loop::sleepNoPump(300);
        // The keys reach the current chat window or nobody (sendReply checks the keyboard).
        delivered = engine::sendReply(std::to_string(chat), "", text);
        loop::doEvents();
        loop::sleepNoPump(300);
    }
    // Only what reached the chat counts as pasted: a click after a failed paste tries again.
    if (delivered == engine::Delivery::Sent) {
        m_lastPastedText = text;
        m_lastPastedWindow = chat;
    }
    showPasteTip(row, delivered == engine::Delivery::Sent ? kTipSent : kTipNotSent);
}

void PhrasePanel::showPasteTip(const std::string& row, const char* what) {
    if (html::Page* page = m_page())
        page->setInnerHTML("pasteTip", (row.empty() ? std::string() : "第" + row + "条") + what);
}

std::string PhrasePanel::clickedRow(const std::string& click) {
    // The mark is "serial:row"; the row number is shown in the tip.
    const auto colon = click.find(':');
    if (colon == std::string::npos)
        return {};
    const std::string row = click.substr(colon + 1);
    if (row.empty() || row.size() > 9 || row.find_first_not_of("0123456789") != std::string::npos)
        return {};
    return row;
}

void PhrasePanel::delTick() {
    if (m_inTick)
        return;
    loop::doEvents();
    const auto v = input("txtMyDelId");
    if (!v || v->empty())
        return;
    const auto id = engine::rowIdOf(*v);
    if (!id || id == m_lastDelId)
        return;
    const bool deleted = engine::deleteRecord(kTable, *id);
    // Remembered before the box, so a tick during the box does not delete again.
    m_lastDelId = id;
    if (deleted) {
        m_inTick = true;
        ui::msgBox("删除成功", desktop::MB_ICONHAND);
        m_inTick = false;
        CreateTB("", "");
    }
}

void PhrasePanel::editTick() {
    const auto v = input("txtMyEditId");
    if (!v || v->empty())
        return;
    const auto id = engine::rowIdOf(*v);
    if (!id || id == m_lastEditId)
        return;
    if (!m_openManager || !m_openManager(*id, engine::readRecordField(kTable, "ASW", *id),
                                         engine::readRecordField(kTable, "aType", *id)))
        return;
    m_lastEditId = id;
}

void PhrasePanel::onlineEditTick() {
    if (m_inTick)
        return;
    loop::doEvents();
    const auto v = input("txtOnlineID");
    if (!v || v->empty())
        return;
    const auto id = engine::rowIdOf(*v);
    if (!id || *id == m_lastOnlineId)
        return;
    const auto t = input("txtOnlineASW");
    if (!t)
        return;
    m_lastOnlineId = *id;
    m_inTick = true;
    if (!t->empty()) {
        if (engine::saveRecordField(kTable, *id, "ASW", *t, engine::kKindText)) {
            ui::msgBox("修改成功", desktop::MB_ICONINFORMATION);
            m_inTick = false;
            CreateTB("", "");
        }
    } else {
        ui::msgBox("常用语不能为空\r\n\r\n请切换到其他常用语", desktop::MB_ICONHAND);
    }
    m_inTick = false;
}

} // namespace qzn::mainwindow
