#pragma once
// The real loop: Qt's event loop on real time. Needs a QCoreApplication (or QApplication)
// on the calling thread for timers and posted tasks to run.

#include "platform/loop/Loop.h"

#include <QElapsedTimer>
#include <QObject>

#include <map>

class QTimer;

namespace qzn::loop {

class QtLoop final : public Loop {
public:
    QtLoop();
    ~QtLoop() override;

    std::int64_t nowMs() const override;
    LocalTime localNow() const override;
    std::int64_t epochMs() const override;

    void post(std::function<void()> task) override;
    TimerId startTimer(int intervalMs, std::function<void()> onTick, bool singleShot = false) override;
    void killTimer(TimerId id) override;

    void doEvents() override;
    void waitPumping(int ms) override;
    void sleepNoPump(int ms) override;

private:
    QElapsedTimer m_clock;
    QObject m_context; // receiver of posted tasks; lives on the creating thread
    std::map<TimerId, QTimer*> m_timers;
    TimerId m_nextTimerId = 1;
};

} // namespace qzn::loop
