// The live updater against a local web server on the virtual clock: a signed file installed with
// the assistant closed and started again; unsigned, tampered, wrongly named and traversal files
// refused; an older release refused under any number; a stalled server, an oversized file and a
// leftover partial file; a redirect, a 404, a cancel; the log's lines and scrolling; the size
// texts.

#include "kefujiqiren/liveupdate/Install.h"
#include "kefujiqiren/liveupdate/LiveUpdateText.h"
#include "kefujiqiren/liveupdate/bkDLControl.h"
#include "kefujiqiren/liveupdate/frmLiveUpdate.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/loop/Loop.h"
#include "platform/paths/FileLock.h"
#include "platform/paths/Files.h"
#include "platform/process/Process.h"
#include "platform/signature/Signature.h"
#include "platform/skin/SkinEngine.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxes.h"
#include "shared/Modini.h"
#include "tests/fixtures/HttpFixtureServer.h"
#include "tests/support/TempFolder.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using namespace qzn;
using namespace qzn::liveupdate;
namespace fs = std::filesystem;

namespace {

TEST(LiveUpdateText, FormatSize) {
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0b"},          {1023, "1023b"},       {1024, "1k"},
        {1048575, "1023k"}, {1048576, "1M"},       {1572864, "1.5M"},
        {1310720, "1.3M"}, // 1.25: halves away from zero
        {10485760, "10M"},  {536870911, "512M"},   {536870912, "0.5G"},
        {1073741824, "1G"}, {5LL << 40, "5,120G"}, // beyond 32 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatSize(c.bytes), c.text) << c.bytes;
}

TEST(LiveUpdateText, NamesFromPathsAndAddresses) {
    EXPECT_EQ(getNameFromPath("C:\\a\\b.exe"), "b.exe");
    EXPECT_EQ(getNameFromPath("/tmp/down/Qzn智能客服.exe"), "Qzn智能客服.exe");
    EXPECT_EQ(getNameFromPath("plain"), "plain");
    EXPECT_EQ(downloadNameOf("http://h/d/Qzn%E6%99%BA%E8%83%BD%E5%AE%A2%E6%9C%8D.exe?v=2"),
              "Qzn智能客服.exe");
    EXPECT_EQ(downloadNameOf("http://h/d/a%2"), "a%2");
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "..\\x", "a\nb"})
        EXPECT_FALSE(isBareFileName(bad)) << bad;
    for (const char* good : {"qzn.exe", "..x", "a..b", "Qzn智能客服.exe"})
        EXPECT_TRUE(isBareFileName(good)) << good;
    EXPECT_EQ(downloadErrorReason(4), "文件保存错误");
    EXPECT_EQ(downloadErrorReason(99), "不明错误");
    EXPECT_EQ(downloadErrorReason(7), "");
}

const std::string kAssistantName = "Qzn智能客服";
const std::string kEncodedExe = "/files/Qzn%E6%99%BA%E8%83%BD%E5%AE%A2%E6%9C%8D.exe";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class LiveUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        ui::testApplication();
        process::setBackend(&m_spawns);
        ASSERT_TRUE(m_server.start());
        m_program = m_folder.path + "/bin";
        m_key = signature::generateKeyPair();
        writeFile(m_program + "/qzn.ini", "[server]\r\nupdateKey=" + m_key.publicKey + "\r\n");
        // The program being replaced.
        writeFile(m_program + "/" + kAssistantName, "old program");
        fs::permissions(m_program + "/" + kAssistantName, fs::perms::owner_all);
        writeFile(m_folder.path + "/new.bin", m_newBytes);
    }
    void TearDown() override {
        m_form.reset();
        process::setBackend(nullptr);
    }

    // The update list as the assistant's check leaves it, in the system code page.
    void writeList(const std::string& url, const std::string& sign,
                   const std::string& content = "改进一|改进二|改进三", const std::string& ver = "1.0.1") {
        std::string list = "[download]\r\nver=" + ver + "\r\nurl=" + url + "\r\ncontent=" + content + "\r\n";
        if (!sign.empty())
            list += "sign=" + sign + "\r\n";
        writeFile(m_program + "/liveUpdate.ini", text::toGbk(list));
    }
    std::string signNew(const std::string& name, const std::string& version = "1.0.1") {
        auto s = signature::signFile(m_folder.path + "/new.bin", name, version, m_key.secretKey);
        EXPECT_TRUE(s.ok) << s.error;
        return s.signature;
    }
    void serveNew(const std::string& path, std::string bytes = {}) {
        fixture::Reply r;
        r.body = bytes.empty() ? m_newBytes : bytes;
        r.contentType = "application/octet-stream";
        m_server.setReply(path, r);
    }
    // The assistant's main window: it goes when it gets WM_CLOSE.
    desktop::Hwnd addAssistant() {
        const desktop::Pid pid = m_desk.addProcess("Qzn智能客服.exe");
        return m_desk.addWindow(pid, "ThunderRT6FormDC", "青禾宝智能客服助手", 0,
                                desktop::makeWndProc([](desktop::Hwnd h, desktop::Msg m, desktop::WParam w,
                                                        desktop::LParam l) -> desktop::LResult {
                                    if (m == desktop::WM_CLOSE) {
                                        desktop::destroyWindow(h);
                                        return 0;
                                    }
                                    return desktop::defWindowProc(h, m, w, l);
                                }));
    }
    // Loads the window and runs the download with what follows it; prepare sees the window first.
    bool run(const std::function<void(frmLiveUpdate&)>& prepare = {}) {
        m_form = std::make_unique<frmLiveUpdate>();
        m_form->setClosedHandler([this] { ++m_closed; });
        if (prepare)
            prepare(*m_form);
        const bool loaded = m_form->load();
        if (loaded)
            m_form->show();
        m_desk.loop().runFor(60000);
        return loaded;
    }
    std::vector<std::string> log() const { return m_form->logLines(); }
    bool logHas(const std::string& line) const {
        const auto lines = log();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::string downloaded(const std::string& name) const { return m_program + "/down/" + name; }
    std::string setting(const char* section, const char* key) const {
        return shared::readIni(section, key, m_program + "/qzn.ini");
    }
    // Nothing of the update is left or done: no file in "down", the old program in place, the
    // assistant neither closed nor started.
    void expectNothingInstalled(desktop::Hwnd assistant) {
        std::error_code ec;
        EXPECT_TRUE(!fs::exists(m_program + "/down") || fs::is_empty(m_program + "/down", ec));
        EXPECT_EQ(readFile(m_program + "/" + kAssistantName), "old program");
        EXPECT_TRUE(m_desk.messagesTo(assistant, desktop::WM_CLOSE).empty());
        EXPECT_TRUE(desktop::isWindow(assistant));
        EXPECT_TRUE(m_spawns.spawned.empty());
        EXPECT_TRUE(m_desk.boxes().empty());
    }

    TempFolder m_folder;
    std::string m_program;
    desktop::TestDesktop m_desk{"qznLiveUpdate.exe"};
    skin::ScopedRecordingEngine m_skins;
    process::RecordingBackend m_spawns;
    fixture::HttpFixtureServer m_server;
    signature::KeyPair m_key;
    const std::string m_newBytes = std::string("new program \0 bytes", 19);
    std::unique_ptr<frmLiveUpdate> m_form;
    int m_closed = 0;
};

