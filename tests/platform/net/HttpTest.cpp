/*
 * Exercises httpGet and downloadFile against a local fixture server, with a counting loop
 * installed as the current loop, and checks result fields, event order and what the transfer
 * leaves in a temp folder. SetUp installs the loop and starts the server before each test, and
 * TearDown stops the server and then uninstalls the loop. The counting loop records each pump and
 * runs the tasks posted to it, so a handler can cancel a request while httpGet waits. The stall
 * and speed-floor tests install a VirtualLoop through ScopedLoop, whose clock moves only when a
 * handler calls waitPumping. Every failed or cancelled download is expected to leave the folder
 * empty, with no target and no ".part" file.
 */
#include "platform/net/Http.h"
#include "platform/loop/Loop.h"
#include "platform/loop/VirtualLoop.h"
#include "tests/fixtures/HttpFixtureServer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

using namespace qzn::net;
using qzn::fixture::HttpFixtureServer;
using qzn::fixture::Reply;
namespace fs = std::filesystem;

namespace {

// A message loop that only counts how often the transfer let it run and runs what was posted.
class CountingLoop : public qzn::loop::Loop {
public:
    // The clock is fixed at zero and timers never fire, so the deadline test measures elapsed time
    // with steady_clock.
    std::int64_t nowMs() const override { return 0; }
    qzn::loop::LocalTime localNow() const override { return {}; }
    std::int64_t epochMs() const override { return 0; }
    // Tasks are only queued here and run on the next doEvents, so a task posted before a request
    // runs once the transfer pumps the loop.
    void post(std::function<void()> task) override { m_posted.push_back(std::move(task)); }
    qzn::loop::TimerId startTimer(int, std::function<void()>, bool) override { return 1; }
    void killTimer(qzn::loop::TimerId) override {}
    void doEvents() override {
        ++pumps;
        // Takes the queue before running it, so tasks posted by running tasks wait for the next
        // pump and never go into the vector being iterated.
        auto tasks = std::move(m_posted);
        // A moved-from vector is only valid with unspecified contents, so clear() is what makes
        // the queue empty.
        m_posted.clear();
        for (auto& t : tasks)
            t();
    }
    // Ignores the duration and pumps once, so a wait on this loop takes no time.
    void waitPumping(int) override { doEvents(); }
    void sleepNoPump(int) override {}

    // Count of doEvents calls, which the deadline test reads to show the loop kept running during
    // the wait.
    int pumps = 0;

private:
    std::vector<std::function<void()>> m_posted;
};

class HttpTest : public ::testing::Test {
protected:
    // The loop goes in before the server starts, so every pump during the test reaches m_loop.
    void SetUp() override {
        qzn::loop::setCurrent(&m_loop);
        ASSERT_TRUE(m_server.start());
    }
    void TearDown() override {
        m_server.stop();
        qzn::loop::setCurrent(nullptr);
    }
    // The default content type names a charset, so the charset parsing in httpGet runs unless a
    // test passes another type.
    static Reply reply(int status, std::string body, std::string type = "text/html; charset=GBK") {
        Reply r;
        r.status = status;
        r.body = std::move(body);
        r.contentType = std::move(type);
        return r;
    }

    CountingLoop m_loop;
    HttpFixtureServer m_server;
    TempFolder m_temp{TempFolder::Use::Plain, "qzn-net"};
    // Declared after m_temp because members are initialised in declaration order, so m_temp.path
    // already exists when this is set. Each test gets a fresh folder, which is what makes the
    // fs::is_empty checks meaningful.
    fs::path m_dir = m_temp.path;
};

// A 404 still counts as complete, with its body returned. The charset is the content type's
// charset in lower case, and it is empty when the type names none.
TEST_F(HttpTest, GetReturnsStatusBodyAndCharsetWhateverTheStatus) {
    m_server.setReply("/ok", reply(200, "\xD6\xD0\xCE\xC4"));
    m_server.setReply("/missing", reply(404, "<h1>not here</h1>", "text/html"));
    auto ok = httpGet(m_server.url("/ok"));
    EXPECT_TRUE(ok.complete);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "\xD6\xD0\xCE\xC4"); // the bytes as sent, not converted
    EXPECT_EQ(ok.contentType, "text/html; charset=GBK");
    EXPECT_EQ(ok.charset, "gbk");
    auto missing = httpGet(m_server.url("/missing"));
    EXPECT_TRUE(missing.complete);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "<h1>not here</h1>");
    EXPECT_EQ(missing.charset, "");
}

