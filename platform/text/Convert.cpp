#include "platform/text/Convert.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace qzn::text {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Only spaces and tabs are removed, so a number with a line feed around it is not numeric here,
// though val reads it.
std::string_view stripBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A digit of any radix up to 16; 99 (beyond every radix) for other characters.
int digitValue(char c) {
    // Mapping every non-digit to 99 lets the single test d >= radix reject both a stray character
    // and a digit too large for the radix, such as '8' or 'A' in an octal number.
    const int d = hexDigit(c);
    return d < 0 ? 99 : d;
}

// "&H1F" / "&O17" after the blanks; the value with the literal's width (16 or 32 bits).
std::optional<double> radixNumber(std::string_view s) {
    if (s.size() < 3 || s[0] != '&')
        return std::nullopt;
    char kind = s[1];
    int radix = (kind == 'H' || kind == 'h') ? 16 : (kind == 'O' || kind == 'o') ? 8 : 0;
    if (radix == 0)
        return std::nullopt;
    std::string_view digits = s.substr(2);
    std::uint64_t v = 0;
    for (char c : digits) {
        int d = digitValue(c);
        if (d >= radix)
            return std::nullopt;
        v = v * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
        // Checked after each digit, so the 64-bit value cannot overflow, and any value above
        // 0xFFFFFFFF fails.
        if (v > 0xFFFFFFFFull)
            return std::nullopt;
    }
    // Hex width follows the digit count, octal only the value: "&HFFFF" (4 digits) is int16 -1,
    // "&H0FFFF" (5 digits) is 65535, "&O177777" is -1, and "&HFFFFFFFF" becomes int32 -1.
    if (v <= 0xFFFF && (radix == 16 ? digits.size() <= 4 : v <= 0xFFFF))
        return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(v)));
    return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
}

// Decimal form: sign, digits with group marks, one point, exponent. Gives the text strtod reads.
std::optional<std::string> decimalForm(std::string_view s) {
    // A comma is dropped only after a digit and before the point: "1,234.5" becomes "1234.5", ",5"
    // fails for lack of a leading digit, and "1.2,3" fails at the trailing check.
    std::string out;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        out += s[i++];
    bool digits = false;
    bool point = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (isDigit(c)) {
            out += c;
            digits = true;
        } else if (c == ',' && !point && digits) {
            continue; // group mark between digits of the whole part
        } else if (c == '.' && !point) {
            out += c;
            point = true;
        } else {
            break;
        }
    }
    if (!digits)
        return std::nullopt;
    // strtod does not read a "D" exponent, so either letter is written as 'e': "1.5D3" becomes
    // "1.5e3"; a letter with no digits after it, as in "2E", fails.
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        out += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            out += s[i++];
        bool expDigits = false;
        for (; i < s.size() && isDigit(s[i]); ++i) {
            out += s[i];
            expDigits = true;
        }
        if (!expDigits)
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    return out;
}

} // namespace

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<double> toDouble(std::string_view s) {
    s = stripBlanks(s);
    if (s.empty())
        return std::nullopt;
    if (s[0] == '&')
        return radixNumber(s);
    std::optional<std::string> form = decimalForm(s);
    if (!form)
        return std::nullopt;
    double v = std::strtod(form->c_str(), nullptr);
    // An overflow such as "1e999" gives infinity and counts as not numeric.
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

bool isNumeric(std::string_view s) {
    return toDouble(s).has_value();
}

// std::round takes halves away from zero; only for an exact half, 2 * round(v / 2) picks the even
// neighbour: 2.5 gives 2 * round(1.25) = 2, 3.5 gives 2 * round(1.75) = 4.
double bankersRound(double v) {
    double r = std::round(v);
    if (std::fabs(v - std::trunc(v)) == 0.5)
        r = 2.0 * std::round(v / 2.0);
    return r;
}

std::optional<std::int16_t> cInt(double v) {
    if (!std::isfinite(v))
        return std::nullopt;
    double r = bankersRound(v);
    // The check is on the rounded value: 32767.5 rounds to 32768 and fails, while -32768.5 rounds
    // to -32768 and passes.
    if (r < std::numeric_limits<std::int16_t>::min() || r > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(r);
}

std::optional<std::int16_t> cInt(std::string_view s) {
    std::optional<double> v = toDouble(s);
    return v ? cInt(*v) : std::nullopt;
}

std::optional<std::int32_t> cLng(double v) {
    if (!std::isfinite(v))
        return std::nullopt;
    double r = bankersRound(v);
    if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(r);
}

std::optional<std::int32_t> cLng(std::string_view s) {
    std::optional<double> v = toDouble(s);
    return v ? cLng(*v) : std::nullopt;
}

double val(std::string_view s) {
    // Val skips blanks, tabs and line feeds anywhere in the number.
    std::string packed;
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            packed += c;
    if (packed.size() >= 2 && packed[0] == '&') {
        std::size_t end = 2;
        int radix = (packed[1] == 'H' || packed[1] == 'h')   ? 16
                    : (packed[1] == 'O' || packed[1] == 'o') ? 8
                                                             : 0;
        if (radix == 0)
            return 0;
        // Keeps only the leading run of digits of the radix: "&H1FZ" is read as "&H1F", 31; with
        // no digit the bare prefix fails radixNumber and gives 0.
        while (end < packed.size() && digitValue(packed[end]) < radix)
            ++end;
        std::optional<double> v = radixNumber(std::string_view(packed).substr(0, end));
        return v ? *v : 0;
    }
    // No group marks here: a comma ends the number, so "1,234" gives 1.
    std::string num;
    std::size_t i = 0;
    if (i < packed.size() && (packed[i] == '+' || packed[i] == '-'))
        num += packed[i++];
    bool point = false;
    bool digits = false;
    for (; i < packed.size(); ++i) {
        char c = packed[i];
        if (isDigit(c)) {
            num += c;
            digits = true;
        } else if (c == '.' && !point) {
            num += c;
            point = true;
        } else {
            break;
        }
    }
    if (!digits)
        return 0;
    // An exponent is taken only when digits follow: "12E" gives 12 and "2e3x" gives 2000, with the
    // rest ignored.
    if (i < packed.size() && (packed[i] == 'E' || packed[i] == 'e' || packed[i] == 'D' || packed[i] == 'd')) {
        std::string exp = "e";
        std::size_t k = i + 1;
        if (k < packed.size() && (packed[k] == '+' || packed[k] == '-'))
            exp += packed[k++];
        bool expDigits = false;
        for (; k < packed.size() && isDigit(packed[k]); ++k) {
            exp += packed[k];
            expDigits = true;
        }
        if (expDigits)
            num += exp;
    }
    double v = std::strtod(num.c_str(), nullptr);
    return std::isfinite(v) ? v : 0;
}

} // namespace qzn::text