TEST_F(LiveUpdate, ASignedFileIsInstalledTheAssistantClosedAndStartedAgain) {
    const std::string url = m_server.url(kEncodedExe);
    writeList(url, signNew("Qzn智能客服.exe"));
    serveNew(kEncodedExe);
    const desktop::Hwnd assistant = addAssistant();
    // The download as saved, to know it again in the program folder.
    ino_t savedAs = 0;
    ASSERT_TRUE(run([&](frmLiveUpdate& form) {
        const auto finished = form.DL()->DownloadFinished;
        form.DL()->DownloadFinished = [&, finished](std::int64_t size) {
            struct stat st {};
            if (::stat(form.DL()->LocalFile().c_str(), &st) == 0)
                savedAs = st.st_ino;
            finished(size);
        };
    }));

    const std::string saved = downloaded("Qzn智能客服.exe");
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "改进一", "改进二", "改进三", "> 请求下载" + url, "> 开始下载从" + url,
                         "> 连接到 127.0.0.1", "> MIME类型是 application/octet-stream",
                         "> 文件大小为19b (19 bytes)", "> 完成19b下载并保存到" + saved,
                         "> 已安装 Qzn智能客服.exe", "> 已重新启动青禾宝智能客服助手"}));
    EXPECT_EQ(m_form->txtSourth()->text().toStdString(), url);
    EXPECT_EQ(m_form->lblProg()->text().toStdString(), "100% of 19b");
    ASSERT_EQ(m_desk.boxes().size(), 1u);
    EXPECT_EQ(m_desk.boxes()[0].text, "升级完成，下面将关闭青禾宝智能助手");
    EXPECT_EQ(m_desk.boxes()[0].title, "提示");
    EXPECT_EQ(m_desk.boxes()[0].icon(), desktop::MB_ICONINFORMATION);
    EXPECT_EQ(m_desk.messagesTo(assistant, desktop::WM_CLOSE).size(), 1u);
    EXPECT_FALSE(desktop::isWindow(assistant));

    // Installed over the old program, still runnable, and started again from the program folder.
    // The download itself went in place: the disk holds the release once.
    EXPECT_EQ(readFile(m_program + "/" + kAssistantName), m_newBytes);
    struct stat installed {};
    ASSERT_EQ(::stat((m_program + "/" + kAssistantName).c_str(), &installed), 0);
    EXPECT_NE(savedAs, 0u);
    EXPECT_EQ(installed.st_ino, savedAs);
    EXPECT_NE(fs::status(m_program + "/" + kAssistantName).permissions() & fs::perms::owner_exec,
              fs::perms::none);
    ASSERT_EQ(m_spawns.spawned.size(), 1u);
    EXPECT_EQ(m_spawns.spawned[0].front(), m_program + "/" + kAssistantName);
    EXPECT_EQ(m_spawns.spawnModes[0], process::ShowMode::Normal);
    // The download and the list are gone, the window closed by itself.
    EXPECT_FALSE(fs::exists(saved));
    EXPECT_FALSE(fs::exists(m_program + "/liveUpdate.ini"));
    EXPECT_TRUE(m_form->canClose());
    EXPECT_EQ(m_closed, 1);
}

TEST_F(LiveUpdate, WithoutTheAssistantRunningTheFileIsInstalledAndTheAssistantStarted) {
    writeList(m_server.url(kEncodedExe), signNew("Qzn智能客服.exe"));
    serveNew(kEncodedExe);
    ASSERT_TRUE(run());
    EXPECT_TRUE(m_desk.boxes().empty());
    EXPECT_EQ(readFile(m_program + "/" + kAssistantName), m_newBytes);
    EXPECT_EQ(m_spawns.spawned.size(), 1u);
    EXPECT_EQ(m_closed, 1);
}

