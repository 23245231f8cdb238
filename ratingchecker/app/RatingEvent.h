#pragma once
// What a finished lookup left in the panel's list, as the demo's transcript carries it: the
// event "rating" with the buyer, the two headers, the lines of each group and whether the
// warning was given.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qzn::rating {

class RatingList;

struct LookupReport {
    std::string buyer;
    std::array<std::string, 2> headers;
    std::array<std::vector<std::string>, 2> lines;
    bool warning = false;
};

LookupReport reportOf(const RatingList& list, const std::string& buyer, bool warning);

// One JSON line (without the line break): {"t":…,"event":"rating","buyer":…,"headers":[…],
// "lines":[[…],[…]],"warning":…}.
std::string ratingEventJson(const LookupReport& report, std::int64_t t);

} // namespace qzn::rating