// The query must reach the server byte for byte: '+', percent escapes, escaped CR/LF and an empty
// value, neither decoded nor encoded again.
TEST_F(HttpTest, RecordsTheExactRawQuery) {
    m_server.setReply("/qzn/addKeyWords.asp", reply(200, "ok"));
    const std::string query = "k=%D6%D0+%CE%C4&q=%0D%0A%27%3C&empty=&a=b%20c";
    auto r = httpGet(m_server.url("/qzn/addKeyWords.asp?" + query));
    ASSERT_TRUE(r.complete);
    auto seen = m_server.lastRequest();
    EXPECT_EQ(seen.path, "/qzn/addKeyWords.asp");
    EXPECT_EQ(seen.rawQuery, query);
    EXPECT_EQ(seen.method, "GET");
}

// Three cases: one hop is followed and finalUrl names the new address; with followRedirects off
// the 302 itself comes back; a path that redirects to itself ends incomplete with an error.
TEST_F(HttpTest, FollowsRedirects) {
    Reply moved = reply(302, "");
    moved.location = "/there";
    m_server.setReply("/here", moved);
    m_server.setReply("/there", reply(200, "arrived"));
    auto r = httpGet(m_server.url("/here"));
    EXPECT_EQ(r.body, "arrived");
    EXPECT_EQ(r.finalUrl, m_server.url("/there"));
    HttpOptions noFollow;
    noFollow.followRedirects = false;
    EXPECT_EQ(httpGet(m_server.url("/here"), noFollow).status, 302);
    Reply loop = reply(302, "");
    loop.location = "/loop";
    m_server.setReply("/loop", loop);
    auto looping = httpGet(m_server.url("/loop"));
    EXPECT_FALSE(looping.complete);
    EXPECT_FALSE(looping.error.empty());
}

// The server waits 5000 ms and the deadline is 1000 ms. The 3000 ms bound leaves slack for a
// loaded machine, and at least five pumps show the wait kept handling messages.
TEST_F(HttpTest, DeadlineGivesUpWhileTheLoopKeepsRunning) {
    Reply slow = reply(200, "late");
    slow.delayMs = 5000;
    m_server.setReply("/slow", slow);
    HttpOptions options;
    options.deadlineMs = 1000;
    auto started = std::chrono::steady_clock::now();
    auto r = httpGet(m_server.url("/slow"), options);
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(r.complete);
    EXPECT_TRUE(r.timedOut);
    EXPECT_TRUE(r.body.empty());
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    EXPECT_GE(m_loop.pumps, 5); // the program's messages were handled during the wait
}

TEST_F(HttpTest, AHandlerRunningDuringTheWaitCanCancel) {
    Reply slow = reply(200, "late");
    slow.delayMs = 5000;
    m_server.setReply("/slow", slow);
    HttpOptions options;
    // The lambda captures a copy of the token, so the test relies on that copy cancelling the
    // request made with options. The task runs only when httpGet first pumps the loop.
    m_loop.post([token = options.cancel] { token.cancel(); });
    auto r = httpGet(m_server.url("/slow"), options);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.complete);
}

TEST_F(HttpTest, UnreachableServerFailsByValue) {
    // Starting a server and then stopping it gives an address where nothing listens. Both this and
    // an unknown scheme are expected to come back as a failed result.
    HttpFixtureServer closed;
    ASSERT_TRUE(closed.start());
    auto url = closed.url("/x");
    closed.stop();
    auto r = httpGet(url);
    EXPECT_FALSE(r.complete);
    EXPECT_FALSE(r.error.empty());
    EXPECT_FALSE(httpGet("notascheme://x").complete);
}

