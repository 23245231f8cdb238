/*
 * Keys lines by (time, arrival number) in a multimap, so they come out in time order, with ties in
 * arrival order.
 */
#include "demo/ClockOrder.h"

namespace qzn::demo {

void ClockOrder::add(std::int64_t t, std::string line) {
    m_held.emplace(std::pair{t, m_arrivals++}, std::move(line));
}

std::vector<std::string> ClockOrder::due(std::int64_t now) {
    std::vector<std::string> out;
    // With holdMs 500 and now 2000, a line at 1500 is given and one at 1501 waits.
    while (!m_held.empty() && m_held.begin()->first.first <= now - m_holdMs) {
        out.push_back(std::move(m_held.begin()->second));
        m_held.erase(m_held.begin());
    }
    return out;
}

std::vector<std::string> ClockOrder::rest() {
    std::vector<std::string> out;
    for (auto& [at, line] : m_held)
        out.push_back(std::move(line));
    m_held.clear();
    return out;
}

} // namespace qzn::demo
