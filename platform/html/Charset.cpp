/*
 * Works out which charset a page's bytes are in and turns them into UTF-8. Charset names from an
 * HTTP Content-Type or a meta tag go through normalizeCharset, which folds the GBK and UTF-8
 * aliases onto "gbk" and "utf-8". toUtf8 then decodes with iconv, writing U+FFFD for each byte it
 * cannot decode and going on. isValidUtf8 lets well-formed utf-8 input skip iconv, and lets
 * Document::parse choose between utf-8 and gbk when nothing names a charset.
 */
#include "platform/html/Node.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iconv.h>

namespace qzn::html {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The value after "charset=" in text, up to a quote, blank, semicolon or '>'.
std::string charsetValue(std::string_view text) {
    // Callers lower the text first, because "charset" is matched case-sensitively. A hit that is
    // not followed by '=' (blanks allowed before it), or whose value is empty, is skipped, and the
    // search resumes 7 characters on. So "charset-x charset=gbk" gives "gbk". In "text/html;
    // charset='utf-8'" the opening quote is skipped and the closing one ends the value.
    auto pos = text.find("charset");
    while (pos != std::string_view::npos) {
        auto p = pos + 7;
        while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p])))
            ++p;
        if (p < text.size() && text[p] == '=') {
            ++p;
            while (p < text.size() &&
                   (std::isspace(static_cast<unsigned char>(text[p])) || text[p] == '"' || text[p] == '\''))
                ++p;
            auto end = p;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
                   text[end] != '"' && text[end] != '\'' && text[end] != ';' && text[end] != '>' &&
                   text[end] != '/')
                ++end;
            if (end > p)
                return std::string(text.substr(p, end - p));
        }
        pos = text.find("charset", pos + 7);
    }
    return {};
}

} // namespace

std::string normalizeCharset(std::string_view name) {
    auto n = lower(name);
    n.erase(std::remove_if(n.begin(), n.end(), [](unsigned char c) { return std::isspace(c); }), n.end());
    if (n == "gbk" || n == "gb2312" || n == "x-gbk" || n == "cp936" || n == "windows-936" ||
        n == "gb_2312-80" || n == "euc-cn")
        return "gbk";
    if (n == "utf8" || n == "utf-8" || n == "unicode-1-1-utf-8")
        return "utf-8";
    return n;
}

std::string charsetFromContentType(std::string_view contentType) {
    auto t = lower(contentType);
    // With neither '=' nor '/', the whole string is taken as a bare charset name, so "GB2312"
    // gives "gbk". Otherwise "text/html; Charset=UTF8" is lowered, its value is found and
    // normalized to "utf-8". Empty input, or a type with no charset, gives an empty string.
    if (t.find('=') == std::string::npos && t.find('/') == std::string::npos)
        return t.empty() ? std::string() : normalizeCharset(t); // a bare charset name
    auto v = charsetValue(t);
    return v.empty() ? std::string() : normalizeCharset(v);
}

std::string charsetFromMeta(std::string_view bytes) {
    // The browser looks only at the start of the document for its meta.
    auto head = lower(bytes.substr(0, std::min<std::size_t>(bytes.size(), 4096)));
    // The head is lowered, so "<META CHARSET=...>" matches too. Each tag is searched on its own,
    // from "<meta" to its '>'. A tag cut off by the 4096-byte limit has no '>', and that ends the
    // search.
    auto pos = head.find("<meta");
    while (pos != std::string::npos) {
        auto end = head.find('>', pos);
        if (end == std::string::npos)
            break;
        auto v = charsetValue(std::string_view(head).substr(pos, end - pos));
        if (!v.empty())
            return normalizeCharset(v);
        pos = head.find("<meta", end);
    }
    return {};
}

bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        // n is the count of continuation bytes the lead byte announces: one for 0xC2-0xDF, two for
        // 0xE0-0xEF, three for 0xF0-0xF4. Any lead in 0x80-0xC1 or 0xF5-0xFF is rejected.
        if (c < 0x80)
            n = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            n = 1;
        else if ((c & 0xF0) == 0xE0)
            n = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            n = 3;
        else
            return false;
        // A sequence needs bytes i+1 to i+n. For a two-byte string starting with a three-byte
        // lead, 0+2 >= 2, so the sequence counts as cut off.
        if (i + n >= s.size() && n > 0)
            return false;
        for (std::size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n + 1;
    }
    return true;
}

std::string toUtf8(std::string_view bytes, const std::string& charset) {
    // Well-formed UTF-8 is returned as it is. Malformed "utf-8" falls through to iconv so that its
    // bad bytes become U+FFFD.
    if (charset == "utf-8") {
        if (isValidUtf8(bytes))
            return std::string(bytes);
    }
    // GB18030 is a superset of GBK and decodes every GBK pair the same way.
    std::string from = charset == "gbk" ? "GB18030" : charset == "utf-8" ? "UTF-8" : charset;
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    // If iconv does not know the charset, the bytes are read as UTF-8 instead. If even that cannot
    // be opened, they are returned unconverted.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        cd = iconv_open("UTF-8", "UTF-8");
        if (cd == reinterpret_cast<iconv_t>(-1))
            return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size() * 3 / 2 + 16);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buf[4096];
    // iconv moves in and inLeft past what it has converted. Each pass appends up to 4096 bytes of
    // output to out.
    while (inLeft > 0) {
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        auto r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, o - buf);
        if (r == static_cast<std::size_t>(-1)) {
            // E2BIG only means buf is full, so the loop runs again with an empty buffer.
            if (errno == E2BIG)
                continue;
            out += "\xEF\xBF\xBD"; // an undecodable or cut-off byte
            // Any other error, such as an invalid sequence or one cut off at the end, costs one
            // input byte. The reset call then clears iconv's shift state so decoding restarts
            // cleanly at the next byte.
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace qzn::html