// The expected sequence has a second "connecting" after the redirect. Progress must rise strictly
// with a total of 300000, and consecutive progress calls are recorded once because the number of
// calls depends on how the body arrives.
TEST_F(HttpTest, DownloadReportsEventsInOrderAndPutsTheFileInPlace) {
    Reply file = reply(200, std::string(300000, 'x'), "application/octet-stream");
    m_server.setReply("/down/new.exe", file);
    Reply moved = reply(301, "");
    moved.location = m_server.url("/down/new.exe");
    m_server.setReply("/get", moved);

    std::vector<std::string> events;
    std::int64_t lastDone = -1;
    DownloadEvents ev;
    ev.started = [&] { events.push_back("started"); };
    ev.connecting = [&](const std::string& host) { events.push_back("connecting " + host); };
    ev.redirected = [&](const std::string& url) { events.push_back("redirected " + url); };
    ev.mimeType = [&](const std::string& t) { events.push_back("mime " + t); };
    ev.sizeKnown = [&](std::int64_t n) { events.push_back("size " + std::to_string(n)); };
    ev.progress = [&](std::int64_t done, std::int64_t total) {
        EXPECT_GT(done, lastDone);
        EXPECT_EQ(total, 300000);
        if (events.back() != "progress")
            events.push_back("progress");
        lastDone = done;
    };
    ev.finished = [&](std::int64_t n, const std::string& path) {
        events.push_back("finished " + std::to_string(n) + " " + fs::path(path).filename().string());
    };
    ev.error = [&](int code, const std::string&) { events.push_back("error " + std::to_string(code)); };

    auto target = (m_dir / "new.exe").string();
    auto r = downloadFile(m_server.url("/get"), target, ev);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, 300000);
    EXPECT_EQ(lastDone, 300000);
    EXPECT_EQ(events, (std::vector<std::string>{"started", "connecting 127.0.0.1",
                                                "redirected " + m_server.url("/down/new.exe"),
                                                "connecting 127.0.0.1", "mime application/octet-stream",
                                                "size 300000", "progress", "finished 300000 new.exe"}));
    EXPECT_EQ(fs::file_size(target), 300000u);
    // After success the ".part" file must be gone.
    EXPECT_FALSE(fs::exists(target + ".part"));
}

TEST_F(HttpTest, FailedDownloadsLeaveNoFileAndKeepAnOldOne) {
    m_server.setReply("/missing", reply(404, "gone"));
    m_server.setReply("/empty", reply(200, ""));
    Reply slow = reply(200, "late");
    slow.delayMs = 5000;
    m_server.setReply("/slow", slow);

    // Answers that come get time to come on a loaded machine; the slow one is given up on.
    struct Case {
        std::string path;
        int code;
        int deadlineMs;
    };
    // Expected mapping: 404 gives NotDownloadable; an empty 200 body gives NoBytes; a 300 ms
    // deadline against a 5000 ms reply gives UnknownError.
    for (const auto& c : {Case{"/missing", NotDownloadable, 10000}, Case{"/empty", NoBytes, 10000},
                          Case{"/slow", UnknownError, 300}}) {
        auto target = m_dir / "f.bin";
        int reported = 0;
        DownloadEvents ev;
        ev.error = [&](int code, const std::string&) { reported = code; };
        // finished must never fire on any of these paths.
        ev.finished = [&](std::int64_t, const std::string&) { ADD_FAILURE() << "finished " << c.path; };
        HttpOptions options;
        options.deadlineMs = c.deadlineMs;
        auto r = downloadFile(m_server.url(c.path), target.string(), ev, options);
        EXPECT_FALSE(r.ok) << c.path;
        EXPECT_EQ(r.errorCode, c.code) << c.path;
        EXPECT_EQ(reported, c.code) << c.path;
        // Checked in each round, so each case also starts with a clean folder.
        EXPECT_TRUE(fs::is_empty(m_dir)) << c.path;
    }

    // An earlier file of that name stays whole.
    { std::ofstream(m_dir / "keep.ini") << "[download]\nver=1.0.0\n"; }
    // downloadToFile reports failure as false, and the existing keep.ini must keep its old
    // contents.
    EXPECT_FALSE(downloadToFile(m_server.url("/missing"), (m_dir / "keep.ini").string()));
    std::ifstream kept(m_dir / "keep.ini");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "[download]\nver=1.0.0\n");
    // A folder that cannot be written to is a save error.
    EXPECT_EQ(downloadFile(m_server.url("/empty"), (m_dir / "no" / "such" / "f").string()).errorCode,
              SaveFailed);
}

