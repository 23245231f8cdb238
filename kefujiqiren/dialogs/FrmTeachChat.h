#pragma once
// The robot's training window: the seller types what a buyer might write, the window asks the
// knowledge base as the full-automatic robot would and shows question and answer in a chat
// display drawn over a picture of a chat window, and in a plain-text log. "修改这个答案" hands
// the last trial to the keyword entry dialog.

#include "platform/ui/Form.h"

#include <QPointer>

#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qzn::lumo {
class DLumo;
}

namespace qzn::dialogs {

class FrmTeachChat : public ui::Form {
public:
    explicit FrmTeachChat(QWidget* parent = nullptr);

    // Asks the robot the question in form's TxtKeyTest (always this window).
    void askRobot(FrmTeachChat& form);
    void label5Click();
    void cmdEditClick();

    const std::string& lastTrialQuestion() const { return m_lastTrialQuestion; }
    const std::string& lastTrialAnswer() const { return m_lastTrialAnswer; }

    QPlainTextEdit* TxtKeyTest() const { return m_txtKeyTest; }
    QPlainTextEdit* TxtTestResult() const { return m_txtTestResult; }
    QLabel* LabSend() const { return m_labSend; }
    QLabel* LabToday() const { return m_labToday; }
    QPushButton* cmdEdit() const { return m_cmdEdit; }
    // The chat display; null when the control is not registered or did not load.
    lumo::DLumo* Lumo1() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addHtml(const std::string& fragment);
    void appendLog(const std::string& text);

    QPlainTextEdit* m_txtKeyTest = nullptr;
    QPlainTextEdit* m_txtTestResult = nullptr;
    QLabel* m_labSend = nullptr;
    QLabel* m_label5 = nullptr;
    QLabel* m_labToday = nullptr;
    QPushButton* m_cmdEdit = nullptr;
    lumo::DLumo* m_lumo = nullptr;
    QPointer<QWidget> m_lumoWidget;
    std::string m_lastTrialQuestion;
    std::string m_lastTrialAnswer;
};

} // namespace qzn::dialogs
