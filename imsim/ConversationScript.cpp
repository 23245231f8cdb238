#include "imsim/ConversationScript.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace qzn::imsim {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80                 ? 1
                        : c >= 0xC2 && c <= 0xDF ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += n;
    }
    return true;
}

std::string unescapeMessage(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == '\\')) {
            out += s[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Whole seconds or a decimal, at most a day; milliseconds or -1.
int parseSeconds(std::string_view s) {
    if (s.empty() || s.size() > 12)
        return -1;
    for (char c : s) {
        if (!(c >= '0' && c <= '9') && c != '.')
            return -1;
    }
    double seconds = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), seconds);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(seconds) || seconds > 86400)
        return -1;
    return static_cast<int>(std::lround(seconds * 1000));
}

} // namespace

ParsedScript parseScript(std::string_view text) {
    ParsedScript result;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    auto fail = [&](int line, const std::string& what) {
        result.steps.clear();
        result.errorLine = line;
        result.error = "line " + std::to_string(line) + ": " + what;
        return result;
    };
    int lineNo = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        ++lineNo;
        std::size_t eol = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        pos = eol == std::string_view::npos ? text.size() : eol + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!validUtf8(line))
            return fail(lineNo, "the text is not valid UTF-8");
        std::string_view content = trimmed(line);
        if (content.empty() || content.front() == '#')
            continue;
        std::size_t tab = line.find('\t');
        if (tab != std::string_view::npos && !trimmed(line.substr(0, tab)).empty()) {
            std::string_view buyer = trimmed(line.substr(0, tab));
            std::string message = unescapeMessage(line.substr(tab + 1));
            if (trimmed(message).empty())
                return fail(lineNo, "the message of buyer \"" + std::string(buyer) + "\" is empty");
            result.steps.push_back({ScriptStep::Kind::Message, std::string(buyer), message, 0, lineNo});
        } else if (content.substr(0, 5) == "sleep" && (content.size() == 5 || isBlank(content[5]))) {
            int ms = parseSeconds(trimmed(content.substr(5)));
            if (ms < 0)
                return fail(lineNo, "\"sleep\" needs a number of seconds from 0 to 86400");
            result.steps.push_back({ScriptStep::Kind::Sleep, {}, {}, ms, lineNo});
        } else if (tab != std::string_view::npos) {
            return fail(lineNo, "the buyer's account before the tab is empty");
        } else {
            return fail(lineNo, "expected \"<buyer><TAB><message>\" or \"sleep <seconds>\"");
        }
    }
    return result;
}

ParsedScript loadScript(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ParsedScript result;
        result.error = "cannot read the script \"" + path + "\"";
        return result;
    }
    std::ostringstream all;
    all << in.rdbuf();
    return parseScript(all.str());
}

} // namespace qzn::imsim