// 5 000 000 000 is above 2^32 = 4 294 967 296, so a size kept in 32 bits would come out wrong. The
// progress handler cancels after 100000 bytes, and the test expects the cancelled event, no error
// event and no ".part" file left.
TEST_F(HttpTest, LargeSizesAreReportedInSixtyFourBitsAndCancelRemovesThePart) {
    Reply huge;
    huge.contentType = "application/octet-stream";
    huge.generatedSize = 5'000'000'000LL; // beyond 32 bits
    m_server.setReply("/huge", huge);
    HttpOptions options;
    std::int64_t size = 0, total = 0;
    bool cancelled = false, errored = false;
    DownloadEvents ev;
    ev.sizeKnown = [&](std::int64_t n) { size = n; };
    ev.progress = [&](std::int64_t done, std::int64_t t) {
        total = t;
        if (done > 100000)
            options.cancel.cancel(); // as the cancel button does, from a handler
    };
    ev.cancelled = [&] { cancelled = true; };
    ev.error = [&](int, const std::string&) { errored = true; };
    auto target = m_dir / "huge.bin";
    auto r = downloadFile(m_server.url("/huge"), target.string(), ev, options);
    EXPECT_EQ(size, 5'000'000'000LL);
    EXPECT_EQ(total, 5'000'000'000LL);
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(errored);
    EXPECT_TRUE(fs::is_empty(m_dir));
}

// Nothing received for the stall time, on the loop's clock: the server sent its headers and a
// thousand bytes, then the clock runs on while nothing more comes.
TEST_F(HttpTest, ADownloadThatReceivesNothingForTheStallTimeEndsAndLeavesNothing) {
    // The virtual clock replaces m_loop for this test only, and its time moves only through
    // waitPumping.
    qzn::loop::VirtualLoop clock;
    qzn::loop::ScopedLoop scoped(clock);
    Reply held;
    held.contentType = "application/octet-stream";
    held.generatedSize = 2000;
    held.holdAfter = 1000;
    held.holdMs = 600000; // cut short when the server stops
    m_server.setReply("/held", held);
    HttpOptions options;
    options.stallMs = 30000;
    bool waited = false;
    DownloadEvents ev;
    // On the first progress report at 1000 bytes, a 30000 ms wait is posted. It runs on a later
    // pump, while the server is holding the rest of the body.
    ev.progress = [&](std::int64_t done, std::int64_t) {
        if (done == 1000 && !waited) {
            waited = true;
            qzn::loop::post([&] { clock.waitPumping(30000); });
        }
    };
    const DownloadResult r = downloadFile(m_server.url("/held"), (m_dir / "held.bin").string(), ev, options);
    EXPECT_TRUE(waited);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failure, DownloadResult::Failure::Stalled);
    // A stall is reported with the NoBytes code.
    EXPECT_EQ(r.errorCode, NoBytes);
    EXPECT_TRUE(fs::is_empty(m_dir));
}

// Ten redirect hops before the file, each answering with a few header lines, on the loop's
// clock: the time passes as each hop connects and after each redirect. No hop on its own runs
// 30 seconds, nor goes 30 seconds without receiving something; the stall time and the speed
// floor hold over the whole transfer all the same, and end it within a hop of falling under them.
TEST_F(HttpTest, TheStallTimeAndTheSpeedFloorHoldOverAllRedirectHops) {
    // Case arithmetic. With no limits, 11 connects (10 hops plus /file) at 12000 ms each end at
    // 132000. With a floor of 1024 B/s over a 30000 ms window, 30720 bytes would be needed, and 3
    // connects end it at 36000. At 16000 ms per connect and per redirect, one connect, one
    // redirect and the next connect end it at 48000, which is 32000 ms after the first hop's
    // reply.
    qzn::loop::VirtualLoop clock;
    qzn::loop::ScopedLoop scoped(clock);
    for (int i = 0; i < 10; ++i) {
        Reply moved = reply(302, "");
        moved.location = i < 9 ? "/hop" + std::to_string(i + 1) : "/file";
        // The padding headers are what each hop receives, a few hundred bytes in all.
        moved.headers = {{"X-Pad", std::string(60, 'x')}, {"X-More", std::string(60, 'y')}};
        moved.delayMs = 50; // nothing arrives in a hop's first round
        m_server.setReply("/hop" + std::to_string(i), moved);
    }
    m_server.setReply("/file", reply(200, "the file", "application/octet-stream"));
    const struct {
        const char* what;
        int stallMs;
        int minBytesPerSec;
        int connectMs;  // passes as each hop connects
        int redirectMs; // passes after each redirect
        DownloadResult::Failure failure;
        int connects; // hops begun
        std::int64_t endsAtMs;
    } cases[] = {
        {"no stall time, no floor", 0, 0, 12000, 0, DownloadResult::Failure::None, 11, 132000},
        {"12 s a hop, a few hundred bytes each", 30000, 1024, 12000, 0, DownloadResult::Failure::TooSlow, 3,
         36000},
        {"16 s after a redirect and 16 s connecting the next", 30000, 0, 16000, 16000,
         DownloadResult::Failure::Stalled, 2, 48000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The server's requests are cleared before each case.
        m_server.clearRequests();
        HttpOptions options;
        options.stallMs = c.stallMs;
        options.minBytesPerSec = c.minBytesPerSec;
        options.minSpeedWindowMs = 30000;
        int connects = 0;
        DownloadEvents ev;
        ev.connecting = [&](const std::string&) {
            ++connects;
            clock.waitPumping(c.connectMs);
        };
        ev.redirected = [&](const std::string&) { clock.waitPumping(c.redirectMs); };
        // The clock carries on across cases, so elapsed time is measured from this start.
        const std::int64_t start = clock.nowMs();
        const DownloadResult r = downloadFile(m_server.url("/hop0"), (m_dir / "f.bin").string(), ev, options);
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_EQ(connects, c.connects);
        EXPECT_EQ(clock.nowMs() - start, c.endsAtMs);
        if (c.failure == DownloadResult::Failure::None) {
            EXPECT_TRUE(r.ok);
            // The downloaded file is removed so the empty-folder check below holds for every case.
            fs::remove(m_dir / "f.bin");
        } else {
            EXPECT_EQ(r.errorCode, NoBytes);
        }
        EXPECT_TRUE(fs::is_empty(m_dir));
    }
}

// The partial file is made afresh: a link in its place is removed, never written through.
TEST_F(HttpTest, ALinkAtThePartialFilesNameIsNotFollowed) {
    m_server.setReply("/f", reply(200, "downloaded", "application/octet-stream"));
    { std::ofstream(m_dir / "answer.dll") << "the seller's knowledge"; }
    // The ".part" name is a link to another file before the download starts. The test expects that
    // file unchanged, f.bin a regular file, and the link gone.
    fs::create_symlink(m_dir / "answer.dll", m_dir / "f.bin.part");
    const DownloadResult r = downloadFile(m_server.url("/f"), (m_dir / "f.bin").string());
    EXPECT_TRUE(r.ok);
    std::ifstream kept(m_dir / "answer.dll");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the seller's knowledge");
    std::ifstream got(m_dir / "f.bin");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(got), {}), "downloaded");
    EXPECT_FALSE(fs::is_symlink(m_dir / "f.bin"));
    // symlink_status tests the link itself, so a link whose target is gone still counts as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir / "f.bin.part")));
}

