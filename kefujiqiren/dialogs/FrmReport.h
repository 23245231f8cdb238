#pragma once
// "举报劣质买家": the seller reports a bad buyer to the maker's server from the assistant, with
// the same request as the rating checker's report form. Every opening starts from the design
// values. The report is confirmed only after the server took it; a failure keeps what was typed.

#include "platform/ui/Form.h"

#include <array>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace qzn::dialogs {

class FrmReport : public ui::Form {
public:
    explicit FrmReport(QWidget* parent = nullptr);

    void command3Click();
    void command2Click();

    QLineEdit* txtId() const { return m_txtId; }
    QPlainTextEdit* txtcon() const { return m_txtcon; }
    QRadioButton* OptID(int i) const { return m_optId.at(i); }
    QRadioButton* Option3(int i) const { return m_option3.at(i); }
    QLabel* LblNotice() const { return m_lblNotice; }
    QPushButton* Command3() const { return m_command3; }
    bool sending() const { return m_sending; }

private:
    QLineEdit* m_txtId = nullptr;
    QPlainTextEdit* m_txtcon = nullptr;
    std::array<QRadioButton*, 3> m_optId{};
    std::array<QRadioButton*, 8> m_option3{};
    QLabel* m_lblNotice = nullptr;
    QPushButton* m_command3 = nullptr;
    QPushButton* m_command2 = nullptr;
    QPushButton* m_command1 = nullptr;
    bool m_sending = false;
};

} // namespace qzn::dialogs
