#include "shared/ModVersion.h"

#include "platform/text/Chars.h"
#include "platform/text/Convert.h"

#include <string>

namespace qzn::shared {

std::optional<std::int32_t> versionNumber(std::string_view ver) {
    const std::string v = text::replace(ver, ".", "0");
    if (!text::isNumeric(v))
        return std::nullopt;
    return text::cLng(v);
}

bool isNewerVersion(std::string_view offered, std::string_view than) {
    const auto a = versionNumber(offered);
    const auto b = versionNumber(than);
    return a && b && *a > *b;
}

bool isVersionText(std::string_view ver) {
    bool digitBefore = false;
    for (char c : ver) {
        if (c >= '0' && c <= '9') {
            digitBefore = true;
        } else if (c == '.' && digitBefore) {
            digitBefore = false;
        } else {
            return false;
        }
    }
    return digitBefore && versionNumber(ver).has_value();
}

} // namespace qzn::shared
