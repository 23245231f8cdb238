#pragma once
// The main window as the road sees it, with its hidden boxes, the chat display and Timer2 kept
// in memory.

#include "kefujiqiren/engine/KfHost.h"
#include "platform/loop/Loop.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qzn::engine {

class FakeKfHost : public KfHost {
public:
    std::string myName() const override { return m_myName; }
    void setMyName(const std::string& text) override { m_myName = text; }
    void appendHistory(const std::string& text) override { m_history += text; }
    std::string historyText() const override { return m_history; }
    void appendFail(const std::string& text) override { m_fail += text; }
    std::string failText() const override { return m_fail; }
    void setTempText(const std::string& text) override {
        m_temp = text;
        if (m_onTempText)
            m_onTempText();
    }
    std::string tempText() const override { return m_temp; }
    void addHtml(const std::string& html) override { m_html.push_back(html); }
    void startTimer2() override { setTimer2(true); }
    void stopTimer2() override { setTimer2(false); }
    bool timer2Enabled() const override { return m_timer2; }
    bool isVisible() const override { return m_visible; }
    desktop::Hwnd hwnd() const override { return m_hwnd; }

    void setTimer2(bool on) {
        m_timer2 = on;
        m_timer2Changes.emplace_back(loop::nowMs(), on);
    }

    std::string m_myName, m_history, m_fail, m_temp;
    std::vector<std::string> m_html;
    bool m_timer2 = true;
    bool m_visible = true;
    desktop::Hwnd m_hwnd = 0;
    std::vector<std::pair<std::int64_t, bool>> m_timer2Changes; // (loop time, on)
    std::function<void()> m_onTempText; // runs when the road has put the message in the box
};

} // namespace qzn::engine
