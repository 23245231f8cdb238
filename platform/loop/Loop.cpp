/*
 * Holds each thread's current loop and falls back to one shared QtLoop when none is set. Also
 * converts between local milliseconds since 1970 and calendar fields, using integer day arithmetic
 * that also works before 1970.
 */
#include "platform/loop/Loop.h"

#include "platform/loop/QtLoop.h"

namespace qzn::loop {

namespace {

// Per thread, so a loop set on one thread is never seen by another; null until setCurrent or a
// ScopedLoop sets it.
thread_local Loop* t_current = nullptr;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day is the last day of its year.
    y -= m <= 2;
    // Floors the division for negative years, so each 400-year era starts on its true first year.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(y + (m <= 2));
    month = static_cast<int>(m);
    day = static_cast<int>(d);
}

// Rounds toward minus infinity. For -1 / 86400000 the quotient 0 has a remainder and the signs
// differ, so it becomes -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

Loop& current() {
    if (t_current)
        return *t_current;
    // Constructed on first use and shared by every thread that has no loop set.
    static QtLoop fallback;
    return fallback;
}

// Replaces the pointer without keeping the old one; ScopedLoop is the way to get it back.
void setCurrent(Loop* loop) {
    t_current = loop;
}

ScopedLoop::ScopedLoop(Loop& loop) : m_previous(t_current) {
    t_current = &loop;
}
ScopedLoop::~ScopedLoop() {
    t_current = m_previous;
}

LocalTime localTimeFromEpochMs(std::int64_t epochMs) {
    constexpr std::int64_t msPerDay = 86400000;
    // Flooring keeps rest in 0..86399999 for instants before 1970: -1 ms gives day -1 at
    // 23:59:59.999.
    const std::int64_t days = floorDiv(epochMs, msPerDay);
    std::int64_t rest = epochMs - days * msPerDay;
    LocalTime t;
    civilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600000);
    rest %= 3600000;
    t.minute = static_cast<int>(rest / 60000);
    rest %= 60000;
    t.second = static_cast<int>(rest / 1000);
    // Below, the day of the week adds 11 because days % 7 is negative before 1970: day -1 gives
    // (-1 + 11) % 7 = 3, and day 0 gives 4.
    t.millisecond = static_cast<int>(rest % 1000);
    // 1970-01-01 was a Thursday.
    t.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7);
    return t;
}

std::int64_t epochMsFromLocalTime(int year, int month, int day, int hour, int minute, int second,
                                  int millisecond) {
    // Fields are not range-checked and are summed linearly, so hour 25 lands one hour into the
    // next day.
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return ((days * 24 + hour) * 60 + minute) * 60000 + static_cast<std::int64_t>(second) * 1000 +
           millisecond;
}

} // namespace qzn::loop
