// Account names, URL codecs and the string helpers: pure text, no desktop.
#include "platform/text/Gbk.h"
#include "shared/ModFun.h"
#include "shared/ModFun2.h"

#include <gtest/gtest.h>

namespace {

using namespace qzn::shared;

struct TextCase {
    std::string input;
    std::string expected;
};

TEST(UrlDecodeUtf8, DecodesUtf8GbkAndPlainEscapes) {
    const std::vector<TextCase> cases = {
        {"%E4%B8%AD", "中"},
        {"%E3%80%80", "\u3000"},
        {"%D6%D0", "中"}, // a GBK pair: the lead is not followed by continuation bytes
        {"%C4%E3%BA%C3", "你好"},
        {"%41", "A"},
        {"a+b", "a b"},
        {"a+b%20c", "a b c"},
        {"nick=%E4%B8%AD&site=x", "nick=中&site=x"},
        // a control byte's "%" is dropped and its digits stay as ordinary text
        {"%0Aabc%41", "0AabcA"},
        {"%0Aabc", "0Aabc"},
        {"x%zz", "xzz"},
        {"%F0%9F%98%80", ""}, // beyond the basic plane: nothing appended
        {"ab", "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlDecodeUtf8(c.input), c.expected) << c.input;
}

TEST(UrlDecodeUtf8, TwoByteSequencesStayGbkUntilTheModeIsClear) {
    // C3 A9 could be UTF-8 "é" or a GBK pair; the later three-byte sequence settles UTF-8 and
    // decoding starts over from the first "%".
    EXPECT_EQ(urlDecodeUtf8("%C3%A9x%E4%B8%AD"), "éx中");
    // A clear GBK lead settles GBK: both pairs come through the code page.
    EXPECT_EQ(urlDecodeUtf8("%C3%A9%C4%E3"), qzn::text::fromGbk("\xC3\xA9\xC4\xE3"));
    // Ambiguous to the end: the pair is read as GBK.
    EXPECT_EQ(urlDecodeUtf8("%C3%A9"), qzn::text::fromGbk("\xC3\xA9"));
    // A three-byte lead without its continuation bytes is a GBK pair.
    EXPECT_EQ(urlDecodeUtf8("%E4%B8"), qzn::text::fromGbk("\xE4\xB8"));
    // Decided UTF-8: a broken sequence appends nothing.
    EXPECT_EQ(urlDecodeUtf8("%E4%B8%AD%E4%41"), "中");
}

TEST(UrlDecodeUtf8, GbkTrailByteWrittenAsALiteralCharacter) {
    EXPECT_EQ(urlDecodeUtf8("%B0A"), qzn::text::fromGbk("\xB0"
                                                        "A"));
    EXPECT_EQ(urlDecodeUtf8("%B0Az%41"), qzn::text::fromGbk("\xB0"
                                                            "A") +
                                             "zA");
}

TEST(HexValue, AcceptsExactlyTwoDigits) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"41", 0x41}, {"ff", 255}, {"Fe", 254}, {" 0a ", 10}, {"0", -1}, {"", -1}, {"g1", -1}, {"123", -1},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(hexValue(input), expected) << input;
}

TEST(UrlEncodeGbk, EscapesEverythingButLetters) {
    const std::vector<TextCase> cases = {
        {"Ab", "Ab"},     {"\r\n", "%0D%0A"},   {" ", "%20"},      {"5", "%35"},
        {"中", "%D6%D0"}, {"a中b", "a%D6%D0b"}, {"\u2603", "%3F"}, // a character GBK lacks arrives as "?"
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlEncodeGbk(c.input), c.expected) << c.input;
}

TEST(UrlCodecs, EncodedGbkTextDecodesBack) {
    const std::string text = "买家 Tb小店123";
    EXPECT_EQ(urlDecodeUtf8(urlEncodeGbk(text)), text);
}

struct AccountCase {
    std::string address;
    std::string buyer;
    std::string own;
};

TEST(AccountNames, PickBuyerAndSellerFromTheFrameAddress) {
    const std::vector<AccountCase> cases = {
        {"http://im/a.htm?nick=TbBuyer&from_nick=MyShop&site=cntaobao", "tbbuyer", "myshop"},
        {"http://im/a.htm?suid=Buyer1&tuid=Seller1&asker=wangwang&nick=x&from_nick=y&site=1", "buyer1",
         "seller1"},
        {"http://im/a.htm?suid=Buyer1&tuid=Seller1&nick=x&from_nick=y&site=1", "buyer1", "y"},
        // "nick=" inside "from_nick=" before the first "&": the seller is read as the buyer too
        {"http://im/a.htm?from_nick=Seller&nick=Buyer&site=1", "seller", "seller"},
        {"http://im/a.htm?nick=a", "", ""},
        // missing keys give empty names, never a slice of the address
        {"http://im/a.htm?site=cn&x=1", "", ""},
        {"http://im/a.htm?site=1&nick=late&", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseBuyerName(c.address), c.buyer) << c.address;
        EXPECT_EQ(parseOwnName(c.address), c.own) << c.address;
    }
}

TEST(AccountNames, OnlyTheSellerIsDecodedASecondTime) {
    EXPECT_EQ(parseOwnName("nick=a&from_nick=%E4%B8%AD&site=1"), "中");
    EXPECT_EQ(parseBuyerName("nick=%41&from_nick=b&"), "%41");
}

TEST(ExtractBetween, ReadsTheRatingTotal) {
    EXPECT_EQ(extractBetween("<p>共37条评价 显示1-20</p>", "共", "条评价 显示"), "37");
    EXPECT_EQ(extractBetween("共1条 共2条评价 显示", "共", "条评价 显示"), "2");
    EXPECT_EQ(extractBetween("no total here", "共", "条评价 显示"), "");
    EXPECT_EQ(extractBetween("ABC<END>", "x", "<end>"), "abc");
}

TEST(StringHelpers, CutAndSearchByCharacters) {
    EXPECT_EQ(textBefore("账号=值", "="), "账号");
    EXPECT_EQ(textBefore("abc", "="), "");
    EXPECT_EQ(textBeforeOrAll("abc", "="), "abc");
    EXPECT_EQ(removeFirst("a-b-c", "-"), "ab-c");
    EXPECT_EQ(removeFirst("abc", "-"), "abc");
    EXPECT_EQ(textBetween("key=[值]x", "[", "]"), "值");
    EXPECT_EQ(textBetween("a[bc", "[", "]"), "bc");
    EXPECT_EQ(textBetween("abc", "[", "]"), "abc");
}

TEST(StringHelpers, BumpCounterAddsToTheNumberBetweenTheMarks) {
    EXPECT_EQ(bumpCounter("abcd(7)tail", "(", ")", 1), "abcd(8)");
    EXPECT_EQ(bumpCounter("abcd(7)", "(", ")", -10), "abcd(-3)");
    // the number is looked for only within as many characters as the mark's position
    EXPECT_EQ(bumpCounter("ab(123)", "(", ")", 1), "");
    EXPECT_EQ(bumpCounter("abc", "(", ")", 1), "");
}

TEST(StringHelpers, ShortenText) {
    EXPECT_EQ(shortenText("abcdef", 3), "abc...");
    EXPECT_EQ(shortenText("abc", 3), "abc");
    EXPECT_EQ(shortenText("", 3), "");
    EXPECT_EQ(shortenText("青禾宝智能", 2), "青禾...");
}

TEST(PathHelpers, SplitWindowsPaths) {
    EXPECT_EQ(fileNameOfPath("C:\\a\\b.txt"), "b.txt");
    EXPECT_EQ(fileNameOfPath("b.txt"), "b.txt");
    EXPECT_EQ(folderOfPath("C:\\a\\b.txt"), "C:\\a\\");
    EXPECT_EQ(folderOfPath("b.txt"), "");
    EXPECT_TRUE(isTextFile("x.HTML"));
    EXPECT_TRUE(isTextFile("a.b.ini"));
    EXPECT_FALSE(isTextFile("x.exe"));
    EXPECT_FALSE(isTextFile("txt"));
}

TEST(NumberHelpers, HexAndIntegerConversions) {
    EXPECT_EQ(hexToNumber("ff"), 255);
    EXPECT_EQ(hexToNumber("1A"), 26);
    EXPECT_EQ(hexToNumber("FFFFFFFFFF"), 1099511627775.0);
    EXPECT_EQ(hexToNumber("1g"), 0);
    EXPECT_EQ(toIntegerOrZero("12"), 12);
    EXPECT_EQ(toIntegerOrZero("2.5"), 2);
    EXPECT_EQ(toIntegerOrZero("abc"), 0);
    EXPECT_EQ(toIntegerOrZero("40000"), 0);
}

} // namespace
