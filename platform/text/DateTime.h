#pragma once
// Date and time texts as the original language's Format and CStr(Now) give them.

#include "platform/loop/Loop.h"

#include <string>
#include <string_view>

namespace qzn::text {

// Format(t, pattern) with the tokens yyyy yy m mm d dd h hh n nn s ss; "m"/"mm" right after
// an hour token (blanks and separators between allowed) means minutes, as in the original.
// Any other character is copied.
std::string formatDateTime(const qzn::loop::LocalTime& t, std::string_view pattern);

// "yyyy-mm-dd hh:nn:ss".
std::string isoDateTime(const qzn::loop::LocalTime& t);

// The system's general date format (CStr of a date with time): "yyyy/m/d h:nn:ss".
std::string generalDateTime(const qzn::loop::LocalTime& t);

// The system's short date format: "yyyy/m/d".
std::string shortDate(const qzn::loop::LocalTime& t);

} // namespace qzn::text
