#include "desktoptools/shutdown/Countdown.h"

#include "platform/text/Convert.h"

#include <cmath>
#include <limits>

namespace qzn::shutdown {

bool Countdown::start(std::string_view hoursText) {
    if (!text::isNumeric(hoursText))
        return false;
    const auto value = text::toDouble(hoursText);
    const auto hours = value ? text::cLng(*value) : std::nullopt;
    if (!hours)
        return false;
    const std::int64_t seconds = static_cast<std::int64_t>(*hours) * 3600;
    if (seconds > std::numeric_limits<std::int32_t>::max() ||
        seconds < std::numeric_limits<std::int32_t>::min())
        return false;
    m_shutdownSeconds = static_cast<std::int32_t>(seconds);
    m_tickCount = 1;
    m_counting = true;
    return true;
}

Countdown::Tick Countdown::tick() {
    Tick t;
    if (m_tickCount < std::numeric_limits<std::int32_t>::max())
        ++m_tickCount;
    if (m_tickCount == m_shutdownSeconds) {
        t.shutdown = true;
        return t;
    }
    t.minutes = minutesLeft(m_shutdownSeconds, m_tickCount);
    t.label = labelText(t.minutes);
    return t;
}

void Countdown::cancel() {
    m_tickCount = 1;
    m_counting = false;
}

std::int32_t Countdown::minutesLeft(std::int32_t shutdownSeconds, std::int32_t tickCount) {
    const double minutes = (static_cast<double>(shutdownSeconds) - tickCount) / 60.0;
    return static_cast<std::int32_t>(text::bankersRound(minutes));
}

std::string Countdown::labelText(std::int32_t minutes) {
    return "离暮钟时间还剩：" + std::to_string(minutes) + " 分钟";
}

} // namespace qzn::shutdown
