#pragma once
// Message boxes as a person away from the screen leaves them: each box is up, running the loop
// of its own as a modal box does, until the test lets the boxes go. Records each box and how
// deep boxes stood inside one another. Installs itself for its lifetime, on the virtual clock.

#include "platform/desktop/MessageBox.h"
#include "platform/loop/VirtualLoop.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qzn::testing {

class BoxesStayingUp {
public:
    explicit BoxesStayingUp(loop::VirtualLoop& loop) : m_loop(loop) {
        m_previous = desktop::setMessageBoxHandler([this](const desktop::MessageBoxRequest& r) {
            m_texts.push_back(r.text);
            m_deepest = std::max(m_deepest, ++m_depth);
            // An hour of virtual time at most: a test that forgets to let go still ends.
            m_loop.runUntil([this] { return m_released; }, 3600 * 1000);
            --m_depth;
            return desktop::IDOK;
        });
    }
    ~BoxesStayingUp() { desktop::setMessageBoxHandler(std::move(m_previous)); }
    BoxesStayingUp(const BoxesStayingUp&) = delete;
    BoxesStayingUp& operator=(const BoxesStayingUp&) = delete;

    // The person comes back and answers every box that is up, and each later one at once.
    void release() { m_released = true; }

    const std::vector<std::string>& texts() const { return m_texts; }
    int up() const { return m_depth; }
    // The most boxes that stood up at once, one inside the other's loop.
    int deepest() const { return m_deepest; }

private:
    loop::VirtualLoop& m_loop;
    desktop::MessageBoxHandler m_previous;
    std::vector<std::string> m_texts;
    bool m_released = false;
    int m_depth = 0;
    int m_deepest = 0;
};

} // namespace qzn::testing
