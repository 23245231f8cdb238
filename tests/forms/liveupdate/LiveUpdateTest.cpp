// The live updater against a local web server on the virtual clock: a signed file installed with
// the assistant closed and started again; unsigned, tampered, wrongly named and traversal files
// refused; a redirect, a 404, a cancel; the log's lines and scrolling; the size texts.

#include "kefujiqiren/liveupdate/Install.h"
#include "kefujiqiren/liveupdate/LiveUpdateText.h"
#include "kefujiqiren/liveupdate/bkDLControl.h"
#include "kefujiqiren/liveupdate/frmLiveUpdate.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/process/Process.h"
#include "platform/signature/Signature.h"
#include "platform/skin/SkinEngine.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxes.h"
#include "tests/fixtures/HttpFixtureServer.h"
#include "tests/support/TempFolder.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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
                   const std::string& content = "改进一|改进二|改进三") {
        std::string list = "[download]\r\nver=1.0.1\r\nurl=" + url + "\r\ncontent=" + content + "\r\n";
        if (!sign.empty())
            list += "sign=" + sign + "\r\n";
        writeFile(m_program + "/liveUpdate.ini", text::toGbk(list));
    }
    std::string signNew(const std::string& name) {
        auto s = signature::signFile(m_folder.path + "/new.bin", name, m_key.secretKey);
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
    // Loads the window and runs the download with what follows it.
    bool run() {
        m_form = std::make_unique<frmLiveUpdate>();
        m_form->setClosedHandler([this] { ++m_closed; });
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

    ASSERT_TRUE(run());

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
    EXPECT_EQ(readFile(m_program + "/" + kAssistantName), m_newBytes);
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
        {"unsigned", "", "", "", "no signature"},
        {"tampered", "*", "new program, changed", "", "does not match"},
        {"signed for another name", "qzn.exe", "", "", "does not match"},
        {"no key set", "*", "", "none", "no public key"},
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

TEST_F(LiveUpdate, ARedirectIsFollowedAndLoggedAndTheFileKeepsTheListsName) {
    writeList(m_server.url("/old/tool.exe"), signNew("tool.exe"));
    fixture::Reply moved;
    moved.status = 302;
    moved.location = m_server.url("/files/v2.exe");
    m_server.setReply("/old/tool.exe", moved);
    serveNew("/files/v2.exe");
    ASSERT_TRUE(run());
    EXPECT_TRUE(logHas("> 重定向到" + m_server.url("/files/v2.exe")));
    EXPECT_EQ(readFile(m_program + "/tool"), m_newBytes);
    EXPECT_EQ(m_closed, 1);
}

TEST_F(LiveUpdate, A404IsLoggedAndTheWindowClosesAtOnce) {
    writeList(m_server.url("/files/gone.exe"), "");
    ASSERT_TRUE(run());
    EXPECT_EQ(log().back(), "> 错误 - 不可下载文件: HTTP status 404");
    EXPECT_EQ(m_closed, 1);
    EXPECT_FALSE(fs::exists(downloaded("gone.exe")));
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
    fs::create_directories(m_program + "/data.bin");
    const std::string url = m_server.url("/files/data.bin");
    writeList(url, signNew("data.bin"));
    serveNew("/files/data.bin");
    ASSERT_TRUE(run());
    EXPECT_EQ(log()[log().size() - 2].rfind("> 安装失败：", 0), 0u) << log()[log().size() - 2];
    EXPECT_EQ(log().back(), "> 已重新启动青禾宝智能客服助手");
    EXPECT_EQ(m_spawns.spawned.size(), 1u);
    EXPECT_TRUE(fs::exists(downloaded("data.bin")));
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

TEST_F(LiveUpdate, TheLogScrollsOnlyWhenANewLineLiesEighteenBelowTheTop) {
    m_form = std::make_unique<frmLiveUpdate>();
    m_form->show();
    for (int i = 0; i < 18; ++i)
        m_form->addLog("line " + std::to_string(i));
    EXPECT_EQ(m_form->logTopIndex(), 0); // the last line at index 17
    m_form->addLog("line 18");
    EXPECT_EQ(m_form->logTopIndex(), 2);
    EXPECT_EQ(m_form->logLines().back(), "> line 18");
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
