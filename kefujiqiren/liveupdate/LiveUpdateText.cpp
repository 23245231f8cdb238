#include "kefujiqiren/liveupdate/LiveUpdateText.h"

#include "platform/net/Url.h"
#include "platform/text/Chars.h"
#include "platform/text/Convert.h"

namespace qzn::liveupdate {

namespace {

// units / 1024 with one decimal, halves away from zero, then every ".0" removed.
std::string tenthsOf1024(std::int64_t units, bool groupThousands) {
    const std::int64_t tenths = (units * 20 + 1024) / 2048;
    std::string whole = std::to_string(tenths / 10);
    if (groupThousands)
        for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(static_cast<std::size_t>(i), ",");
    return text::replace(whole + "." + std::to_string(tenths % 10), ".0", "");
}

} // namespace

std::string formatSize(std::int64_t bytes) {
    if (bytes <= 1023)
        return std::to_string(bytes) + "b";
    if (bytes <= 1048575)
        return std::to_string(bytes / 1024) + "k";
    if (bytes <= 536870911)
        return tenthsOf1024(bytes / 1024, false) + "M";
    return tenthsOf1024(bytes / 1048576, true) + "G";
}

std::string getNameFromPath(std::string_view pathStr) {
    const auto slash = pathStr.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? pathStr : pathStr.substr(slash + 1));
}

bool isBareFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::string downloadNameOf(std::string_view url) {
    const std::string segment = net::fileNameOf(url);
    std::string out;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '%' && i + 2 < segment.size() && text::hexDigit(segment[i + 1]) >= 0 &&
            text::hexDigit(segment[i + 2]) >= 0) {
            out += static_cast<char>(text::hexDigit(segment[i + 1]) * 16 + text::hexDigit(segment[i + 2]));
            i += 2;
        } else {
            out += segment[i];
        }
    }
    return out;
}

std::string downloadErrorReason(int code) {
    switch (code) {
    case 1:
        return "不可下载文件";
    case 2:
        return "重定向";
    case 3:
        return "没有字节返回";
    case 4:
        return "文件保存错误";
    case 99:
        return "不明错误";
    default:
        return {};
    }
}

} // namespace qzn::liveupdate
