/*
 * Checks the text helpers that index UTF-8 strings by character, not byte. Positions start at 1,
 * and counts past either end are clamped instead of failing. Bytes that are not valid UTF-8 become
 * U+FFFD. Trimming removes only the space character. Case mapping and comparison work across
 * scripts.
 */
#include "platform/text/Chars.h"

#include <gtest/gtest.h>

using namespace qzn::text;

// s is 7 characters but 15 bytes. inStr(7, s, "卖") starts past the 卖 at 6, so it finds nothing and
// gives 0. An empty needle is found at the start but not past the end. inStrRev with 3 looks only
// up to position 3, so it finds the 家 at 2.
TEST(Chars, PositionsCountCharactersNotBytes) {
    const std::string s = "买家abc卖家";
    EXPECT_EQ(len(s), 7);
    EXPECT_EQ(left(s, 3), "买家a");
    EXPECT_EQ(right(s, 2), "卖家");
    EXPECT_EQ(mid(s, 3, 3), "abc");
    EXPECT_EQ(mid(s, 6), "卖家");
    EXPECT_EQ(mid(s, 9), "");
    EXPECT_EQ(left(s, 99), s);
    EXPECT_EQ(left(s, -1), "");
    EXPECT_EQ(inStr(s, "卖"), 6);
    EXPECT_EQ(inStr(7, s, "卖"), 0);
    EXPECT_EQ(inStr(s, ""), 1);
    EXPECT_EQ(inStr(9, s, ""), 0);
    EXPECT_EQ(inStrRev("a家a家", "家"), 4);
    EXPECT_EQ(inStrRev("a家a家", "家", 3), 2);
    EXPECT_EQ(inStrRev("a家", "x"), 0);
    EXPECT_EQ(replace("a..b..c", "..", "。"), "a。b。c");
    EXPECT_EQ(replace("abc", "", "x"), "abc");
}

TEST(Chars, InvalidUtf8CountsAsReplacementCharacters) {
    // A lead byte followed by a non-continuation byte gives one U+FFFD and keeps the "(". The
    // cut-off three-byte sequence at the end gives one U+FFFD per byte, two in all.
    std::u32string u = toU32("a\xC3(\xE4\xB8");
    EXPECT_EQ(u, (std::u32string{U'a', U'\uFFFD', U'(', U'\uFFFD', U'\uFFFD'}));
    EXPECT_EQ(fromU32(U"中\U0001F600"), "中\xF0\x9F\x98\x80");
}

TEST(Chars, TrimRemovesBlanksOnly) {
    // The tab inside the trimmed text stays; only spaces go from either end.
    EXPECT_EQ(trim("  a b \t "), "a b \t");
    EXPECT_EQ(ltrim("  x "), "x ");
    EXPECT_EQ(rtrim("  x "), "  x");
    EXPECT_EQ(trim("\u3000x"), "\u3000x"); // the full-width blank is no blank here
    EXPECT_EQ(trim("   "), "");
}

TEST(Chars, CaseMappingAndComparison) {
    // Latin-1, full-width and Greek letters change case; CJK is left as it is.
    EXPECT_EQ(lcase("ABC Ä ＡＢ Ω 中"), "abc ä ａｂ ω 中");
    EXPECT_EQ(ucase("standardframe é"), "STANDARDFRAME É");
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"StandardFrame", "standardframe", true},
        {"ThunderRT6FormDC", "THUNDERRT6FORMDC", true},
        {"买家Tom", "买家tom", true},
        {"ＴＯＭ", "ｔｏｍ", true},
        {"Äpfel", "äPFEL", true},
        {"abc", "abd", false},
        {"abc", "abc ", false},
        {"", "", true},
    };
    // textEquals ignores case but not a trailing blank, so "abc" and "abc " differ.
    for (const Case& c : cases)
        EXPECT_EQ(textEquals(c.a, c.b), c.equal) << c.a << " / " << c.b;
}
