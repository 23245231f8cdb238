#pragma once
// The timed shutdown's one form: pick the hours, start the count-down, watch the minutes left,
// cancel (which also aborts a shutdown already asked for).

#include "desktoptools/shutdown/Countdown.h"
#include "platform/loop/LoopTimer.h"
#include "platform/ui/Form.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace qzn::shutdown {

class Form1 : public ui::Form {
public:
    explicit Form1(QWidget* parent = nullptr);

    void cmdOKClick();
    void CmdCancelClick();
    void Timer1Tick();

    QComboBox* Cob2() const { return m_cob2; }
    QPushButton* cmdOK() const { return m_cmdOK; }
    QPushButton* CmdCancel() const { return m_cmdCancel; }
    QLabel* LabShow() const { return m_labShow; }
    loop::LoopTimer& Timer1() { return m_timer1; }
    const Countdown& countdown() const { return m_countdown; }

private:
    QComboBox* m_cob2 = nullptr;
    QPushButton* m_cmdOK = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    QLabel* m_labShow = nullptr;
    loop::LoopTimer m_timer1{"Timer1", 1000};
    Countdown m_countdown;
};

} // namespace qzn::shutdown