TEST_F(LiveUpdate, AFileWithoutTheMakersSignatureForItsNameIsDeletedAndNothingElseHappens) {
    const struct {
        const char* what;
        std::string sign;
        std::string served; // empty: the signed bytes
        std::string key;    // empty: the maker's key as set up
        const char* reason;
    } cases[] = {
        {"unsigned", "", "", "", "（升级列表没有给出签名）"},
        {"tampered", "*", "new program, changed", "", "（签名与文件、文件名或版本不符）"},
        {"signed for another name", "qzn.exe", "", "", "（签名与文件、文件名或版本不符）"},
        {"no key set", "*", "", "none", "（没有设置验证签名的公钥）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_spawns.spawned.clear();
        m_desk.clearRecords();
        m_desk.messageBoxes().clear();
        const desktop::Hwnd assistant = addAssistant();
        const std::string sign = c.sign.empty() ? "" : signNew(c.sign == "*" ? "Qzn智能客服.exe" : c.sign);
        writeList(m_server.url(kEncodedExe), sign);
        serveNew(kEncodedExe, c.served);
        if (c.key == "none")
            writeFile(m_program + "/qzn.ini", "[server]\r\n");

        ASSERT_TRUE(run());

        const auto lines = log();
        EXPECT_EQ(lines.back().rfind("> 文件没有通过签名验证，已删除，拒绝安装", 0), 0u) << lines.back();
        EXPECT_NE(lines.back().find(c.reason), std::string::npos) << lines.back();
        EXPECT_FALSE(fs::exists(downloaded("Qzn智能客服.exe")));
        EXPECT_EQ(readFile(m_program + "/" + kAssistantName), "old program");
        EXPECT_TRUE(m_desk.boxes().empty());
        EXPECT_TRUE(m_desk.messagesTo(assistant, desktop::WM_CLOSE).empty());
        EXPECT_TRUE(desktop::isWindow(assistant));
        EXPECT_TRUE(m_spawns.spawned.empty());
        // The window stays for the user to read, and closes when asked.
        EXPECT_EQ(m_closed, 0);
        EXPECT_TRUE(m_form->canClose());
        desktop::sendMessage(m_form->hwnd(), desktop::WM_CLOSE, 0, 0);
        m_desk.loop().doEvents();
        EXPECT_EQ(m_closed, 1);
        m_closed = 0;
        desktop::destroyWindow(assistant);
        writeFile(m_program + "/qzn.ini", "[server]\r\nupdateKey=" + m_key.publicKey + "\r\n");
    }
}

// The signature binds the version: an older release signed by the maker cannot come under a
// newer number, and under its own number it is not newer than what is installed. The version
// installed is the programs' own or the one the updater recorded at its last install.
TEST_F(LiveUpdate, AnOlderReleaseIsRefusedUnderAnyNumber) {
    const desktop::Hwnd assistant = addAssistant();
    const struct {
        const char* what;
        std::string ver;       // announced by the list
        std::string signedFor; // the version the maker signed
        std::string installed; // recorded by an earlier update; empty: none
        const char* line;      // the last log line
        bool fetched;
    } cases[] = {
        {"an older release announced as newer", "1.0.2", "1.0.0", "",
         "> 文件没有通过签名验证，已删除，拒绝安装（签名与文件、文件名或版本不符）", true},
        {"the older release under its own number", "1.0.0", "1.0.0", "",
         "> 版本 1.0.0 不比已安装的版本 1.0.0 新，拒绝升级", false},
        {"the release installed last time", "1.0.2", "1.0.2", "1.0.2",
         "> 版本 1.0.2 不比已安装的版本 1.0.2 新，拒绝升级", false},
        {"a release older than the one installed last time", "1.0.1", "1.0.1", "1.0.3",
         "> 版本 1.0.1 不比已安装的版本 1.0.3 新，拒绝升级", false},
        {"a list without a version", "", "1.0.1", "", "> 升级列表没有给出版本，拒绝升级", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_server.clearRequests();
        writeFile(m_program + "/qzn.ini",
                  "[server]\r\nupdateKey=" + m_key.publicKey + "\r\n" +
                      (c.installed.empty() ? "" : "[update]\r\ninstalled=" + c.installed + "\r\n"));
        writeList(m_server.url(kEncodedExe), signNew("Qzn智能客服.exe", c.signedFor), "改进", c.ver);
        serveNew(kEncodedExe);

        ASSERT_TRUE(run());

        EXPECT_EQ(log().back(), c.line);
        EXPECT_EQ(m_server.requests().size(), c.fetched ? 1u : 0u);
        expectNothingInstalled(assistant);
        EXPECT_EQ(m_closed, 0);
        EXPECT_TRUE(m_form->canClose()) << "the user may close the window";
    }

    // An install records its version; the same release offered again is refused.
    writeFile(m_program + "/qzn.ini", "[server]\r\nupdateKey=" + m_key.publicKey + "\r\n");
    writeList(m_server.url(kEncodedExe), signNew("Qzn智能客服.exe", "1.0.1"));
    desktop::destroyWindow(assistant);
    ASSERT_TRUE(run());
    EXPECT_EQ(readFile(m_program + "/" + kAssistantName), m_newBytes);
    EXPECT_EQ(setting("update", "installed"), "1.0.1");
    writeFile(m_program + "/" + kAssistantName, "old program");
    m_spawns.spawned.clear();
    m_server.clearRequests();
    writeList(m_server.url(kEncodedExe), signNew("Qzn智能客服.exe", "1.0.1"));
    ASSERT_TRUE(run());
    EXPECT_EQ(log().back(), "> 版本 1.0.1 不比已安装的版本 1.0.1 新，拒绝升级");
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_EQ(readFile(m_program + "/" + kAssistantName), "old program");
}

// Releases signed by the maker under their own numbers, after the one installed last: the gate
// orders them part by part, so an old 1.0.10 neither comes after 2.0.0 nor, once in, keeps 2.0.1 out.
TEST_F(LiveUpdate, TheInstalledVersionGateOrdersReleasesPartByPart) {
    const struct {
        const char* installed;
        const char* offered;
        bool installs;
    } cases[] = {
        {"2.0.0", "1.0.10", false},
        {"2.0.0", "1.10.0", false},
        {"2.0.9", "2.0.10", true},
        {"1.0.10", "2.0.1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.offered) + " after " + c.installed);
        m_server.clearRequests();
        m_spawns.spawned.clear();
        writeFile(m_program + "/" + kAssistantName, "old program");
        writeFile(m_program + "/qzn.ini", "[server]\r\nupdateKey=" + m_key.publicKey +
                                              "\r\n[update]\r\ninstalled=" + c.installed + "\r\n");
        writeList(m_server.url(kEncodedExe), signNew("Qzn智能客服.exe", c.offered), "改进", c.offered);
        serveNew(kEncodedExe);

        ASSERT_TRUE(run());

        if (c.installs) {
            EXPECT_EQ(readFile(m_program + "/" + kAssistantName), m_newBytes);
            EXPECT_EQ(setting("update", "installed"), c.offered);
            EXPECT_EQ(m_spawns.spawned.size(), 1u);
        } else {
            EXPECT_EQ(log().back(), std::string("> 版本 ") + c.offered + " 不比已安装的版本 " + c.installed +
                                        " 新，拒绝升级");
            EXPECT_TRUE(m_server.requests().empty());
            EXPECT_EQ(readFile(m_program + "/" + kAssistantName), "old program");
            EXPECT_EQ(setting("update", "installed"), c.installed);
            EXPECT_TRUE(m_spawns.spawned.empty());
        }
    }
}

// A server that sends its headers and a thousand bytes, then nothing: after 30 seconds without
// data the download ends on the download-error road, the window closes by itself and nothing is
// installed. Up to then the window refuses to close, and data that comes again goes on.
TEST_F(LiveUpdate, AStalledServerEndsTheDownloadAfterThirtySecondsWithoutData) {
    for (const bool resumes : {false, true}) {
        SCOPED_TRACE(resumes ? "data comes again after 29 seconds" : "no more data");
        m_closed = 0;
        const desktop::Hwnd assistant = addAssistant();
        const std::string bytes = fixture::generatedBytes(2000);
        writeFile(m_folder.path + "/new.bin", bytes);
        writeList(m_server.url(kEncodedExe), signNew("Qzn智能客服.exe"));
        fixture::Reply reply;
        reply.contentType = "application/octet-stream";
        reply.generatedSize = bytes.size();
        reply.holdAfter = 1000;
        reply.holdMs = resumes ? 300 : 600000; // real time; cut short when the server stops
        m_server.setReply(kEncodedExe, reply);

        m_form = std::make_unique<frmLiveUpdate>();
        m_form->setClosedHandler([this] { ++m_closed; });
        ASSERT_TRUE(m_form->load());
        m_form->show();
        // Once the thousand bytes are in, the clock runs on while nothing comes.
        bool refusedAt29 = false;
        bool waited = false;
        const auto shown = m_form->DL()->Progress;
        m_form->DL()->Progress = [&, shown](float fraction, std::int64_t done, std::int64_t total) {
            shown(fraction, done, total);
            if (done != 1000 || waited)
                return;
            waited = true;
            loop::post([&] {
                m_desk.loop().waitPumping(29000);
                desktop::sendMessage(m_form->hwnd(), desktop::WM_CLOSE, 0, 0);
                refusedAt29 = m_closed == 0 && !m_form->canClose();
                if (!resumes)
                    m_desk.loop().waitPumping(1000);
            });
        };
        m_desk.loop().runFor(60000);

        EXPECT_TRUE(waited);
        EXPECT_TRUE(refusedAt29);
        EXPECT_FALSE(fs::exists(downloaded("Qzn智能客服.exe.part")));
        if (resumes) {
            EXPECT_EQ(readFile(m_program + "/" + kAssistantName), bytes);
            EXPECT_TRUE(logHas("> 已安装 Qzn智能客服.exe"));
        } else {
            EXPECT_EQ(log().back(), "> 错误 - 没有字节返回: 30 秒没有收到数据，下载已停止");
            EXPECT_EQ(m_closed, 1);
            expectNothingInstalled(assistant);
        }
        desktop::destroyWindow(assistant);
    }
}

// A server that trickles its file, on the loop's clock: at a byte a second the stall rule never
// fires, and the average under 1k a second over 30 seconds ends the download as an error (the
// window closes by itself). At 2k a second a transfer longer than that window runs to its end.
TEST_F(LiveUpdate, ATrickleBelowTheSpeedFloorEndsAsADownloadError) {
    const desktop::Hwnd assistant = addAssistant();
    const struct {
        const char* what;
        std::size_t size;
        std::uint64_t piece;
        int bytesPerSecond; // on the loop's clock
        bool installs;
    } cases[] = {
        {"a byte a second", 2000, 1, 1, false},
        {"2k a second for 40 seconds", 80 * 1024, 256, 2048, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_closed = 0;
        writeFile(m_program + "/qzn.ini", "[server]\r\nupdateKey=" + m_key.publicKey + "\r\n");
        const std::string bytes = fixture::generatedBytes(c.size);
        writeFile(m_folder.path + "/new.bin", bytes);
        writeList(m_server.url(kEncodedExe), signNew("Qzn智能客服.exe"));
        fixture::Reply reply;
        reply.contentType = "application/octet-stream";
        reply.generatedSize = bytes.size();
        reply.tricklePiece = c.piece;
        reply.trickleMs = 1;
        m_server.setReply(kEncodedExe, reply);

        std::int64_t seen = 0;
        ASSERT_TRUE(run([&](frmLiveUpdate& form) {
            const auto shown = form.DL()->Progress;
            form.DL()->Progress = [&, shown](float fraction, std::int64_t done, std::int64_t total) {
                shown(fraction, done, total);
                // The bytes came over this much of the clock's time.
                m_desk.loop().waitPumping(static_cast<int>((done - seen) * 1000 / c.bytesPerSecond));
                seen = done;
            };
        }));

        EXPECT_FALSE(fs::exists(downloaded("Qzn智能客服.exe.part")));
        EXPECT_EQ(m_closed, 1);
        if (c.installs) {
            EXPECT_EQ(seen, static_cast<std::int64_t>(c.size));
            EXPECT_TRUE(readFile(m_program + "/" + kAssistantName) == bytes);
            writeFile(m_program + "/" + kAssistantName, "old program");
            m_spawns.spawned.clear();
        } else {
            EXPECT_EQ(log().back(), "> 错误 - 没有字节返回: 30 秒内平均每秒收到不到1k，下载已停止");
            expectNothingInstalled(assistant);
        }
    }
}

// Ten redirect hops before the file, 9 seconds each on the loop's clock with a few header lines:
// no hop runs 30 seconds, yet the speed floor holds over the whole transfer. The download ends
// about 30 seconds in, the window closes by itself and nothing is installed.
TEST_F(LiveUpdate, RedirectHopsDoNotStartTheSpeedFloorAfresh) {
    const desktop::Hwnd assistant = addAssistant();
    for (int i = 0; i < 10; ++i) {
        fixture::Reply moved;
        moved.status = 302;
        moved.location = i < 9 ? "/r" + std::to_string(i + 1) + "/qznLock.exe" : "/files/qznLock.exe";
        moved.headers = {{"X-Pad", std::string(60, 'x')}};
        m_server.setReply("/r" + std::to_string(i) + "/qznLock.exe", moved);
    }
    serveNew("/files/qznLock.exe");
    writeList(m_server.url("/r0/qznLock.exe"), signNew("qznLock.exe"));
    int connects = 0;
    const std::int64_t start = m_desk.loop().nowMs();
    std::int64_t closedAt = -1;
    ASSERT_TRUE(run([&](frmLiveUpdate& form) {
        form.setClosedHandler([&] {
            ++m_closed;
            closedAt = m_desk.loop().nowMs();
        });
        const auto shown = form.DL()->Connecting;
        form.DL()->Connecting = [&, shown](const std::string& host) {
            shown(host);
            ++connects;
            m_desk.loop().waitPumping(9000);
        };
    }));
    EXPECT_EQ(log().back(), "> 错误 - 没有字节返回: 30 秒内平均每秒收到不到1k，下载已停止");
    EXPECT_EQ(connects, 4);
    EXPECT_EQ(closedAt - start, 36000);
    EXPECT_EQ(m_closed, 1);
    EXPECT_FALSE(fs::exists(m_program + "/qznLock"));
    expectNothingInstalled(assistant);
}

// The download leaves the larger of 64 MB and 5% of the disk free, for the knowledge database
// beside the programs: by the size announced, and by the free space read again as the file grows.
TEST_F(LiveUpdate, TheDownloadKeepsAMarginOfTheDiskFree) {
    const desktop::Hwnd assistant = addAssistant();
    constexpr std::int64_t MB = 1 << 20;
    const struct {
        const char* what;
        std::int64_t capacity;
        std::function<std::int64_t(std::int64_t done)> available;
        bool chunked;
        const char* line; // the start of the last log line; empty: installed
    } cases[] = {
        {"fits the free space, not the margin", 100 * MB, [](std::int64_t) { return 67 * MB; }, false,
         "> 错误 - 文件保存错误: 文件大小为4M，超过磁盘可用空间3M（另须保留64M），已停止下载"},
        {"5% of a large disk", 2048 * MB, [](std::int64_t) { return 105 * MB; }, false,
         "> 错误 - 文件保存错误: 文件大小为4M，超过磁盘可用空间2.6M（另须保留102.4M），已停止下载"},
        {"another writer takes the space meanwhile", 100 * MB,
         [](std::int64_t done) { return 72 * MB - 4 * done; }, true,
         "> 错误 - 文件保存错误: 磁盘可用空间只剩"},
        {"the file's own growth above the margin", 100 * MB, [](std::int64_t done) { return 80 * MB - done; },
         false, ""},
    };
    const std::string bytes = fixture::generatedBytes(4 * MB);
    writeFile(m_folder.path + "/new.bin", bytes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_closed = 0;
        writeFile(m_program + "/qzn.ini", "[server]\r\nupdateKey=" + m_key.publicKey + "\r\n");
        writeList(m_server.url(kEncodedExe), signNew("Qzn智能客服.exe"));
        fixture::Reply reply;
        reply.contentType = "application/octet-stream";
        reply.generatedSize = bytes.size();
        reply.chunked = c.chunked;
        m_server.setReply(kEncodedExe, reply);

        std::int64_t received = 0;
        ASSERT_TRUE(run([&](frmLiveUpdate& form) {
            form.DL()->setDiskSpaceReader([&](const std::string& folder) {
                EXPECT_EQ(folder, m_program + "/down");
                return DiskSpace{c.available(received), c.capacity};
            });
            const auto shown = form.DL()->Progress;
            form.DL()->Progress = [&, shown](float fraction, std::int64_t done, std::int64_t total) {
                shown(fraction, done, total);
                received = done;
            };
        }));

        EXPECT_FALSE(fs::exists(downloaded("Qzn智能客服.exe.part")));
        EXPECT_EQ(m_closed, 1);
        if (*c.line) {
            EXPECT_EQ(log().back().rfind(c.line, 0), 0u) << log().back();
            expectNothingInstalled(assistant);
        } else {
            EXPECT_TRUE(readFile(m_program + "/" + kAssistantName) == bytes);
            writeFile(m_program + "/" + kAssistantName, "old program");
            m_spawns.spawned.clear();
        }
    }
    // The margin by the disk's size; unknown, 64 MB.
    EXPECT_EQ(keptFreeBytes(-1), 64 * MB);
    EXPECT_EQ(keptFreeBytes(1280 * MB), 64 * MB);
    EXPECT_EQ(keptFreeBytes(4000 * MB), 200 * MB);
}

// A size above the limit (512 MB, 0.5G in the log, unless "qzn.ini" says otherwise) or the free disk space
// (less the margin kept free) ends the download, announced or as it grows, and the partial file goes.
TEST_F(LiveUpdate, AFileTooLargeForTheLimitOrTheDiskIsRefusedAndNothingIsLeft) {
    const desktop::Hwnd assistant = addAssistant();
    const fs::space_info disk = fs::space(m_program);
    const auto space = static_cast<std::int64_t>(disk.available);
    ASSERT_GT(space, 0);
    const std::int64_t room = space - keptFreeBytes(static_cast<std::int64_t>(disk.capacity));
    const std::int64_t terabyte = 1LL << 40;
    const struct {
        const char* what;
        const char* maxMB; // empty: not set
        std::uint64_t size;
        bool chunked;
        std::string line; // the start of the last log line
    } cases[] = {
        {"50 GB announced", "", 50ULL << 30, false,
         room >= 512LL << 20 ? "> 错误 - 不可下载文件: 文件大小为50G，超过上限0.5G，已停止下载"
                             : "> 错误 - 文件保存错误: 文件大小为50G，超过磁盘可用空间"},
        {"growing beyond the limit set", "1", 3 << 20, true,
         "> 错误 - 不可下载文件: 文件超过上限1M，已停止下载"},
        {"a limit that is no number", "many", 600 << 20, false,
         "> 错误 - 不可下载文件: 文件大小为0.6G，超过上限0.5G"},
        {"more than the free disk space", "1048576", static_cast<std::uint64_t>(space) + (1ULL << 30), false,
         "> 错误 - 文件保存错误: 文件大小为" + formatSize(space + (1LL << 30)) + "，超过磁盘可用空间"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.line.find("磁盘") != std::string::npos && space >= terabyte)
            continue; // a disk this large: the limit comes first
        m_closed = 0;
        writeFile(m_program + "/qzn.ini",
                  "[server]\r\nupdateKey=" + m_key.publicKey + "\r\n" +
                      (*c.maxMB ? std::string("[update]\r\nmaxMB=") + c.maxMB + "\r\n" : ""));
        writeList(m_server.url(kEncodedExe), signNew("Qzn智能客服.exe"));
        fixture::Reply reply;
        reply.contentType = "application/octet-stream";
        reply.generatedSize = c.size;
        reply.chunked = c.chunked;
        m_server.setReply(kEncodedExe, reply);

        ASSERT_TRUE(run());

        EXPECT_EQ(log().back().rfind(c.line, 0), 0u) << log().back();
        EXPECT_NE(log().back().find("已停止下载"), std::string::npos) << log().back();
        EXPECT_EQ(m_closed, 1);
        expectNothingInstalled(assistant);
    }
}

// From another disk the install copies the download, and only while the disk keeps its margin
// (the larger of 64 MB and 5% of the disk) free after the copy; refused, nothing changes. The
// releases of 100 and 70 MB stand as files of that size with no data.
TEST_F(LiveUpdate, ACopyFromAnotherDiskKeepsTheMarginFree) {
    constexpr std::int64_t MB = 1 << 20;
    const struct {
        const char* what;
        std::int64_t size; // of the release; 0: the 19 bytes of new.bin
        std::int64_t available;
        std::int64_t capacity;
        const char* error; // empty: installed
    } cases[] = {
        {"100 MB with 88.8 MB free of 200 MB", 100 * MB, 88 * MB + 800 * 1024, 200 * MB,
         "磁盘可用空间只剩88.8M，复制100M后将少于须保留的64M"},
        {"70 MB with 119.5 MB free of 200 MB", 70 * MB, 119 * MB + 512 * 1024, 200 * MB,
         "磁盘可用空间只剩119.5M，复制70M后将少于须保留的64M"},
        {"a byte short of the margin", 0, 64 * MB + 18, 200 * MB,
         "磁盘可用空间只剩64M，复制19b后将少于须保留的64M"},
        {"5% of a large disk", 0, 102 * MB, 2048 * MB, "磁盘可用空间只剩102M，复制19b后将少于须保留的102.4M"},
        {"the margin left whole", 0, 64 * MB + 19, 200 * MB, ""},
        {"free space unknown", 0, -1, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(m_program + "/" + kAssistantName, "old program");
        std::string from = m_folder.path + "/new.bin";
        if (c.size > 0) {
            from = m_folder.path + "/large.bin";
            writeFile(from, "");
            fs::resize_file(from, static_cast<std::uintmax_t>(c.size));
        }
        InstallOptions options;
        options.copy = true;
        options.diskSpace = [&](const std::string& folder) {
            EXPECT_EQ(folder, m_program);
            return DiskSpace{c.available, c.capacity};
        };
        const InstallResult r = installFile(from, m_program, "Qzn智能客服.exe", options);
        EXPECT_EQ(r.ok, !*c.error);
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(readFile(m_program + "/" + kAssistantName) == (*c.error ? "old program" : m_newBytes));
        EXPECT_TRUE(fs::exists(from)) << "a copy leaves the download to the finish";
        for (const auto& entry : fs::directory_iterator(m_program))
            EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();
    }
}

// Links in the program folder lead the install nowhere: one at the copy's temporary name stays
// as it is and the copy is refused (a move never uses that name); one at the target is replaced,
// not written through; a download that is a link is refused.
TEST_F(LiveUpdate, TheInstallNeverWritesThroughALink) {
    const std::string database = m_program + "/answer.dll";
    writeFile(database, "the seller's knowledge");
    const std::string temp = m_program + "/qzn.new-" + std::to_string(::getpid());
    fs::create_symlink(database, temp);
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "copied" : "moved");
        writeFile(m_folder.path + "/new.bin", m_newBytes);
        const InstallResult r =
            installFile(m_folder.path + "/new.bin", m_program, "qzn.exe", {.diskSpace = {}, .copy = copy});
        EXPECT_EQ(r.ok, !copy) << r.error;
        EXPECT_TRUE(fs::is_symlink(temp));
        EXPECT_EQ(readFile(database), "the seller's knowledge");
        if (copy)
            EXPECT_FALSE(fs::exists(fs::symlink_status(m_program + "/qzn")));
        else
            EXPECT_EQ(readFile(m_program + "/qzn"), m_newBytes);
    }
    fs::remove(temp);

    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "copied over a link" : "moved over a link");
        fs::create_symlink(database, m_program + "/qznLock");
        writeFile(m_folder.path + "/new.bin", m_newBytes);
        const InstallResult r = installFile(m_folder.path + "/new.bin", m_program, "qznLock.exe",
                                            {.diskSpace = {}, .copy = copy});
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_FALSE(fs::is_symlink(m_program + "/qznLock"));
        EXPECT_EQ(readFile(m_program + "/qznLock"), m_newBytes);
        EXPECT_EQ(readFile(database), "the seller's knowledge");
        fs::remove(m_program + "/qznLock");
    }

    fs::create_symlink(database, m_folder.path + "/linked.bin");
    EXPECT_FALSE(installFile(m_folder.path + "/linked.bin", m_program, "qznLock.exe").ok);
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_program + "/qznLock")));
    EXPECT_TRUE(fs::is_symlink(m_folder.path + "/linked.bin"));
    EXPECT_EQ(readFile(database), "the seller's knowledge");
}

