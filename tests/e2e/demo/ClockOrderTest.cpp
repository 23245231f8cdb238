// The demo's output in clock order: lines of several writers reach the transcript a little out of
// the order of their times, and are printed in that order once they are old enough.

#include "demo/ClockOrder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qzn::demo::ClockOrder;
using Lines = std::vector<std::string>;

TEST(ClockOrder, LinesComeOutInTheOrderOfTheirTimesOnceHeldLongEnough) {
    ClockOrder order(1000);
    // The simulator's reply at 15.4 s reaches the file after the rating line of 15.5 s, and a
    // rating line of 15.3 s after both.
    order.add(14100, "[14.1s] tb_lanlan: 可以退货吗？");
    order.add(15500, "[15.5s] (rating of tb_lanlan)");
    order.add(15400, "[15.4s] → tb_lanlan: 亲，支持七天无理由退换货");
    EXPECT_EQ(order.due(15600), Lines{"[14.1s] tb_lanlan: 可以退货吗？"});
    order.add(15300, "[15.3s] (the seller clicks suggestion 1)");
    order.add(15400, "[15.4s] second at 15.4 s");
    EXPECT_EQ(order.due(16399), Lines{"[15.3s] (the seller clicks suggestion 1)"});
    EXPECT_EQ(order.due(16400),
              (Lines{"[15.4s] → tb_lanlan: 亲，支持七天无理由退换货", "[15.4s] second at 15.4 s"}))
        << "lines of the same time in the order they came";
    order.add(16900, "[16.9s] (chat with tb_lanlan closed)");
    EXPECT_EQ(order.due(16450), Lines{});
    EXPECT_EQ(order.rest(), (Lines{"[15.5s] (rating of tb_lanlan)", "[16.9s] (chat with tb_lanlan closed)"}));
    EXPECT_EQ(order.rest(), Lines{});
    // A line older than the hold when it comes goes out at the next look.
    order.add(100, "late");
    EXPECT_EQ(order.due(20000), Lines{"late"});
}
