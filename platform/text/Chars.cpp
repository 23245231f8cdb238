#include "platform/text/Chars.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <locale.h>

namespace qzn::text {
namespace {

// The C.UTF-8 locale carries Unicode's simple case mappings and does not depend on the
// user's locale, so names compare the same on every machine.
locale_t caseLocale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!l)
            l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

char32_t lowerOf(char32_t c) {
    if (c < 0x80)
        return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    if (c >= 0xFF21 && c <= 0xFF3A)
        return c + 0x20;
    locale_t loc = caseLocale();
    return loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc)) : c;
}

char32_t upperOf(char32_t c) {
    if (c < 0x80)
        return (c >= U'a' && c <= U'z') ? c - 32 : c;
    if (c >= 0xFF41 && c <= 0xFF5A)
        return c - 0x20;
    locale_t loc = caseLocale();
    return loc ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc)) : c;
}

long clampLong(long v, long lo, long hi) {
    return std::max(lo, std::min(v, hi));
}

} // namespace

std::u32string toU32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = n > 0 && i + n <= s.size();
        for (std::size_t k = 1; ok && k < n; ++k) {
            auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (t & 0x3F);
        }
        // Overlong forms and surrogates are no characters.
        if (ok && ((n == 2 && c < 0x80) || (n == 3 && c < 0x800) ||
                   (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        out += c;
        i += n;
    }
    return out;
}

std::string fromChar(char32_t c) {
    std::string out;
    if (c >= 0xD800 && c <= 0xDFFF)
        c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += "\xEF\xBF\xBD";
    }
    return out;
}

std::string fromU32(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text)
        out += fromChar(c);
    return out;
}

long len(std::string_view s) {
    return static_cast<long>(toU32(s).size());
}

std::string left(std::string_view s, long n) {
    std::u32string u = toU32(s);
    return fromU32(std::u32string_view(u).substr(0, static_cast<std::size_t>(clampLong(n, 0, u.size()))));
}

std::string right(std::string_view s, long n) {
    std::u32string u = toU32(s);
    std::size_t k = static_cast<std::size_t>(clampLong(n, 0, u.size()));
    return fromU32(std::u32string_view(u).substr(u.size() - k));
}

std::string mid(std::string_view s, long start, long n) {
    std::u32string u = toU32(s);
    if (start < 1)
        start = 1;
    if (static_cast<std::size_t>(start) > u.size())
        return {};
    std::u32string_view v = std::u32string_view(u).substr(static_cast<std::size_t>(start - 1));
    if (n >= 0 && static_cast<std::size_t>(n) < v.size())
        v = v.substr(0, static_cast<std::size_t>(n));
    return fromU32(v);
}

long inStr(long start, std::string_view s, std::string_view find) {
    std::u32string u = toU32(s);
    std::u32string f = toU32(find);
    if (start < 1)
        start = 1;
    if (static_cast<std::size_t>(start) > u.size() + 1)
        return 0;
    if (f.empty())
        return start;
    std::size_t p = u.find(f, static_cast<std::size_t>(start - 1));
    return p == std::u32string::npos ? 0 : static_cast<long>(p) + 1;
}

long inStrRev(std::string_view s, std::string_view find, long start) {
    std::u32string u = toU32(s);
    std::u32string f = toU32(find);
    long end = start < 0 ? static_cast<long>(u.size()) : start;
    if (end > static_cast<long>(u.size()) || end == 0)
        return 0;
    if (f.empty())
        return end;
    if (static_cast<long>(f.size()) > end)
        return 0;
    std::size_t p = u.rfind(f, static_cast<std::size_t>(end) - f.size());
    return p == std::u32string::npos ? 0 : static_cast<long>(p) + 1;
}

std::string replace(std::string_view s, std::string_view find, std::string_view with) {
    // UTF-8 is self-synchronising: a byte match of valid text is a character match.
    if (find.empty())
        return std::string(s);
    std::string out;
    std::size_t pos = 0;
    while (true) {
        std::size_t p = s.find(find, pos);
        if (p == std::string_view::npos)
            break;
        out.append(s.substr(pos, p - pos));
        out.append(with);
        pos = p + find.size();
    }
    out.append(s.substr(pos));
    return out;
}

std::string ltrim(std::string_view s) {
    std::size_t b = s.find_first_not_of(' ');
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string rtrim(std::string_view s) {
    std::size_t e = s.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string trim(std::string_view s) {
    return ltrim(rtrim(s));
}

std::string lcase(std::string_view s) {
    std::u32string u = toU32(s);
    for (char32_t& c : u)
        c = lowerOf(c);
    return fromU32(u);
}

std::string ucase(std::string_view s) {
    std::u32string u = toU32(s);
    for (char32_t& c : u)
        c = upperOf(c);
    return fromU32(u);
}

bool textEquals(std::string_view a, std::string_view b) {
    if (a == b)
        return true;
    std::u32string ua = toU32(a);
    std::u32string ub = toU32(b);
    if (ua.size() != ub.size())
        return false;
    for (std::size_t i = 0; i < ua.size(); ++i)
        if (ua[i] != ub[i] && lowerOf(ua[i]) != lowerOf(ub[i]))
            return false;
    return true;
}

} // namespace qzn::text
