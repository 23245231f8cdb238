#include "kefujiqiren/engine/Mod0327.h"
#include "platform/loop/Loop.h"
#include "platform/text/Gbk.h"
#include "tests/fixtures/HttpFixtureServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using qzn::engine::httpGetText;
using qzn::engine::httpGetTextReply;
using qzn::fixture::HttpFixtureServer;
using qzn::fixture::Reply;

namespace {

// Counts how often the wait let the message loop run; the clock is real (the limit bounds a
// real transfer).
class PumpCountingLoop : public qzn::loop::Loop {
public:
    std::int64_t nowMs() const override { return 0; }
    qzn::loop::LocalTime localNow() const override { return {}; }
    std::int64_t epochMs() const override { return 0; }
    void post(std::function<void()> task) override { task(); }
    qzn::loop::TimerId startTimer(int, std::function<void()>, bool) override { return 1; }
    void killTimer(qzn::loop::TimerId) override {}
    void doEvents() override { ++pumps; }
    void waitPumping(int) override { ++pumps; }
    void sleepNoPump(int) override {}
    int pumps = 0;
};

class HttpGetTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        qzn::loop::setCurrent(&m_loop);
        ASSERT_TRUE(m_server.start());
    }
    void TearDown() override {
        m_server.stop();
        qzn::loop::setCurrent(nullptr);
    }
    static Reply reply(int status, std::string body, int delayMs = 0) {
        Reply r;
        r.status = status;
        r.body = std::move(body);
        r.contentType = "text/html";
        r.delayMs = delayMs;
        return r;
    }
    PumpCountingLoop m_loop;
    HttpFixtureServer m_server;
};

// The body is read in the system code page whatever the status; the exact address is asked.
TEST_F(HttpGetTextTest, BodyOfACompletedRequestIsReadAsGbkWhateverTheStatus) {
    const std::string chinese = "保存成功";
    m_server.setReply("/qzn/ok.asp", reply(200, qzn::text::toGbk(chinese)));
    m_server.setReply("/qzn/missing.asp", reply(404, qzn::text::toGbk("找不到")));

    EXPECT_EQ(httpGetText(m_server.url("/qzn/ok.asp?a=%B1%A3&b=1")), chinese);
    EXPECT_EQ(m_server.lastRequest().target, "/qzn/ok.asp?a=%B1%A3&b=1");

    auto missing = httpGetTextReply(m_server.url("/qzn/missing.asp"));
    EXPECT_TRUE(missing.complete);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.text, "找不到");
    EXPECT_EQ(httpGetText(m_server.url("/qzn/missing.asp")), "找不到");
}

// A server that answers after 5 s: empty text at the limit, the loop kept running meanwhile
// (short socket waits between pumps, not a spin and not a blocked thread).
TEST_F(HttpGetTextTest, ASlowServerIsGivenUpAtTheLimitWhileTheLoopRuns) {
    m_server.setReply("/slow", reply(200, "late", 5000));
    auto started = std::chrono::steady_clock::now();
    std::clock_t cpuStart = std::clock();
    auto slow = httpGetTextReply(m_server.url("/slow"));
    double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    auto elapsed = std::chrono::steady_clock::now() - started;

    EXPECT_FALSE(slow.complete);
    EXPECT_TRUE(slow.text.empty());
    EXPECT_FALSE(slow.error.empty());
    EXPECT_GE(elapsed, std::chrono::milliseconds(2900));
    EXPECT_LT(elapsed, std::chrono::milliseconds(4500));
    EXPECT_GT(m_loop.pumps, 10);
    EXPECT_LT(cpuSeconds, 1.5); // a busy wait would burn the whole three seconds
}

// A refused connection and an address the request cannot use: empty text and a reason, no throw.
TEST_F(HttpGetTextTest, RefusedAndUnusableAddressesGiveEmptyText) {
    // A port that was just free: bind, read the number, close.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    int port = ntohs(addr.sin_port);
    ::close(fd);

    for (const std::string& url : {"http://127.0.0.1:" + std::to_string(port) + "/qzn/x.asp",
                                   std::string("not a url"), std::string("")}) {
        SCOPED_TRACE(url);
        auto refused = httpGetTextReply(url);
        EXPECT_FALSE(refused.complete);
        EXPECT_TRUE(refused.text.empty());
        EXPECT_FALSE(refused.error.empty());
        EXPECT_EQ(httpGetText(url), "");
    }
}

} // namespace
