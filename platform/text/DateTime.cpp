/*
 * Expands a date-and-time pattern run by run: runOf measures a run of one repeated character, and
 * formatDateTime maps the run's letter, in either case, to a field of LocalTime and its length to
 * a width. The three named formats are fixed patterns passed to it.
 */
#include "platform/text/DateTime.h"

#include <cstdio>

namespace qzn::text {
namespace {

std::string number(int v, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, v);
    return buf;
}

// The run compares exact bytes, so "mM" is two one-letter tokens, not one "mm".
std::size_t runOf(std::string_view p, std::size_t i) {
    std::size_t n = 1;
    while (i + n < p.size() && p[i + n] == p[i])
        ++n;
    return n;
}

} // namespace

std::string formatDateTime(const qzn::loop::LocalTime& t, std::string_view p) {
    std::string out;
    // Only the token letters clear the flag; other characters leave it, so "h:m" still writes
    // minutes.
    bool afterHour = false; // an "m" right after an hour token stands for minutes
    std::size_t i = 0;
    while (i < p.size()) {
        char c = p[i];
        char lc = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        std::size_t n = runOf(p, i);
        switch (lc) {
        case 'y':
            // Three or more y write four digits; one or two write the last two, 2024 giving "24".
            out += n >= 3 ? number(t.year, 4) : number(t.year % 100, 2);
            afterHour = false;
            break;
        case 'm':
            out += number(afterHour ? t.minute : t.month, n >= 2 ? 2 : 1);
            afterHour = false;
            break;
        case 'd':
            out += number(t.day, n >= 2 ? 2 : 1);
            afterHour = false;
            break;
        case 'h':
            out += number(t.hour, n >= 2 ? 2 : 1);
            afterHour = true;
            break;
        case 'n':
            out += number(t.minute, n >= 2 ? 2 : 1);
            afterHour = false;
            break;
        case 's':
            out += number(t.second, n >= 2 ? 2 : 1);
            afterHour = false;
            break;
        default:
            out.append(n, c);
        }
        i += n;
    }
    return out;
}

std::string isoDateTime(const qzn::loop::LocalTime& t) {
    return formatDateTime(t, "yyyy-mm-dd hh:nn:ss");
}

std::string generalDateTime(const qzn::loop::LocalTime& t) {
    return formatDateTime(t, "yyyy/m/d h:nn:ss");
}

std::string shortDate(const qzn::loop::LocalTime& t) {
    return formatDateTime(t, "yyyy/m/d");
}

} // namespace qzn::text
