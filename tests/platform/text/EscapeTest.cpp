#include "platform/text/Escape.h"

#include <gtest/gtest.h>

namespace qzn::text {
namespace {

// The same input through the three forms: what each escapes and what it leaves.
TEST(Escape, EachFormEscapesItsOwnSet) {
    struct Case {
        std::string in, json, script, lineField;
    };
    const Case cases[] = {
        {"a\\b\nc\rd", "\"a\\\\b\\nc\\rd\"", "\"a\\\\b\\nc\\rd\"", "a\\\\b\\nc\\rd"},
        {"say \"hi\"", "\"say \\\"hi\\\"\"", "\"say \\\"hi\\\"\"", "say \"hi\""},
        {"a\tb", "\"a\\tb\"", "\"a\\x09b\"", "a\\tb"},
        {std::string("\b\f\x01", 3), "\"\\b\\f\\u0001\"", "\"\\x08\\x0c\\x01\"", std::string("\b\f\x01", 3)},
        {"</script>", "\"</script>\"", "\"\\x3c/script>\"", "</script>"},
        {"x\xE2\x80\xA8y\xE2\x80\xA9", "\"x\xE2\x80\xA8y\xE2\x80\xA9\"", "\"x\\u2028y\\u2029\"",
         "x\xE2\x80\xA8y\xE2\x80\xA9"},
        {"中\xff\xe4\xb8", "\"中\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "\"中\xff\xe4\xb8\"",
         "中\xff\xe4\xb8"},
        {"", "\"\"", "\"\"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonString(c.in), c.json) << c.in;
        EXPECT_EQ(scriptString(c.in), c.script) << c.in;
        EXPECT_EQ(lineFieldEscape(c.in), c.lineField) << c.in;
    }
}

} // namespace
} // namespace qzn::text
