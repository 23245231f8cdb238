// The shutdown count-down without its form: the hour texts it takes, the label's minutes across
// the hour, the one shutdown request at its tick after a whole day, and cancel.

#include "desktoptools/shutdown/Countdown.h"

#include <gtest/gtest.h>

namespace qzn::shutdown {
namespace {

TEST(Countdown, HourTextsTakenAndRefused) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t seconds;
    };
    const Case cases[] = {
        {"1", true, 3600},   {"24", true, 86400}, {" 12 ", true, 43200},
        {"1.5", true, 7200}, {"2.5", true, 7200}, // rounded, halves to the even number
        {"0", true, 0},      {"", false, 0},      {" ", false, 0},
        {"abc", false, 0},   {"3小时", false, 0}, {"1000000", false, 0}, // seconds beyond 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Countdown d;
        EXPECT_EQ(d.start(c.text), c.ok);
        EXPECT_EQ(d.counting(), c.ok);
        if (c.ok) {
            EXPECT_EQ(d.shutdownSeconds(), c.seconds);
            EXPECT_EQ(d.tickCount(), 1);
        }
    }
    for (int h = 1; h <= 24; ++h) {
        Countdown d;
        ASSERT_TRUE(d.start(std::to_string(h)));
        EXPECT_EQ(d.shutdownSeconds(), h * 3600);
    }
}

TEST(Countdown, LabelAcrossTheHourAndTheOneRequestAtItsTick) {
    Countdown d;
    ASSERT_TRUE(d.start("1"));
    std::vector<std::int32_t> minutesAt(3700, 99999); // by tickCount
    int requests = 0;
    std::int32_t requestedAt = 0;
    for (int i = 0; i < 3690; ++i) {
        const Countdown::Tick t = d.tick();
        if (t.shutdown) {
            ++requests;
            requestedAt = d.tickCount();
            EXPECT_TRUE(t.label.empty());
        } else {
            minutesAt[d.tickCount()] = t.minutes;
            ASSERT_EQ(t.label, "离暮钟时间还剩：" + std::to_string(t.minutes) + " 分钟");
        }
    }
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(requestedAt, 3600) << "the 3599th tick, about an hour after the start";
    const std::pair<std::int32_t, std::int32_t> expected[] = {
        {2, 60},               // right after the start
        {1530, 34},            // 2070 s = 34.5 minutes: halves go to the even number
        {1569, 34}, {3450, 2}, // 2.5
        {3510, 2},             // 1.5
        {3569, 1},             // 31 s
        {3570, 0},             // 30 s
        {3599, 0},  {3601, 0}, // after the request the minutes go below zero
        {3630, 0},  {3631, -1}, {3690, -2},
    };
    for (const auto& [tick, minutes] : expected)
        EXPECT_EQ(minutesAt[tick], minutes) << "tickCount " << tick;
}

TEST(Countdown, ADayOfTicksAsksOnceAndCancelCountsFromTheBeginning) {
    Countdown d;
    ASSERT_TRUE(d.start("24"));
    int requests = 0;
    for (int i = 1; i <= 86400; ++i)
        if (d.tick().shutdown) {
            ++requests;
            EXPECT_EQ(i, 86399);
        }
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(d.tickCount(), 86401);

    d.cancel();
    EXPECT_FALSE(d.counting());
    EXPECT_EQ(d.tickCount(), 1);
    ASSERT_TRUE(d.start("1"));
    EXPECT_EQ(d.tick().minutes, 60);
    EXPECT_EQ(d.tickCount(), 2);

    // Below one hour nothing is ever asked for.
    Countdown zero;
    ASSERT_TRUE(zero.start("0"));
    for (int i = 0; i < 100000; ++i)
        ASSERT_FALSE(zero.tick().shutdown);
}

} // namespace
} // namespace qzn::shutdown