// A download folder that is a link, here to the program folder itself, is refused before anything
// is fetched: the file cannot land on a program's own name, and nothing there is removed.
TEST_F(LiveUpdate, ADownloadFolderThatIsALinkIsRefused) {
    const desktop::Hwnd assistant = addAssistant();
    writeFile(m_program + "/libLumo.so", "the installed library");
    writeFile(m_program + "/notes.part", "not the updater's");
    fs::create_directory_symlink(m_program, m_program + "/down");
    writeList(m_server.url("/files/libLumo.so"), "c2lnbg==");
    serveNew("/files/libLumo.so");

    ASSERT_TRUE(run());

    EXPECT_EQ(log().back(), "> 错误 - 文件保存错误: 文件夹 " + m_program + "/down 是链接，不是真正的文件夹");
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_EQ(m_closed, 1);
    EXPECT_EQ(readFile(m_program + "/libLumo.so"), "the installed library");
    EXPECT_EQ(readFile(m_program + "/notes.part"), "not the updater's");
    EXPECT_TRUE(fs::is_symlink(m_program + "/down"));
    EXPECT_EQ(readFile(m_program + "/" + kAssistantName), "old program");
    EXPECT_TRUE(m_spawns.spawned.empty());
    EXPECT_TRUE(desktop::isWindow(assistant));
}

