#pragma once
// The tests' polling helper: waits on real time until a condition that another thread or
// program makes true holds, with a deadline. Deadlines are generous (CI runs many test programs
// at once on a loaded machine); a test never sleeps a fixed time instead.

#include <chrono>
#include <functional>
#include <thread>

namespace qzn::testing {

// Whether the condition held before the deadline (checked once more at the end). Between
// checks runs step: by default a short sleep; a Qt test passes one that handles Qt's events.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10),
                       const std::function<void()>& step = {}) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        if (step)
            step();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

} // namespace qzn::testing
