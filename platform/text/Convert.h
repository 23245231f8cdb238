#pragma once
// The numeric conversions of the original language. A failed conversion (text that is not
// numeric, a value out of range) is an empty result, never an exception or a crash.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qzn::text {

// IsNumeric: blanks around, one leading sign, digits with "," group marks, one ".",
// an exponent ("E" or "D", optionally signed), or a hexadecimal "&H" / octal "&O" number.
// Empty text and blanks alone are not numeric.
bool isNumeric(std::string_view s);

// CDbl of text: the value when isNumeric holds. "&H" numbers of up to 4 digits are 16-bit
// signed, up to 8 digits 32-bit signed, as literals of the original language.
std::optional<double> toDouble(std::string_view s);

// The value of a hexadecimal digit (0-9, a-f, A-F); -1 for any other character.
int hexDigit(char c);

// Rounding of CInt/CLng: halves go to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double bankersRound(double v);

// CInt (16-bit) and CLng (32-bit): banker's rounding, then a range check.
std::optional<std::int16_t> cInt(double v);
std::optional<std::int16_t> cInt(std::string_view s);
std::optional<std::int32_t> cLng(double v);
std::optional<std::int32_t> cLng(std::string_view s);

// Val: the number at the start of the text, blanks anywhere skipped, parsing stops at the
// first character that cannot continue it; 0 when none. "&H"/"&O" prefixes are read too.
double val(std::string_view s);

} // namespace qzn::text
