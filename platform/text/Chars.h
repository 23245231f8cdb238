#pragma once
// Character-counting string operations of the original language. Positions and lengths
// count Unicode code points of UTF-8 text, never bytes; positions are 1-based as there.

#include <string>
#include <string_view>

namespace qzn::text {

// Round trip to code points; a byte that is no valid UTF-8 becomes U+FFFD.
std::u32string toU32(std::string_view utf8);
std::string fromU32(std::u32string_view text);
std::string fromChar(char32_t ch);

long len(std::string_view s);
std::string left(std::string_view s, long n);
std::string right(std::string_view s, long n);
// Mid(s, start, n): from the 1-based start, n characters (n < 0: to the end).
std::string mid(std::string_view s, long start, long n = -1);
// InStr(start, s, find): 1-based position of the first find at or after start, 0 when absent;
// an empty find gives start (0 when start lies beyond the text + 1).
long inStr(long start, std::string_view s, std::string_view find);
inline long inStr(std::string_view s, std::string_view find) {
    return inStr(1, s, find);
}
// InStrRev(s, find, start): last find that ends at or before start (-1: the whole text).
long inStrRev(std::string_view s, std::string_view find, long start = -1);
// Replace every find by with, left to right; an empty find changes nothing.
std::string replace(std::string_view s, std::string_view find, std::string_view with);

// Trim, LTrim, RTrim: blanks (U+0020) only, as the original language does.
std::string trim(std::string_view s);
std::string ltrim(std::string_view s);
std::string rtrim(std::string_view s);

// LCase / UCase of every code point by Unicode's simple case mappings (Latin, full-width,
// Greek, Cyrillic ...); characters without case, CJK included, stay.
std::string lcase(std::string_view s);
std::string ucase(std::string_view s);

// The case-insensitive comparison of class and account names: equal when both texts are
// equal after the simple lower-case mapping of every code point. No locale tailoring.
bool textEquals(std::string_view a, std::string_view b);

} // namespace qzn::text
