/*
 * A Qt window that feeds buyer messages to the client and mirrors the client's transcript as
 * readable lines. Sending goes straight to buyerSays. The log does not listen for changes; it
 * polls the transcript every 100 ms and appends whatever came after the last shown index, so
 * events the seller side causes through the desktop show up as well.
 */
#include "imsim/app/InteractiveWindow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qzn::imsim {

namespace {
// Maps one transcript event to one log line; any event not named here, such as close or a suggest
// line, reads as a closed chat.
QString describe(const TranscriptEvent& e) {
    const QString who = QString::fromStdString(e.buyer);
    const QString text = QString::fromStdString(e.text);
    if (e.event == "buyer")
        return QStringLiteral("%1: %2").arg(who, text);
    if (e.event == "send")
        return QStringLiteral("  → %1 (seller): %2").arg(who, text);
    if (e.event == "paste")
        return QStringLiteral("  … pasted for %1: %2").arg(who, text);
    if (e.event == "open")
        return QStringLiteral("[chat with %1 opened]").arg(who);
    return QStringLiteral("[chat with %1 closed]").arg(who);
}
} // namespace

InteractiveWindow::InteractiveWindow(ImClient& client, QWidget* parent) : QWidget(parent), m_client(client) {
    setWindowTitle(QStringLiteral("imsim — %1").arg(QString::fromStdString(client.options().seller)));
    m_buyer = new QComboBox(this);
    // Editable, so a person can type an account that is not in the list.
    m_buyer->setEditable(true);
    m_buyer->addItems(
        {QStringLiteral("tb_xiaoming"), QStringLiteral("tb_lanlan"), QStringLiteral("小红爱购物")});
    m_message = new QLineEdit(this);
    auto* sendButton = new QPushButton(QStringLiteral("Send"), this);
    m_log = new QPlainTextEdit(this);
    m_log->setReadOnly(true);
    auto* row = new QHBoxLayout;
    row->addWidget(m_buyer);
    row->addWidget(m_message, 1);
    row->addWidget(sendButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_log, 1);
    resize(520, 360);
    connect(sendButton, &QPushButton::clicked, this, [this] { send(); });
    connect(m_message, &QLineEdit::returnPressed, this, [this] { send(); });
    auto* refresh = new QTimer(this);
    connect(refresh, &QTimer::timeout, this, [this] { showNewEvents(); });
    refresh->start(100);
}

void InteractiveWindow::send() {
    // The account is trimmed of surrounding spaces but the message is not; if either is empty,
    // nothing is sent.
    const std::string buyer = m_buyer->currentText().trimmed().toStdString();
    const std::string text = m_message->text().toStdString();
    if (buyer.empty() || text.empty())
        return;
    m_client.buyerSays(buyer, text);
    m_message->clear();
    // Logged at once, so the buyer line and any window opening appear without waiting for the next
    // poll.
    showNewEvents();
}

void InteractiveWindow::showNewEvents() {
    const auto& events = m_client.transcript().events();
    // m_shown counts the events already logged; since the transcript only appends, each event is
    // shown once, in order.
    for (; m_shown < events.size(); ++m_shown)
        m_log->appendPlainText(describe(events[m_shown]));
}

} // namespace qzn::imsim
