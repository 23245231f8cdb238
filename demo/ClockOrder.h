#pragma once
// The conversation printed in the order of its clock. In the run of separate programs several
// writers append to the transcript (the simulator, the demo for the rating checker's lookups and
// the seller it plays), and a line can reach the file a little after a later one of another
// writer. Each line is held until it is holdMs older than the clock now; the lines due are given
// in the order of their times (lines of the same time in the order they came).

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qzn::demo {

class ClockOrder {
public:
    explicit ClockOrder(std::int64_t holdMs) : m_holdMs(holdMs) {}

    // A line and its time on the transcript's clock.
    void add(std::int64_t t, std::string line);
    // The lines whose time is at least holdMs before now, in time order.
    std::vector<std::string> due(std::int64_t now);
    // Every line held, in time order (the run has ended).
    std::vector<std::string> rest();

private:
    std::int64_t m_holdMs;
    std::uint64_t m_arrivals = 0;
    std::multimap<std::pair<std::int64_t, std::uint64_t>, std::string> m_held;
};

} // namespace qzn::demo
