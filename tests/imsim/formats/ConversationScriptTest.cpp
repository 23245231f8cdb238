#include "imsim/ConversationScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace qzn::imsim {
namespace {

using Kind = ScriptStep::Kind;

TEST(ConversationScript, ReadsMessagesAndPauses) {
    ParsedScript s = parseScript("\xEF\xBB\xBF# three buyers\r\n"
                                 "tb_a\t什么时候发货？\r\n"
                                 "\r\n"
                                 "   \n"
                                 "sleep 1.5\n"
                                 "  # indented comment\n"
                                 "tb b\tfirst line\\nsecond \\\\n\ttab kept\n"
                                 "sleep\t2\n"
                                 "sleep 0");
    ASSERT_TRUE(s.ok()) << s.error;
    const std::vector<ScriptStep> expected = {
        {Kind::Message, "tb_a", "什么时候发货？", 0, 2},
        {Kind::Sleep, "", "", 1500, 5},
        {Kind::Message, "tb b", "first line\nsecond \\n\ttab kept", 0, 7},
        {Kind::Message, "sleep", "2", 0, 8},
        {Kind::Sleep, "", "", 0, 9},
    };
    EXPECT_EQ(s.steps, expected);
}

TEST(ConversationScript, ErrorsNameTheLine) {
    const struct {
        const char* text;
        int line;
        const char* says;
    } cases[] = {
        {"tb_a\thi\nno tab here\n", 2, "expected"},
        {"\t hi\n", 1, "account"},
        {"# c\n\ntb_a\t   \n", 3, "empty"},
        {"sleep\n", 1, "seconds"},
        {"sleep x\n", 1, "seconds"},
        {"sleep -1\n", 1, "seconds"},
        {"sleep 1e3\n", 1, "seconds"},
        {"sleep 99999\n", 1, "seconds"},
        {"sleeping 3\n", 1, "expected"},
        {"tb_a\tok\ntb_b\tbad \xC3\x28\n", 2, "UTF-8"},
    };
    for (const auto& c : cases) {
        ParsedScript s = parseScript(c.text);
        EXPECT_FALSE(s.ok()) << c.text;
        EXPECT_EQ(s.errorLine, c.line) << c.text;
        EXPECT_EQ(s.error.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << s.error;
        EXPECT_NE(s.error.find(c.says), std::string::npos) << s.error;
        EXPECT_TRUE(s.steps.empty());
    }
}

TEST(ConversationScript, LoadsTheSampleAndReportsAMissingFile) {
    EXPECT_FALSE(loadScript("/nonexistent/script.txt").ok());

    const char* root = std::getenv("QZN_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    ParsedScript demo = loadScript(std::string(root) + "/resources/scripts/demo.txt");
    ASSERT_TRUE(demo.ok()) << demo.error;
    std::vector<std::string> buyers;
    bool goodbye = false;
    for (const ScriptStep& step : demo.steps) {
        if (step.kind != Kind::Message)
            continue;
        if (std::find(buyers.begin(), buyers.end(), step.buyer) == buyers.end())
            buyers.push_back(step.buyer);
        goodbye = goodbye || step.text == "再见" || step.text == "拜拜";
    }
    EXPECT_EQ(buyers.size(), 3u);
    EXPECT_TRUE(goodbye);
}

} // namespace
} // namespace qzn::imsim
