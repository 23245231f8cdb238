/*
 * Replaces, byte by byte, the five characters that carry meaning in HTML text and attributes with
 * entities; every other byte, UTF-8 included, passes unchanged.
 */
#include "platform/text/Html.h"

namespace qzn::text {

std::string htmlEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace qzn::text
