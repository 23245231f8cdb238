/*
 * Escapes text in a single pass over its bytes: backslashEscape tests each byte against its rules
 * in a fixed order and the first match writes it. jsonString, scriptString and lineFieldEscape
 * differ only in the EscapeForm flags they pass. utf8SequenceLength and lineSeparatorAt look ahead
 * from the current byte, so a multi-byte character is copied or rewritten whole.
 */
#include "platform/text/Escape.h"

#include <cstdio>

namespace qzn::text {

namespace {

// Length of the valid UTF-8 sequence at s[i], 0 when there is none.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    std::size_t n = 0;
    char32_t min = 0;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    // 0x7F >> n keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    char32_t cp = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), surrogates and values beyond
    // the Unicode range.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// U+2028 or U+2029 at s[i].
bool lineSeparatorAt(std::string_view s, std::size_t i) {
    return i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xE2 &&
           static_cast<unsigned char>(s[i + 1]) == 0x80 &&
           (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9);
}

} // namespace

std::string backslashEscape(std::string_view s, const EscapeForm& form) {
    std::string out;
    if (form.quoted)
        out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '"' && form.quoted) {
            out += "\\\"";
        } else if (c == '\t' && form.tab) {
            out += "\\t";
        } else if (c == '\b' && form.backspaceFeed) {
            out += "\\b";
        } else if (c == '\f' && form.backspaceFeed) {
            out += "\\f";
        } else if (c == '<' && form.lessThan) {
            out += "\\x3c";
        } else if (c < 0x20 && form.control) {
            char buf[8];
            std::snprintf(buf, sizeof buf, form.control, c);
            out += buf;
        } else if (form.lineSeparators && lineSeparatorAt(s, i)) {
            out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 3;
            continue;
        } else if (c >= 0x80 && form.repairUtf8) {
            if (const std::size_t n = utf8SequenceLength(s, i); n > 0) {
                out.append(s.substr(i, n));
                i += n;
                continue;
            }
            // Each byte that starts no valid sequence gives its own U+FFFD, as the walk then
            // advances by one byte only.
            out += "\xEF\xBF\xBD";
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    if (form.quoted)
        out += '"';
    return out;
}

std::string jsonString(std::string_view s) {
    static constexpr EscapeForm kJson{
        .quoted = true, .tab = true, .backspaceFeed = true, .control = "\\u%04x", .repairUtf8 = true};
    return backslashEscape(s, kJson);
}

std::string scriptString(std::string_view s) {
    // No UTF-8 repair here: non-ASCII bytes other than U+2028 and U+2029 are copied as they are.
    static constexpr EscapeForm kScript{
        .quoted = true, .control = "\\x%02x", .lessThan = true, .lineSeparators = true};
    return backslashEscape(s, kScript);
}

std::string lineFieldEscape(std::string_view s) {
    // Unquoted, so '"' stays, and control characters other than tab, CR and LF are kept.
    static constexpr EscapeForm kLineField{.tab = true};
    return backslashEscape(s, kLineField);
}

} // namespace qzn::text
