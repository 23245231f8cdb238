// The update check on TimConfirm, on the virtual clock against a local maker's server: the
// version rule, the one check at tick 20, the toast and the updater's start, the box when the
// updater is missing, and no request without a server set.

#include "kefujiqiren/mainwindow/UpdateCheck.h"
#include "kefujiqiren/mainwindow/LoopTimer.h"
#include "kefujiqiren/mainwindow/frmMSG.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/process/Process.h"
#include "platform/ui/Application.h"
#include "tests/fixtures/HttpFixtureServer.h"
#include "tests/support/TempFolder.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace qzn;
using namespace qzn::mainwindow;
namespace fs = std::filesystem;

namespace {

TEST(UpdateCheckVersion, DotsBecomeZerosAndTheNumberMustExceedOwn) {
    const struct {
        const char* ver;
        bool newer;
    } cases[] = {
        {"1.0.1", true},        {"1.1.0", true}, {"1.0.10", true}, {"1.0.0", false},
        {"2.0", false}, // 200: a server must publish three parts
        {"0.9.9", false},       {"", false},     {"abc", false},   {"1.0.x", false},
        {"9.9.9.9.9.9", false}, // beyond 32 bits: no comparison, no update
    };
    for (const auto& c : cases)
        EXPECT_EQ(isNewerVersion(c.ver), c.newer) << c.ver;
}

class UpdateCheckTick : public ::testing::Test {
public:
    void SetUp() override {
        ui::testApplication();
        process::setBackend(&m_spawns);
        ASSERT_TRUE(m_server.start());
        m_program = m_folder.path + "/bin";
        std::ofstream(m_program + "/qzn.ini") << "[server]\r\nmaker=" << m_server.baseUrl() << "/\r\n";
        const std::string updater = m_program + "/qznLiveUpdate";
        std::ofstream(updater) << "#!/bin/sh\n";
        fs::permissions(updater, fs::perms::owner_all);
        serveList("1.0.1");
        m_timer.onTick = [this] { m_check.tick(m_timer); };
        m_timer.setEnabled(true);
    }
    void TearDown() override {
        m_timer.setEnabled(false);
        process::setBackend(nullptr);
    }
    void serveList(const std::string& ver) {
        fixture::Reply r;
        r.body = "[download]\r\nver=" + ver + "\r\nurl=http://example.invalid/Qzn.exe\r\n";
        r.contentType = "text/plain";
        m_server.setReply("/qzn/liveUpdate.txt", r);
    }
    // Runs up to the instant just after the tick.
    void runToTick(int tick) {
        m_desk.loop().runFor(tick * 9000 - static_cast<int>(m_desk.loop().nowMs()) + 1);
    }
    bool toastShows() { return toastForm().isLoaded() && toastForm().isVisible(); }

    TempFolder m_folder;
    std::string m_program;
    desktop::TestDesktop m_desk{"Qzn智能客服.exe"};
    process::RecordingBackend m_spawns;
    fixture::HttpFixtureServer m_server;
    LoopTimer m_timer{"TimConfirm", 9000};
    UpdateCheck m_check;
};

TEST_F(UpdateCheckTick, TheTwentiethTickFetchesTheListShowsTheToastAndStartsTheUpdater) {
    runToTick(19);
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_EQ(m_check.ticks(), 19);

    runToTick(20);
    ASSERT_EQ(m_server.requests().size(), 1u);
    EXPECT_EQ(m_server.requests()[0].target, "/qzn/liveUpdate.txt");
    std::ifstream list(m_program + "/liveUpdate.ini");
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(list), {}).find("ver=1.0.1"), std::string::npos);
    EXPECT_EQ(toastForm().LabMSG()->text().toStdString(), kNewVersionToast);
    EXPECT_TRUE(toastShows());
    ASSERT_EQ(m_spawns.spawned.size(), 1u);
    EXPECT_EQ(m_spawns.spawned[0], std::vector<std::string>{m_program + "/qznLiveUpdate"});
    EXPECT_EQ(m_spawns.spawnModes[0], process::ShowMode::Normal);
    // The updater starts 300 ms after the toast, in the same tick.
    EXPECT_GE(m_desk.loop().nowMs(), 20 * 9000 + 300);

    runToTick(29);
    EXPECT_TRUE(m_timer.enabled());
    runToTick(30);
    EXPECT_FALSE(m_timer.enabled());
    EXPECT_EQ(m_server.requests().size(), 1u);
    EXPECT_EQ(m_spawns.spawned.size(), 1u);
}

TEST_F(UpdateCheckTick, NoNewerVersionNoListOrNoServerMeansNothingHappens) {
    const struct {
        const char* what;
        std::function<void(UpdateCheckTick&)> arrange;
        std::size_t requests;
    } cases[] = {
        {"the same version", [](UpdateCheckTick& t) { t.serveList("1.0.0"); }, 1},
        {"a two-part version", [](UpdateCheckTick& t) { t.serveList("2.0"); }, 1},
        {"no list on the server",
         [](UpdateCheckTick& t) { t.m_server.setReply("/qzn/liveUpdate.txt", {404}); }, 1},
        {"no server set",
         [](UpdateCheckTick& t) { std::ofstream(t.m_program + "/qzn.ini") << "[server]\r\n"; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange(*this);
        m_server.clearRequests();
        UpdateCheck check;
        for (int i = 0; i < 20; ++i)
            check.tick(m_timer);
        EXPECT_EQ(m_server.requests().size(), c.requests);
        EXPECT_TRUE(m_spawns.spawned.empty());
        EXPECT_TRUE(m_desk.boxes().empty());
    }
}

TEST_F(UpdateCheckTick, AMissingUpdaterGivesTheBoxOnce) {
    fs::remove(m_program + "/qznLiveUpdate");
    runToTick(31);
    ASSERT_EQ(m_desk.boxes().size(), 1u);
    EXPECT_EQ(m_desk.boxes()[0].text, "升级文件丢失了！");
    EXPECT_EQ(m_desk.boxes()[0].icon(), desktop::MB_ICONHAND);
    EXPECT_TRUE(m_spawns.spawned.empty());
    EXPECT_EQ(m_server.requests().size(), 1u);
}

} // namespace
