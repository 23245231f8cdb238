#include "imsim/Transcript.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qzn::imsim {
namespace {

TEST(Transcript, JsonStringsAreEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"a\r\nb\tc", "\"a\\r\\nb\\tc\""},
        {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {"再见", "\"再见\""},
        {"bad\xff\xe4\xb8", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(jsonString(in), out) << in;
}

TEST(Transcript, LinesCarryTextOnlyForMessagesAndWriteThrough) {
    std::ostringstream out;
    Transcript transcript;
    transcript.setStream(&out);
    transcript.add({0, "open", "tb_a", 65552, ""});
    transcript.add({1500, "send", "tb_a", 65552, "好的\n亲"});
    transcript.add({3000, "close", "tb_a", 65552, ""});
    const std::string expected =
        "{\"t\": 0, \"event\": \"open\", \"buyer\": \"tb_a\", \"window\": 65552}\n"
        "{\"t\": 1500, \"event\": \"send\", \"buyer\": \"tb_a\", \"window\": 65552, "
        "\"text\": \"好的\\n亲\"}\n"
        "{\"t\": 3000, \"event\": \"close\", \"buyer\": \"tb_a\", \"window\": 65552}\n";
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(transcript.text(), expected);
}

} // namespace
} // namespace qzn::imsim
