#include "platform/text/DateTime.h"
#include "platform/text/Html.h"

#include <gtest/gtest.h>

using namespace qzn::text;

TEST(Html, EscapesTheFiveSpecialCharacters) {
    EXPECT_EQ(htmlEscape("<b>买家 & 'x' \"y\"</b>"),
              "&lt;b&gt;买家 &amp; &#39;x&#39; &quot;y&quot;&lt;/b&gt;");
    EXPECT_EQ(htmlEscape("/:>_<"), "/:&gt;_&lt;");
}

TEST(DateTime, FormatsAsTheOriginalLanguage) {
    qzn::loop::LocalTime t;
    t.year = 2009;
    t.month = 3;
    t.day = 7;
    t.hour = 8;
    t.minute = 5;
    t.second = 9;
    EXPECT_EQ(isoDateTime(t), "2009-03-07 08:05:09");
    EXPECT_EQ(generalDateTime(t), "2009/3/7 8:05:09");
    EXPECT_EQ(shortDate(t), "2009/3/7");
    EXPECT_EQ(formatDateTime(t, "hh:mm"), "08:05"); // minutes after an hour token
    EXPECT_EQ(formatDateTime(t, "yy年m月d日"), "09年3月7日");
}