// An updater at work on the program folder from another desktop (no window here to find) holds
// the folder's lock: a start meanwhile ends at once, touching nothing, the other's partial
// download above all. Once the other has gone, the next start works. A link at the lock's name
// is no lock: the updater says so and does nothing more.
TEST_F(LiveUpdate, AnUpdaterOnAnotherDesktopHoldsTheProgramFolder) {
    fs::create_directories(m_program + "/down");
    writeFile(downloaded("Qzn智能客服.exe.part"), "the other's download");
    writeList(m_server.url(kEncodedExe), signNew("Qzn智能客服.exe"));
    serveNew(kEncodedExe);
    const std::string lockFile = m_program + "/qznLiveUpdate.lock";
    {
        const paths::FileLock other(lockFile);
        ASSERT_EQ(other.state(), paths::FileLock::State::Held);
        EXPECT_FALSE(run());
        EXPECT_EQ(m_closed, 1);
        EXPECT_TRUE(log().empty());
        EXPECT_TRUE(m_server.requests().empty());
        EXPECT_EQ(readFile(downloaded("Qzn智能客服.exe.part")), "the other's download");
        EXPECT_TRUE(fs::exists(m_program + "/liveUpdate.ini"));
        EXPECT_TRUE(m_desk.boxes().empty());
    }
    m_closed = 0;
    ASSERT_TRUE(run());
    EXPECT_EQ(readFile(m_program + "/" + kAssistantName), m_newBytes);
    EXPECT_FALSE(fs::exists(downloaded("Qzn智能客服.exe.part")));
    EXPECT_EQ(m_closed, 1);

    m_server.clearRequests();
    writeFile(m_program + "/" + kAssistantName, "old program");
    writeFile(m_program + "/qzn.ini", "[server]\r\nupdateKey=" + m_key.publicKey + "\r\n");
    writeList(m_server.url(kEncodedExe), signNew("Qzn智能客服.exe"));
    writeFile(m_program + "/answer.dll", "the seller's knowledge");
    fs::remove(lockFile);
    fs::create_symlink(m_program + "/answer.dll", lockFile);
    m_closed = 0;
    ASSERT_TRUE(run());
    EXPECT_EQ(log().back(), "> 无法打开程序文件夹的锁文件 " + lockFile + "，升级操作无法继续");
    EXPECT_TRUE(m_form->canClose());
    EXPECT_EQ(m_closed, 0);
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_EQ(readFile(m_program + "/answer.dll"), "the seller's knowledge");
    EXPECT_EQ(readFile(m_program + "/" + kAssistantName), "old program");
}

