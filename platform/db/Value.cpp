/*
 * Converts a variant field value to text, integer or real form. toReal reads only a stored real
 * directly and falls back on toInteger for everything else, so the text "2.5" gives 0.0.
 */
#include "platform/db/Value.h"

#include <charconv>
#include <cstdio>

namespace qzn::db {

std::string Value::toText() const {
    if (auto* i = std::get_if<std::int64_t>(&m_v))
        return std::to_string(*i);
    if (auto* d = std::get_if<double>(&m_v)) {
        char buf[32];
        // %.15g keeps at most 15 significant digits, so 0.1 prints as "0.1" and not as its longer
        // binary expansion.
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    if (auto* s = std::get_if<std::string>(&m_v))
        return *s;
    return {};
}

std::int64_t Value::toInteger() const {
    if (auto* i = std::get_if<std::int64_t>(&m_v))
        return *i;
    if (auto* d = std::get_if<double>(&m_v))
        return static_cast<std::int64_t>(*d);
    if (auto* s = std::get_if<std::string>(&m_v)) {
        std::int64_t v = 0;
        auto [p, ec] = std::from_chars(s->data(), s->data() + s->size(), v);
        // The whole text must parse: "12abc", " 12" and out-of-range numbers all give 0.
        if (ec == std::errc() && p == s->data() + s->size())
            return v;
    }
    return 0;
}

double Value::toReal() const {
    if (auto* d = std::get_if<double>(&m_v))
        return *d;
    return static_cast<double>(toInteger());
}

} // namespace qzn::db