// Above the limit by the announced size, or growing beyond it without one; up to it is fine.
TEST_F(HttpTest, ADownloadAboveItsSizeLimitIsRefusedAndLeavesNothing) {
    const struct {
        const char* what;
        std::uint64_t size;
        bool chunked;
        std::int64_t maxBytes;
        bool ok;
        std::int64_t announced;
    } cases[] = {
        {"announced above", 50000, false, 49999, false, 50000},
        {"grows above", 50000, true, 40000, false, -1},
        {"announced at the limit", 50000, false, 50000, true, 50000},
        {"grows to the limit", 50000, true, 50000, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reply big;
        big.contentType = "application/octet-stream";
        big.generatedSize = c.size;
        big.chunked = c.chunked;
        m_server.setReply("/big", big);
        HttpOptions options;
        options.maxBytes = c.maxBytes;
        std::int64_t most = 0;
        DownloadEvents ev;
        ev.progress = [&](std::int64_t done, std::int64_t) { most = std::max(most, done); };
        const auto target = m_dir / "big.bin";
        const DownloadResult r = downloadFile(m_server.url("/big"), target.string(), ev, options);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.announced, c.announced);
        // Progress never passes maxBytes, in both the announced and the chunked form.
        EXPECT_LE(most, c.maxBytes) << "nothing beyond the limit is taken";
        if (c.ok) {
            EXPECT_EQ(fs::file_size(target), c.size);
            fs::remove(target);
        } else {
            EXPECT_EQ(r.failure, DownloadResult::Failure::TooLarge);
            EXPECT_EQ(r.errorCode, NotDownloadable);
            // limit reports the maxBytes that was exceeded.
            EXPECT_EQ(r.limit, c.maxBytes);
        }
        EXPECT_TRUE(fs::is_empty(m_dir));
    }
}

TEST_F(HttpTest, FixtureServesFilesFromAFolder) {
    { std::ofstream(m_dir / "liveUpdate.txt") << "[download]\nver=1.0.1\n"; }
    // The folder is served under "/qzn". Paths with ".." and paths outside that prefix are
    // expected to get 404.
    m_server.serveFolder(m_dir, "/qzn");
    auto r = httpGet(m_server.url("/qzn/liveUpdate.txt"));
    EXPECT_EQ(r.body, "[download]\nver=1.0.1\n");
    EXPECT_EQ(httpGet(m_server.url("/qzn/../etc/passwd")).status, 404);
    EXPECT_EQ(httpGet(m_server.url("/other.txt")).status, 404);
}

} // namespace
