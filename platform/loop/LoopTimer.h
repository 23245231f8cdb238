#pragma once
// A form's timer control on the program's loop: an interval, Enabled, and a tick handler. Setting
// Enabled to true (again) starts the interval afresh, as the original's timers do.

#include "platform/loop/Loop.h"

#include <functional>
#include <string>

namespace qzn::loop {

class LoopTimer {
public:
    LoopTimer(std::string name, int intervalMs) : m_name(std::move(name)), m_intervalMs(intervalMs) {}
    ~LoopTimer() { setEnabled(false); }
    LoopTimer(const LoopTimer&) = delete;
    LoopTimer& operator=(const LoopTimer&) = delete;

    const std::string& name() const { return m_name; }
    int interval() const { return m_intervalMs; }
    bool enabled() const { return m_id != 0; }
    void setEnabled(bool on) {
        if (m_id != 0) {
            m_loop->killTimer(m_id);
            m_id = 0;
        }
        if (!on)
            return;
        m_loop = &current();
        m_id = m_loop->startTimer(m_intervalMs, [this] {
            if (onTick)
                onTick();
        });
    }

    // The tick handler; none: the tick does nothing.
    std::function<void()> onTick;

private:
    std::string m_name;
    int m_intervalMs;
    Loop* m_loop = nullptr; // the loop the timer runs on
    TimerId m_id = 0;
};

} // namespace qzn::loop
