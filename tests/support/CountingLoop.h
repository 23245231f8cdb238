#pragma once
// A loop whose waits cost nothing: it counts them, moves a fake clock and runs a hook in each.

#include "platform/loop/Loop.h"

#include <functional>

class CountingLoop : public qzn::loop::Loop {
public:
    std::int64_t nowMs() const override { return m_now; }
    qzn::loop::LocalTime localNow() const override { return qzn::loop::localTimeFromEpochMs(epochMs()); }
    std::int64_t epochMs() const override { return 1'700'000'000'000 + m_now; }
    void post(std::function<void()> task) override { task(); }
    qzn::loop::TimerId startTimer(int, std::function<void()>, bool) override { return 1; }
    void killTimer(qzn::loop::TimerId) override {}
    void doEvents() override {}
    void waitPumping(int ms) override {
        ++waits;
        waitedMs += ms;
        m_now += ms;
        if (onWait)
            onWait();
    }
    void sleepNoPump(int ms) override { m_now += ms; }

    int waits = 0;
    int waitedMs = 0;
    std::function<void()> onWait;

private:
    std::int64_t m_now = 0;
};
