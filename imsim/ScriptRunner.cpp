/*
 * Walks the steps one at a time from the loop. A sleep step arms a one-shot timer. A message step
 * has the client deliver the message, then waits for that chat window to close or for the patience
 * timer, whichever comes first. The close notice claimed in start cuts the wait short, and m_alive
 * stops posted work from reaching a destroyed runner.
 */
#include "imsim/ScriptRunner.h"

namespace qzn::imsim {

// A negative patience is clamped to 0.
ScriptRunner::ScriptRunner(ImClient& client, std::vector<ScriptStep> steps, int patienceMs)
    : m_client(client), m_steps(std::move(steps)), m_patienceMs(patienceMs < 0 ? 0 : patienceMs) {}

// Clearing the flag first turns any already-posted runNext into a no-op; the close notice is
// handed back only when start claimed it.
ScriptRunner::~ScriptRunner() {
    *m_alive = false;
    stopTimer();
    if (m_started)
        m_client.setOnClosed(nullptr);
}

void ScriptRunner::start() {
    if (m_started)
        return;
    m_started = true;
    m_client.setOnClosed([this](const std::string&, Hwnd frame) { onClosed(frame); });
    postNext();
}

void ScriptRunner::stopTimer() {
    if (m_timer) {
        loop::current().killTimer(m_timer);
        m_timer = 0;
    }
}

// Posted rather than run at once: a close arrives from inside the window's destruction.
void ScriptRunner::postNext() {
    std::weak_ptr<bool> alive = m_alive;
    loop::post([this, alive] {
        if (auto a = alive.lock(); a && *a)
            runNext();
    });
}

void ScriptRunner::runNext() {
    stopTimer();
    m_awaited = 0;
    if (m_next >= m_steps.size()) {
        // The finished callback runs once, even when a late close posts runNext again after the
        // last step.
        if (!m_finished) {
            m_finished = true;
            if (m_onFinished)
                m_onFinished();
        }
        return;
    }
    const ScriptStep step = m_steps[m_next++];
    if (step.kind == ScriptStep::Kind::Sleep) {
        m_timer = loop::current().startTimer(
            step.sleepMs,
            [this] {
                m_timer = 0;
                runNext();
            },
            true);
        return;
    }
    Hwnd frame = m_client.buyerSays(step.buyer, step.text);
    // An empty account gives 0, and a window closed during buyerSays cannot be awaited; either way
    // the next step is posted without waiting.
    if (!frame || !m_client.isOpen(frame)) {
        postNext();
        return;
    }
    m_awaited = frame;
    m_timer = loop::current().startTimer(
        m_patienceMs,
        [this] {
            m_timer = 0;
            runNext();
        },
        true);
}

void ScriptRunner::onClosed(Hwnd frame) {
    // A close of another window, or one arriving while nothing is awaited, leaves the running
    // timer alone.
    if (frame != m_awaited || frame == 0)
        return;
    stopTimer();
    m_awaited = 0;
    postNext();
}

} // namespace qzn::imsim
