/*
 * Checks URL building and splitting: buildUrl joins base, path and parameters with one slash and
 * keeps values exactly as given, hostOf strips user and port, and fileNameOf takes the last path
 * segment.
 */
#include "platform/net/Url.h"

#include <gtest/gtest.h>

using namespace qzn::net;

TEST(Url, BuildsWithEncodedValuesUntouched) {
    EXPECT_EQ(buildUrl("http://h", "/qzn/jubao.asp", {{"name", "%D6%D0%0D%0A"}, {"t", "a+b%20c"}}),
              "http://h/qzn/jubao.asp?name=%D6%D0%0D%0A&t=a+b%20c");
    EXPECT_EQ(buildUrl("http://h/", "qzn/liveUpdate.txt"), "http://h/qzn/liveUpdate.txt");
    EXPECT_EQ(buildUrl("http://h/", "/x"), "http://h/x");
    // When the base already has a query, the new parameter is added with '&'.
    EXPECT_EQ(buildUrl("http://h/x?a=1", "", {{"b", "2"}}), "http://h/x?a=1&b=2");
    EXPECT_EQ(httpBase("www.example.test"), "http://www.example.test");
    EXPECT_EQ(httpBase("https://h"), "https://h");
}

TEST(Url, HostAndFileName) {
    EXPECT_EQ(hostOf("http://user@a.b.test:8080/x?y"), "a.b.test");
    // Without a scheme there is no host. A missing path or a trailing slash gives an empty file
    // name, and query and fragment are dropped.
    EXPECT_EQ(hostOf("no scheme"), "");
    EXPECT_EQ(fileNameOf("http://h/down/Qzn.exe?v=2#top"), "Qzn.exe");
    EXPECT_EQ(fileNameOf("http://h"), "");
    EXPECT_EQ(fileNameOf("http://h/dir/"), "");
}
