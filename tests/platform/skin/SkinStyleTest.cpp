// The rule that turns a stored style and glass value into engine calls, on the recording engine.

#include "platform/skin/SkinStyle.h"
#include "platform/skin/SkinEngine.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace qzn::skin;

namespace {

// Each case pairs a stored style with the exact engine calls expected for it.
struct StyleCase {
    const char* style;
    std::vector<SkinCall> calls;
};

// Only the empty style and the exact lower-case "default" pick the built-in look through attach().
// Any other text, even "Default" or one with a leading blank, is joined to the program folder as
// written, with nothing between. So " default" becomes "/prog default".
TEST(SkinStyle, StyleBecomesOneAttachCall) {
    const StyleCase cases[] = {
        {"default", {attachCall()}},
        {"", {attachCall()}},
        {"Default", {attachExCall("/progDefault")}},
        {" default", {attachExCall("/prog default")}},
        {"/she/1.she", {attachExCall("/prog/she/1.she")}},
        {"/QQ2008.she", {attachExCall("/prog/QQ2008.she")}},
        {"/a..b.she", {attachExCall("/prog/a..b.she")}},
    };
    for (const StyleCase& c : cases) {
        // Each case gets its own recording engine, so calls() holds that case's calls alone.
        ScopedRecordingEngine rec;
        EXPECT_TRUE(attachStyle("/prog", c.style)) << c.style;
        EXPECT_EQ(rec.calls(), c.calls) << c.style;
    }
}

// Parent steps, drive letters and network shares, in either slash style, would reach outside
// "/prog". Each is refused, with no call recorded and an empty skin file path.
TEST(SkinStyle, StyleLeavingTheFolderIsRefusedWithoutACall) {
    for (const char* style : {"/../x.she", "/she/../../etc/x.she", "..", "\\..\\x.she", "C:\\x.she",
                              "c:/x.she", "//host/x.she", "\\\\host\\x.she"}) {
        ScopedRecordingEngine rec;
        EXPECT_FALSE(attachStyle("/prog", style)) << style;
        EXPECT_TRUE(rec.calls().empty()) << style;
        EXPECT_EQ(skinFileOfStyle("/prog", style), "") << style;
    }
}

TEST(SkinStyle, GlassValueRoundsToOffOnOrNothing) {
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"0", 0},
        {"1", 1},
        {"2", std::nullopt},
        {"x", std::nullopt},
        {"", std::nullopt},
        {"0.5", 0},
        {"1.5", std::nullopt},
        {"-0.4", 0},
        {"&H1", 1},
        {"70000", std::nullopt},
        {"-1", std::nullopt},
        {"1x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glassSwitch(c.text), c.value) << c.text;
}

TEST(SkinStyle, RecordingEngineRemembersTheGlassEitherWay) {
    // Any nonzero value turns the glass on. Each call is logged with the value as passed, so 7
    // stays 7.
    RecordingEngine e;
    e.setAero(1);
    EXPECT_TRUE(e.aero());
    e.setAero(7);
    EXPECT_TRUE(e.aero());
    e.setAero(0);
    EXPECT_FALSE(e.aero());
    EXPECT_EQ(e.calls(), (std::vector<SkinCall>{setAeroCall(1), setAeroCall(7), setAeroCall(0)}));
}

} // namespace
