#include "ratingchecker/app/RatingEvent.h"

#include "platform/text/Escape.h"
#include "ratingchecker/app/RatingList.h"

namespace qzn::rating {

LookupReport reportOf(const RatingList& list, const std::string& buyer, bool warning) {
    LookupReport r;
    r.buyer = buyer;
    for (int g = 0; g < 2; ++g) {
        r.headers[g] = list.headerText(g);
        r.lines[g] = groupLines(list, g);
    }
    r.warning = warning;
    return r;
}

std::string ratingEventJson(const LookupReport& report, std::int64_t t) {
    std::string json = "{\"t\":" + std::to_string(t) +
                       ",\"event\":\"rating\",\"buyer\":" + text::jsonString(report.buyer) +
                       ",\"headers\":[" + text::jsonString(report.headers[0]) + "," +
                       text::jsonString(report.headers[1]) + "],\"lines\":[";
    for (int g = 0; g < 2; ++g) {
        json += g == 0 ? "[" : ",[";
        for (std::size_t i = 0; i < report.lines[g].size(); ++i)
            json += (i == 0 ? "" : ",") + text::jsonString(report.lines[g][i]);
        json += "]";
    }
    return json + "],\"warning\":" + (report.warning ? "true" : "false") + "}";
}

} // namespace qzn::rating
