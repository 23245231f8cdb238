#pragma once
// The set-password form of the lock, its start form: two password boxes and a warning text;
// "锁住电脑" shows the lock screen and stores the locked state, "退出" ends the program. On each
// activation a locked INI locks again at once.

#include "desktoptools/lock/LockFlow.h"
#include "platform/loop/LoopTimer.h"
#include "platform/ui/Form.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qzn::lock {

class logo : public ui::Form {
public:
    explicit logo(LockGlobals& globals, QWidget* parent = nullptr);

    // What the program does for the form: show the lock screen (its load runs at once), end
    // at once, and learn that the form unloaded.
    std::function<void()> showLockScreen;
    std::function<void()> endProgram;
    std::function<void()> onUnloaded;

    // Form_Activate; runs after each show and when the form becomes active again.
    void activate();
    void Command1Click();
    void Command2Click();
    void Timer1Tick();

    QLineEdit* Text1() const { return m_text1; }
    QLineEdit* Text2() const { return m_text2; }
    QLineEdit* Text3() const { return m_text3; }
    QLabel* Label4() const { return m_label4; }
    QLabel* Label2() const { return m_label2; }
    QLabel* Label5() const { return m_label5; }
    QPushButton* Command1() const { return m_command1; }
    QPushButton* Command2() const { return m_command2; }
    loop::LoopTimer& Timer1() { return m_timer1; }
    bool locked() const { return m_locked; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Steps 4 to 9 of the lock command with a reference value and a warning text.
    void lockWith(const std::string& reference, const std::string& tip);

    LockGlobals& m_g;
    QLineEdit* m_text1 = nullptr;
    QLineEdit* m_text2 = nullptr;
    QLineEdit* m_text3 = nullptr;
    QLabel* m_label4 = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_label5 = nullptr;
    QPushButton* m_command1 = nullptr;
    QPushButton* m_command2 = nullptr;
    loop::LoopTimer m_timer1{"Timer1", 200};
    bool m_activated = false; // handled since the last deactivation
    bool m_locked = false;
    bool m_unloaded = false;
};

} // namespace qzn::lock
