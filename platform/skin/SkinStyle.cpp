#include "platform/skin/SkinStyle.h"

#include "platform/skin/SkinEngine.h"
#include "platform/text/Convert.h"

namespace qzn::skin {
namespace {

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

bool hasParentSegment(std::string_view s) {
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t end = start;
        while (end < s.size() && !isSeparator(s[end]))
            ++end;
        if (s.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

bool namesDrive(std::string_view s) {
    return s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

} // namespace

std::string skinFileOfStyle(std::string_view folder, std::string_view style) {
    if (hasParentSegment(style) || namesDrive(style))
        return {};
    if (style.size() >= 2 && isSeparator(style[0]) && isSeparator(style[1]))
        return {};
    return std::string(folder) + std::string(style);
}

bool attachStyle(std::string_view folder, std::string_view style) {
    if (style.empty() || style == kDefaultStyle) {
        SkinH_Attach();
        return true;
    }
    std::string file = skinFileOfStyle(folder, style);
    if (file.empty())
        return false;
    SkinH_AttachEx(file, "");
    return true;
}

std::optional<int> glassSwitch(std::string_view glass) {
    if (glass.empty() || !text::isNumeric(glass))
        return std::nullopt;
    std::optional<std::int16_t> v = text::cInt(glass);
    if (!v || (*v != 0 && *v != 1))
        return std::nullopt;
    return *v;
}

} // namespace qzn::skin
