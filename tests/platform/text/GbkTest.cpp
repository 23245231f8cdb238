#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

using namespace qzn::text;

TEST(Gbk, RoundTripsChineseAndAscii) {
    const std::string utf8 = "青禾宝智能客服助手 abc 123";
    std::string gbk = toGbk(utf8);
    EXPECT_EQ(gbk.substr(0, 2), "\xC7\xE0"); // 青
    EXPECT_EQ(gbk.size(), 9u * 2 + 8);
    EXPECT_EQ(fromGbk(gbk), utf8);
}

TEST(Gbk, MissingCharactersBecomeQuestionMarks) {
    // An emoji and a Korean syllable have no GBK code; broken UTF-8 gives "?" too.
    EXPECT_EQ(toGbk("a\xF0\x9F\x98\x80"
                    "b\xEA\xB0\x80"
                    "c"),
              "a?b?c");
    EXPECT_EQ(toGbk("x\xFFy"), "x?y");
}

TEST(Gbk, InvalidBytesBecomeReplacementCharacter) {
    // A lead byte before a byte that cannot trail loses only itself; a lone lead at the end too.
    EXPECT_EQ(fromGbk("\x81\x7F"
                      "A"),
              "\xEF\xBF\xBD\x7F"
              "A");
    EXPECT_EQ(fromGbk("\x81"
                      "A"),
              "丄"); // 0x40..0x7E are trail bytes in GBK
    EXPECT_EQ(fromGbk("ok\xD6"), "ok\xEF\xBF\xBD");
}

TEST(Gbk, DoubleByteCodesBothWays) {
    EXPECT_EQ(gbkCodeOf(U'中'), std::optional<std::uint16_t>(0xD6D0));
    EXPECT_EQ(charOfGbkCode(0xD6D0), std::optional<char32_t>(U'中'));
    EXPECT_EQ(gbkCodeOf(U'\u3000'), std::optional<std::uint16_t>(0xA1A1));
    EXPECT_FALSE(gbkCodeOf(U'A').has_value());          // single byte
    EXPECT_FALSE(gbkCodeOf(U'\U0001F600').has_value()); // not in GBK
    EXPECT_FALSE(charOfGbkCode(0x4141).has_value());    // no lead byte
    EXPECT_EQ(gbkBytesOf(U'\U0001F600'), "?");
    EXPECT_TRUE(isGbkLeadByte(0x81));
    EXPECT_TRUE(isGbkLeadByte(0xFE));
    EXPECT_FALSE(isGbkLeadByte(0x80));
    EXPECT_FALSE(isGbkLeadByte(0xFF));
}

TEST(Gbk, CutNeverSplitsADoubleByteCharacter) {
    std::string gbk = toGbk("a中文"); // 1 + 2 + 2 bytes
    EXPECT_EQ(cutGbk(gbk, 5), gbk);
    EXPECT_EQ(cutGbk(gbk, 4), gbk.substr(0, 3));
    EXPECT_EQ(cutGbk(gbk, 2), "a");
    EXPECT_EQ(cutGbk(gbk, 0), "");
}