TEST_F(LiveUpdate, APartialFileLeftByAKilledUpdaterIsRemovedAtTheNextStart) {
    fs::create_directories(m_program + "/down");
    writeFile(downloaded("Qzn智能客服.exe.part"), std::string(100000, 'x'));
    writeFile(downloaded("older.exe.part"), "x");
    writeFile(downloaded("notes.txt"), "kept");
    // Even a start that finds no list to work on.
    EXPECT_FALSE(run());
    EXPECT_FALSE(fs::exists(downloaded("Qzn智能客服.exe.part")));
    EXPECT_FALSE(fs::exists(downloaded("older.exe.part")));
    EXPECT_EQ(readFile(downloaded("notes.txt")), "kept");
}

// A second updater started while the first downloads finds the first's window and ends at once:
// the first's partial file stays and the first installs its download.
TEST_F(LiveUpdate, ASecondUpdaterFindsTheFirstAndEndsTouchingNothing) {
    const std::string bytes = fixture::generatedBytes(2000);
    writeFile(m_folder.path + "/new.bin", bytes);
    writeList(m_server.url(kEncodedExe), signNew("Qzn智能客服.exe"));
    fixture::Reply reply;
    reply.contentType = "application/octet-stream";
    reply.generatedSize = bytes.size();
    reply.holdAfter = 1000;
    reply.holdMs = 300;
    m_server.setReply(kEncodedExe, reply);

    m_form = std::make_unique<frmLiveUpdate>();
    m_form->setClosedHandler([this] { ++m_closed; });
    ASSERT_TRUE(m_form->load());
    m_form->show();
    std::unique_ptr<frmLiveUpdate> second;
    bool secondLoaded = true;
    int secondClosed = 0;
    bool partKept = false;
    const auto shown = m_form->DL()->Progress;
    m_form->DL()->Progress = [&, shown](float fraction, std::int64_t done, std::int64_t total) {
        shown(fraction, done, total);
        if (done != 1000 || second)
            return;
        second = std::make_unique<frmLiveUpdate>();
        second->setClosedHandler([&] { ++secondClosed; });
        secondLoaded = second->load();
        partKept = fs::exists(downloaded("Qzn智能客服.exe.part"));
    };
    m_desk.loop().runFor(60000);

    ASSERT_TRUE(second);
    EXPECT_FALSE(secondLoaded);
    EXPECT_EQ(secondClosed, 1);
    EXPECT_TRUE(second->logLines().empty());
    EXPECT_TRUE(partKept);
    EXPECT_TRUE(m_desk.boxes().empty());
    EXPECT_EQ(m_server.requests().size(), 1u);
    EXPECT_TRUE(readFile(m_program + "/" + kAssistantName) == bytes);
    EXPECT_EQ(log().back(), "> 已重新启动青禾宝智能客服助手");
    EXPECT_EQ(m_closed, 1);
}

