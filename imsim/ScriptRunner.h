#pragma once
// Plays a conversation script against the client on the current loop: each buyer message goes
// out once the chat window of the previous one has closed, or after the patience when the
// robot leaves it open; "sleep" steps pause. Nothing blocks: the steps run from the loop, so a
// robot on the same loop answers in between. Destroy the runner before its client.

#include "imsim/ConversationScript.h"
#include "imsim/ImClient.h"
#include "platform/loop/Loop.h"

#include <functional>
#include <memory>
#include <vector>

namespace qzn::imsim {

inline constexpr int kDefaultPatienceMs = 10000;

class ScriptRunner {
public:
    ScriptRunner(ImClient& client, std::vector<ScriptStep> steps, int patienceMs = kDefaultPatienceMs);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Takes over the client's close notice and posts the first step.
    void start();
    bool finished() const { return m_finished; }
    void setOnFinished(std::function<void()> fn) { m_onFinished = std::move(fn); }

private:
    void runNext();
    void postNext();
    void onClosed(Hwnd frame);
    void stopTimer();

    ImClient& m_client;
    std::vector<ScriptStep> m_steps;
    int m_patienceMs;
    std::size_t m_next = 0;
    Hwnd m_awaited = 0;
    loop::TimerId m_timer = 0;
    bool m_started = false;
    bool m_finished = false;
    std::function<void()> m_onFinished;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qzn::imsim
