#pragma once
// The simulator's window for a person: pick or type a buyer account, type a message and send
// it; the list shows every event of the chats, the seller's pastes and sends among them.

#include "imsim/ImClient.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace qzn::imsim {

class InteractiveWindow : public QWidget {
public:
    InteractiveWindow(ImClient& client, QWidget* parent = nullptr);

private:
    void send();
    void showNewEvents();

    ImClient& m_client;
    QComboBox* m_buyer;
    QLineEdit* m_message;
    QPlainTextEdit* m_log;
    std::size_t m_shown = 0;
};

} // namespace qzn::imsim