TEST_F(LiveUpdate, ANameThatWouldLeaveTheDownloadFolderIsRefusedBeforeAnythingIsFetched) {
    for (const char* target : {"/files/..%2F..%2Fevil", "/files/..%5C..%5Cevil", "/files/..", "/files/"}) {
        SCOPED_TRACE(target);
        m_server.clearRequests();
        writeList(m_server.url(target), "c2lnbg==");
        ASSERT_TRUE(run());
        ASSERT_FALSE(log().empty());
        EXPECT_EQ(log().back().rfind("> 错误 - 文件保存错误: ", 0), 0u) << log().back();
        EXPECT_TRUE(m_server.requests().empty());
        EXPECT_EQ(m_closed, 1);
        m_closed = 0;
    }
    EXPECT_FALSE(fs::exists(m_folder.path + "/evil"));
    EXPECT_FALSE(fs::exists(m_program + "/evil"));
    EXPECT_EQ(readFile(m_program + "/" + kAssistantName), "old program");
    EXPECT_TRUE(m_spawns.spawned.empty());
    // The installer refuses such a name too.
    EXPECT_FALSE(installFile(m_folder.path + "/new.bin", m_program, "../evil").ok);
}

// Signed or not, the seller's knowledge database and the settings file are never a release's
// target, nor is anything else that is no program of the suite: refused before the download.
TEST_F(LiveUpdate, OnlyAProgramOfTheSuiteIsAReleasesTarget) {
    const desktop::Hwnd assistant = addAssistant();
    writeFile(m_program + "/answer.dll", "the seller's knowledge");
    const std::string settings = readFile(m_program + "/qzn.ini");
    const struct {
        const char* name;
        const char* refusal;
    } cases[] = {
        {"answer.dll", "是卖家的知识库"},
        {"Answer.DLL", "是卖家的知识库"},
        {"answer.dll.exe", "是卖家的知识库"},
        {"answer.dll-journal", "是卖家的知识库"},
        {"qzn.ini", "是设置文件"},
        {"QZN.INI", "是设置文件"},
        {"show.htm", "不是本套软件的程序"},
        {"tool.exe", "不是本套软件的程序"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.clearRequests();
        const std::string path = std::string("/files/") + c.name;
        writeList(m_server.url(path), signNew(c.name));
        serveNew(path);

        ASSERT_TRUE(run());

        EXPECT_EQ(log().back(), std::string("> 升级文件 ") + c.name + " " + c.refusal + "，拒绝升级");
        EXPECT_TRUE(m_server.requests().empty());
        expectNothingInstalled(assistant);
        EXPECT_EQ(readFile(m_program + "/answer.dll"), "the seller's knowledge");
        EXPECT_EQ(readFile(m_program + "/qzn.ini"), settings);
        EXPECT_TRUE(m_form->canClose());
    }

    // The install itself refuses them too, and takes each program of the suite.
    for (const char* name : {"answer.dll", "ANSWER.DLL.exe", "qzn.ini", "show.htm"})
        EXPECT_FALSE(installFile(m_folder.path + "/new.bin", m_program, name).ok) << name;
    EXPECT_EQ(readFile(m_program + "/answer.dll"), "the seller's knowledge");
    for (const char* name :
         {"Qzn智能客服.exe", "qzn.exe", "qznLiveUpdate", "qznLock.EXE", "暮钟.exe", "libLumo.so"}) {
        writeFile(m_folder.path + "/new.bin", m_newBytes); // each install moves it
        const InstallResult r = installFile(m_folder.path + "/new.bin", m_program, name);
        EXPECT_TRUE(r.ok) << name << " " << r.error;
        EXPECT_EQ(readFile(r.target), m_newBytes) << name;
    }
}

TEST_F(LiveUpdate, ARedirectIsFollowedAndLoggedAndTheFileKeepsTheListsName) {
    writeList(m_server.url("/old/qznLock.exe"), signNew("qznLock.exe"));
    fixture::Reply moved;
    moved.status = 302;
    moved.location = m_server.url("/files/v2.exe");
    m_server.setReply("/old/qznLock.exe", moved);
    serveNew("/files/v2.exe");
    ASSERT_TRUE(run());
    EXPECT_TRUE(logHas("> 重定向到" + m_server.url("/files/v2.exe")));
    EXPECT_EQ(readFile(m_program + "/qznLock"), m_newBytes);
    EXPECT_EQ(m_closed, 1);
}

TEST_F(LiveUpdate, A404IsLoggedAndTheWindowClosesAtOnce) {
    writeList(m_server.url("/files/qznLock.exe"), "");
    ASSERT_TRUE(run());
    EXPECT_EQ(log().back(), "> 错误 - 不可下载文件: 服务器返回状态码 404");
    EXPECT_EQ(m_closed, 1);
    EXPECT_FALSE(fs::exists(downloaded("qznLock.exe")));
    EXPECT_TRUE(m_spawns.spawned.empty());
}

TEST_F(LiveUpdate, ACancelledDownloadLeavesNothingAndTheUserMayClose) {
    writeList(m_server.url(kEncodedExe), signNew("Qzn智能客服.exe"));
    fixture::Reply slow;
    slow.body = m_newBytes;
    slow.delayMs = 20000;
    m_server.setReply(kEncodedExe, slow);
    m_form = std::make_unique<frmLiveUpdate>();
    m_form->setClosedHandler([this] { ++m_closed; });
    ASSERT_TRUE(m_form->load());
    m_form->show();
    // While it downloads the window refuses to close.
    desktop::sendMessage(m_form->hwnd(), desktop::WM_CLOSE, 0, 0);
    EXPECT_TRUE(m_form->cmdCancel()->isEnabled());
    loop::post([this] {
        desktop::sendMessage(m_form->hwnd(), desktop::WM_CLOSE, 0, 0);
        EXPECT_EQ(m_closed, 0);
        desktop::sendMessage(m_form->formWindow().controlHwnd("cmdCancel"), desktop::BM_CLICK, 0, 0);
    });
    m_desk.loop().runFor(1000);
    EXPECT_EQ(log().back(), "> 取消下载");
    EXPECT_FALSE(m_form->cmdCancel()->isEnabled());
    EXPECT_FALSE(fs::exists(downloaded("Qzn智能客服.exe")));
    EXPECT_EQ(readFile(m_program + "/" + kAssistantName), "old program");
    desktop::sendMessage(m_form->hwnd(), desktop::WM_CLOSE, 0, 0);
    m_desk.loop().doEvents();
    EXPECT_EQ(m_closed, 1);
}

TEST_F(LiveUpdate, AFailedInstallStillStartsTheAssistantAndKeepsTheDownload) {
    // A folder stands where the file is to go.
    fs::create_directories(m_program + "/qzn");
    const std::string url = m_server.url("/files/qzn.exe");
    writeList(url, signNew("qzn.exe"));
    serveNew("/files/qzn.exe");
    ASSERT_TRUE(run());
    EXPECT_EQ(log()[log().size() - 2].rfind("> 安装失败：", 0), 0u) << log()[log().size() - 2];
    EXPECT_EQ(log().back(), "> 已重新启动青禾宝智能客服助手");
    EXPECT_EQ(m_spawns.spawned.size(), 1u);
    EXPECT_TRUE(fs::exists(downloaded("qzn.exe")));
    EXPECT_TRUE(fs::exists(m_program + "/liveUpdate.ini"));
    EXPECT_EQ(m_closed, 0);
    EXPECT_TRUE(m_form->canClose());
}

TEST_F(LiveUpdate, WithoutAListOrAnAddressTheUpdaterEndsWithItsErrorBox) {
    for (bool listThere : {false, true}) {
        SCOPED_TRACE(listThere);
        if (listThere)
            writeList("", "");
        m_desk.messageBoxes().clear();
        EXPECT_FALSE(run());
        ASSERT_EQ(m_desk.boxes().size(), 1u);
        EXPECT_EQ(m_desk.boxes()[0].text, "出现错误,非正常操作。升级操作无法继续");
        EXPECT_EQ(m_desk.boxes()[0].title, "抱歉");
        EXPECT_EQ(m_desk.boxes()[0].icon(), desktop::MB_ICONHAND);
        EXPECT_EQ(m_closed, 1);
        m_closed = 0;
    }
    EXPECT_TRUE(m_server.requests().empty());
}

// The box shows a few lines; the newest one always stays in view.
TEST_F(LiveUpdate, TheLogKeepsItsLastLineInView) {
    m_form = std::make_unique<frmLiveUpdate>();
    m_form->show();
    QListWidget* list = m_form->lstOut();
    auto lastShows = [&list] {
        const QRect last = list->visualItemRect(list->item(list->count() - 1));
        return !last.isEmpty() && list->viewport()->rect().contains(last);
    };
    for (int i = 0; i < 40; ++i) {
        m_form->addLog("line " + std::to_string(i));
        EXPECT_TRUE(lastShows()) << i;
    }
    EXPECT_GT(m_form->logTopIndex(), 0);
    EXPECT_EQ(m_form->logLines().back(), "> line 39");
    // A line longer than the box is wide wraps and shows whole.
    const int oneLine = list->visualItemRect(list->item(list->count() - 1)).height();
    m_form->addLog(
        "文件没有通过签名验证，已删除，拒绝安装（签名与文件、文件名或版本不符）再加上一些很长的说明文字");
    EXPECT_TRUE(lastShows());
    EXPECT_GT(list->visualItemRect(list->item(list->count() - 1)).height(), oneLine);

    // Lines added before the window shows, as the load adds them.
    m_form = std::make_unique<frmLiveUpdate>();
    for (int i = 0; i < 12; ++i)
        m_form->lstOut()->addItem(QString::number(i));
    m_form->addLog("请求下载");
    m_form->show();
    list = m_form->lstOut();
    EXPECT_TRUE(lastShows());
}

TEST_F(LiveUpdate, ProgressAndAnUnknownErrorCodeAsTheControlReportsThem) {
    m_form = std::make_unique<frmLiveUpdate>();
    m_form->setClosedHandler([this] { ++m_closed; });
    m_form->DL()->Progress(0.25f, 524288, 2097152);
    EXPECT_EQ(m_form->lblProg()->text().toStdString(), "25% of 2M");
    m_form->DL()->DownloadError(7, "broken");
    EXPECT_EQ(m_form->logLines().back(), "> 错误 - : broken");
    EXPECT_EQ(m_closed, 1);
}

TEST_F(LiveUpdate, TheWindowAsDesigned) {
    m_form = std::make_unique<frmLiveUpdate>();
    m_form->show();
    const desktop::Hwnd h = m_form->hwnd();
    EXPECT_EQ(desktop::findWindow(std::string("ThunderRT6FormDC"), std::string("青禾宝在线升级程序")), h);
    for (const char* name :
         {"Label2", "txtSourth", "lblProg", "Label1", "DL", "lstOut", "cmdBegin", "cmdCancel"})
        EXPECT_NE(m_form->formWindow().controlHwnd(name), 0u) << name;
    EXPECT_EQ(m_form->Label2()->text().toStdString(), "目标文件：");
    EXPECT_EQ(m_form->Label1()->text().toStdString(), "下载进度：");
    EXPECT_EQ(m_form->cmdBegin()->text().toStdString(), "开 始");
    EXPECT_FALSE(m_form->cmdCancel()->isEnabled());
    // The buttons lie outside the client area.
    EXPECT_GE(m_form->cmdBegin()->x(), m_form->width());
}

} // namespace
