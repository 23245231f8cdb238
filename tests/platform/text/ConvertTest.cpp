/*
 * Checks the number conversions from text and doubles. It covers which texts count as numbers and
 * rounding half to even, with range checks on 16- and 32-bit results. A failure comes back as an
 * empty optional, and val reads only a leading number.
 */
#include "platform/text/Convert.h"

#include <gtest/gtest.h>

using namespace qzn::text;

// Thousands commas, exponents written with E or D, and &H or &O prefixes are accepted. A leading
// comma, a second point, an inner blank, a bare exponent or trailing letters are not.
TEST(Convert, IsNumericFollowsTheOriginalRules) {
    struct Case {
        const char* text;
        bool numeric;
    } cases[] = {
        {"12", true},      {" 12 ", true},   {"-3.5", true}, {"+.5", true},  {"1,000", true},
        {"1e3", true},     {"1.5D-2", true}, {"&H1F", true}, {"&hff", true}, {"&O17", true},
        {"1001000", true}, {"", false},      {"   ", false}, {".", false},   {"-", false},
        {"1e", false},     {"12a", false},   {"1 2", false}, {"&H", false},  {"&HG", false},
        {"1.2.3", false},  {"2.0.0", false}, {"一", false},  {",1", false},  {"1..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNumeric(c.text), c.numeric) << '"' << c.text << '"';
}

// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The range is checked after
// rounding. 32767.4 gives 32767, but 32767.5 rounds to 32768 and fails. -32768.5 rounds up to
// -32768 and passes.
TEST(Convert, IntegerConversionsRoundToEvenAndCheckRange) {
    struct Case {
        double v;
        std::optional<std::int16_t> i16;
    } cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {0.5, 0},
        {1.5, 2},
        {2.4999, 2},
        {32767, 32767},
        {32767.4, 32767},
        {32767.5, std::nullopt},
        {-32768, -32768},
        {-32768.5, -32768},
        {-32768.6, std::nullopt},
        {1e10, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cInt(c.v), c.i16) << c.v;
    EXPECT_EQ(cLng(2147483647.0), 2147483647);
    EXPECT_FALSE(cLng(2147483647.5).has_value());
    EXPECT_EQ(cLng(-2147483648.0), std::numeric_limits<std::int32_t>::min());
    // 40000.5 lies between two integers, so it rounds to the even 40000 and fits in 32 bits.
    EXPECT_EQ(cLng(40000.5), 40000);
}

TEST(Convert, TextConversionsFailByValue) {
    EXPECT_EQ(cInt(" 12 "), 12);
    EXPECT_EQ(cInt("2.5"), 2);
    EXPECT_EQ(cInt("&HFFFF"), -1); // a four-digit hexadecimal number is 16-bit
    EXPECT_EQ(cLng("&HFFFFFFFF"), -1);
    EXPECT_EQ(cLng("&H10000"), 65536);
    // 40000 is past the 16-bit range, so cInt gives no value while cLng gives 40000.
    EXPECT_FALSE(cInt("40000").has_value());
    EXPECT_FALSE(cInt("").has_value());
    EXPECT_FALSE(cInt("abc").has_value());
    EXPECT_EQ(cLng("40000"), 40000);
    EXPECT_EQ(toDouble("1,234.5"), 1234.5);
    EXPECT_FALSE(toDouble("1e999").has_value());
}

// Blanks inside the number are skipped, so " 1 2 3abc" gives 123. Reading stops at the first
// character that cannot continue the number: a second point, or an e with no digits after it.
TEST(Convert, ValReadsTheLeadingNumber) {
    EXPECT_EQ(val(" 1 2 3abc"), 123);
    EXPECT_EQ(val("-4.5e1x"), -45);
    EXPECT_EQ(val("abc"), 0);
    EXPECT_EQ(val("&HFF"), 255);
    EXPECT_EQ(val("1.2.3"), 1.2);
    EXPECT_EQ(val("7e"), 7);
    EXPECT_EQ(val(""), 0);
}
