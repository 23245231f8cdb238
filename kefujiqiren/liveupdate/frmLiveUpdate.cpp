#include "kefujiqiren/liveupdate/frmLiveUpdate.h"

#include "kefujiqiren/liveupdate/Install.h"
#include "kefujiqiren/liveupdate/LiveUpdateText.h"
#include "kefujiqiren/liveupdate/bkDLControl.h"
#include "platform/desktop/Api.h"
#include "platform/loop/Loop.h"
#include "platform/paths/FileLock.h"
#include "platform/paths/Files.h"
#include "platform/paths/Paths.h"
#include "platform/process/Process.h"
#include "platform/signature/Signature.h"
#include "platform/skin/SkinEngine.h"
#include "platform/skin/SkinStyle.h"
#include "platform/text/Chars.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/Twips.h"
#include "shared/ModFun.h"
#include "shared/ModServer.h"
#include "shared/ModVersion.h"
#include "shared/Modini.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include <cmath>
#include <filesystem>

namespace qzn::liveupdate {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// A download that receives nothing for this long ends as a download error, and so does one
// slower than the floor averaged over its window: a trickle would hold the window, which refuses
// to close while data flows, for the whole transfer's time limit.
constexpr int kStallMs = 30 * 1000;
constexpr int kMinBytesPerSec = 1024;
constexpr int kMinSpeedWindowMs = 30 * 1000;
// The size limit of a download unless "qzn.ini" sets another (section "update", key "maxMB").
constexpr std::int64_t kDefaultMaxMB = 512;
constexpr std::int64_t kLargestMaxMB = 1024 * 1024;

std::string settingsFile() {
    return paths::programFolder() + "\\qzn.ini";
}

std::int64_t maxDownloadBytes() {
    const std::string value = shared::readIni("update", "maxMB", settingsFile());
    std::int64_t mb = 0;
    for (char c : value) {
        if (c < '0' || c > '9' || mb > kLargestMaxMB) {
            mb = 0;
            break;
        }
        mb = mb * 10 + (c - '0');
    }
    if (mb <= 0 || mb > kLargestMaxMB)
        mb = kDefaultMaxMB;
    return mb * 1024 * 1024;
}

// The programs' own version, or the later one the updater recorded when it installed a release
// (the updater itself is not replaced by every update, so its own version may be behind).
std::string installedVersion() {
    const std::string recorded = shared::readIni("update", "installed", settingsFile());
    return shared::isLaterRelease(recorded, shared::kOwnVersion) ? recorded
                                                                 : std::string(shared::kOwnVersion);
}

// A ".part" file in the download folder is what a killed updater left of its download; a link
// in the folder's place leads to files that are not the updater's.
void removeLeftovers() {
    namespace fs = std::filesystem;
    const std::string down = paths::toNative(paths::programFolder() + "\\down");
    if (!paths::isRealFolder(down))
        return;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(down, ec)) {
        std::error_code ignored;
        if (entry.path().extension() == ".part" && !entry.is_directory(ignored))
            fs::remove(entry.path(), ignored);
    }
}

std::string signatureFailureText(signature::VerifyResult::Failure failure) {
    using Failure = signature::VerifyResult::Failure;
    switch (failure) {
    case Failure::NoKey:
        return "没有设置验证签名的公钥";
    case Failure::BadKey:
        return "验证签名的公钥格式不对";
    case Failure::NoSignature:
        return "升级列表没有给出签名";
    case Failure::BadSignature:
        return "签名格式不对";
    case Failure::Unreadable:
        return "无法读取下载的文件";
    case Failure::Mismatch:
        return "签名与文件、文件名或版本不符";
    case Failure::NoLibrary:
        return "签名库无法启动";
    case Failure::None:
        break;
    }
    return "签名无效";
}

} // namespace

frmLiveUpdate::frmLiveUpdate(QWidget* parent)
    : ui::Form({.name = "frmLiveUpdate",
                .caption = kCaption,
                .borderStyle = ui::BorderStyle::FixedToolWindow,
                .minButton = false,
                .maxButton = false,
                .showInTaskbar = false},
               parent) {
    setWindowTitle(q(kCaption));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(ui::twipsToPixels(6480), ui::twipsToPixels(3240));
    formWindow().setClientSizeTwips(6480, 3240);

    auto label = [this](const char* name, const char* text, int l, int t, int w, int h) {
        auto* lbl = new QLabel(q(text), this);
        lbl->setObjectName(name);
        ui::placeTwips(lbl, l, t, w, h);
        return lbl;
    };
    m_label2 = label("Label2", "目标文件：", 60, 165, 900, 180);
    m_txtSourth = new QLineEdit(this);
    m_txtSourth->setObjectName("txtSourth");
    ui::placeTwips(m_txtSourth, 960, 120, 5295, 375);
    m_lblProg = label("lblProg", "", 1080, 600, 5610, 180);
    m_label1 = label("Label1", "下载进度：", 60, 900, 900, 180);
    m_dl = new bkDLControl(this);
    m_dl->setObjectName("DL");
    ui::placeTwips(m_dl, 960, 840, 5295, 375);
    m_lstOut = new QListWidget(this);
    m_lstOut->setObjectName("lstOut");
    m_lstOut->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // A long line (a refusal with its reason) wraps rather than running out of sight.
    m_lstOut->setWordWrap(true);
    m_lstOut->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lstOut->setResizeMode(QListView::Adjust);
    ui::placeTwips(m_lstOut, 120, 1440, 6255, 1650);
    // The buttons lie outside the client area: the download starts by itself.
    m_cmdBegin = new QPushButton(q("开 始"), this);
    m_cmdBegin->setObjectName("cmdBegin");
    ui::placeTwips(m_cmdBegin, 7200, 480, 1575, 375);
    m_cmdCancel = new QPushButton(q("取 消"), this);
    m_cmdCancel->setObjectName("cmdCancel");
    ui::placeTwips(m_cmdCancel, 9120, 840, 1575, 375);
    m_cmdCancel->setEnabled(false);
    connect(m_cmdBegin, &QPushButton::clicked, this, [this] { cmdBeginClick(); });
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { cmdCancelClick(); });
    wireControl();
    formWindow().mirrorControls();
    formWindow().centerOnScreen();
}

frmLiveUpdate::~frmLiveUpdate() = default;

bool frmLiveUpdate::load() {
    // One updater at a time: a second start finds the first by its window and ends before it
    // touches anything (the first's partial download above all).
    for (desktop::Hwnd h = desktop::findWindowEx(0, 0, std::string(ui::FORM_CLASS), std::string(kCaption)); h;
         h = desktop::findWindowEx(0, h, std::string(ui::FORM_CLASS), std::string(kCaption))) {
        if (h != hwnd()) {
            closeSelf();
            return false;
        }
    }
    formWindow().setTopmost(true);

    const std::string folder = paths::programFolder();
    const std::string ini = folder + "\\qzn.ini";
    skin::attachStyle(folder, shared::readIni("skin", "style", ini));
    if (const auto glass = skin::glassSwitch(shared::readIni("skin", "glass", ini)))
        skin::SkinH_SetAero(*glass);
    // Nor does one on another desktop that shares the program folder: the folder's lock file
    // stands for the updater at work there until it ends, however it ends.
    const std::string lockFile = paths::toNative(folder) + "/" + kFolderLockFile;
    m_folderLock = std::make_unique<paths::FileLock>(lockFile);
    if (m_folderLock->state() == paths::FileLock::State::Busy) {
        closeSelf();
        return false;
    }
    if (m_folderLock->state() == paths::FileLock::State::Failed) {
        addLog("无法打开程序文件夹的锁文件 " + lockFile + "，升级操作无法继续");
        m_canClose = true;
        return true;
    }
    removeLeftovers();

    m_updateIniPath = folder + "/liveUpdate.ini";
    const std::string url = shared::fileExists(m_updateIniPath)
                                ? shared::readIni("download", "url", m_updateIniPath)
                                : std::string();
    if (url.empty()) {
        ui::msgBox("出现错误,非正常操作。升级操作无法继续", desktop::MB_ICONHAND, std::string("抱歉"));
        closeSelf();
        return false;
    }
    m_updateUrl = url;
    const std::string content = shared::readIni("download", "content", m_updateIniPath);
    if (!content.empty()) {
        std::size_t start = 0;
        while (true) {
            const auto bar = content.find('|', start);
            m_lstOut->addItem(q(content.substr(start, bar == std::string::npos ? bar : bar - start)));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
    }
    m_txtSourth->setText(q(m_updateUrl));
    m_txtSourth->setCursorPosition(0);
    cmdBeginClick();
    return true;
}

void frmLiveUpdate::addLog(const std::string& text) {
    m_lstOut->addItem(q("> " + text));
    // The newest line stays in view, whatever number of lines the box shows.
    m_lstOut->doItemsLayout();
    m_lstOut->scrollToBottom();
}

std::vector<std::string> frmLiveUpdate::logLines() const {
    std::vector<std::string> out;
    for (int i = 0; i < m_lstOut->count(); ++i)
        out.push_back(m_lstOut->item(i)->text().toStdString());
    return out;
}

int frmLiveUpdate::logTopIndex() const {
    return m_lstOut->verticalScrollBar()->value();
}

void frmLiveUpdate::cmdBeginClick() {
    if (m_dl->busy())
        return;
    // Only a later release than the installed one, part by part (the update check's rule would
    // take 1.0.10 for newer than 2.0.0); its signature binds the version, so an older release
    // cannot come under a newer number.
    const std::string ver = shared::readIni("download", "ver", m_updateIniPath);
    const std::string installed = installedVersion();
    if (!shared::isLaterRelease(ver, installed)) {
        addLog(ver.empty() ? "升级列表没有给出版本，拒绝升级"
                           : "版本 " + ver + " 不比已安装的版本 " + installed + " 新，拒绝升级");
        m_canClose = true;
        return;
    }
    // Only a program of the suite, refused before its download; a name that would leave the
    // download folder is the control's to refuse.
    if (const std::string name = downloadNameOf(m_updateUrl); isBareFileName(name)) {
        if (const std::string refusal = targetRefusal(name); !refusal.empty()) {
            addLog("升级文件 " + name + " " + refusal + "，拒绝升级");
            m_canClose = true;
            return;
        }
    }
    m_version = ver;
    m_dl->setStallMs(kStallMs);
    m_dl->setMinSpeed(kMinBytesPerSec, kMinSpeedWindowMs);
    m_dl->setMaxBytes(maxDownloadBytes());
    m_dl->setSourceUrl(m_updateUrl);
    m_dl->setSaveFolder(text::replace(paths::programFolder() + "\\down\\", "\\\\", "\\"));
    addLog("请求下载" + m_updateUrl);
    m_dl->StartDownload();
    m_cmdCancel->setEnabled(true);
}

void frmLiveUpdate::cmdCancelClick() {
    m_dl->CancelDownload();
}

void frmLiveUpdate::wireControl() {
    m_dl->DownloadStarted = [this] { addLog("开始下载从" + m_dl->SourceUrl()); };
    m_dl->Connecting = [this](const std::string& host) { addLog("连接到 " + host); };
    m_dl->Redirected = [this](const std::string& url) { addLog("重定向到" + url); };
    m_dl->MimeType = [this](const std::string& type) { addLog("MIME类型是 " + type); };
    m_dl->FileSizeKnown = [this](std::int64_t bytes) {
        addLog("文件大小为" + formatSize(bytes) + " (" + std::to_string(bytes) + " bytes)");
    };
    m_dl->Progress = [this](float fraction, std::int64_t done, std::int64_t total) {
        if (total < 0) {
            ui::setCaption(m_lblProg, q(formatSize(done)));
            return;
        }
        ui::setCaption(m_lblProg,
                       q(std::to_string(std::lround(fraction * 100.0)) + "% of " + formatSize(total)));
    };
    m_dl->DownloadCancelled = [this] {
        addLog("取消下载");
        m_cmdCancel->setEnabled(false);
        m_canClose = true;
    };
    m_dl->DownloadError = [this](int code, const std::string& text) {
        addLog("错误 - " + downloadErrorReason(code) + ": " + text);
        closeSelf();
    };
    m_dl->DownloadFinished = [this](std::int64_t size) { finish(size); };
}

void frmLiveUpdate::finish(std::int64_t size) {
    m_cmdCancel->setEnabled(false);
    if (size <= 0) {
        m_canClose = true;
        return;
    }
    const std::string localFile = m_dl->LocalFile();
    addLog("完成" + formatSize(size) + "下载并保存到" + localFile);
    const std::string name = getNameFromPath(localFile);
    if (!checkSignature(localFile, name))
        return;

    if (!closeAssistant()) {
        addLog("青禾宝智能客服助手没有在时限内关闭，升级已停止");
        m_canClose = true;
        return;
    }
    loop::doEvents();
    loop::waitPumping(1000);

    const InstallResult installed = installFile(localFile, paths::toNative(paths::programFolder()), name);
    if (installed.ok) {
        addLog("已安装 " + name);
        shared::writeIni("update", "installed", m_version, settingsFile());
    } else {
        addLog("安装失败：" + installed.error);
    }
    loop::doEvents();
    loop::waitPumping(300);

    // The assistant comes back whatever the install's outcome.
    const auto started =
        process::shell(paths::programFolder() + kAssistantProgram, process::ShowMode::Normal);
    addLog(started.ok ? "已重新启动青禾宝智能客服助手" : "无法启动青禾宝智能客服助手");
    loop::doEvents();
    loop::waitPumping(100);

    if (!installed.ok) {
        // The download and the list stay for another try; the user closes the window.
        m_canClose = true;
        return;
    }
    paths::deleteFile(localFile);
    paths::deleteFile(m_updateIniPath);
    closeSelf();
}

bool frmLiveUpdate::checkSignature(const std::string& localFile, const std::string& name) {
    std::string reason;
    if (!isBareFileName(name)) {
        reason = "不安全的文件名";
    } else {
        const signature::VerifyResult r = signature::verifyFile(
            localFile, name, m_version, shared::readIni("download", "sign", m_updateIniPath),
            shared::serverSetting("updateKey"));
        if (r.ok)
            return true;
        reason = signatureFailureText(r.failure);
    }
    paths::deleteFile(localFile);
    addLog("文件没有通过签名验证，已删除，拒绝安装（" + reason + "）");
    m_canClose = true;
    return false;
}

bool frmLiveUpdate::closeAssistant() {
    const desktop::Hwnd h = desktop::findWindow(std::nullopt, std::string(kAssistantCaption));
    if (h == 0 || shared::getClassText(h) != ui::FORM_CLASS)
        return true;
    ui::msgBox("升级完成，下面将关闭青禾宝智能助手", desktop::MB_ICONINFORMATION, std::string("提示"));
    desktop::LResult ignored = 0;
    desktop::sendMessageTimeout(h, desktop::WM_CLOSE, 0, 0, desktop::SMTO_NORMAL,
                                static_cast<std::uint32_t>(m_closeWaitMs), &ignored);
    const std::int64_t deadline = loop::nowMs() + m_closeWaitMs;
    while (desktop::isWindow(h) && loop::nowMs() < deadline)
        loop::waitPumping(50);
    return !desktop::isWindow(h);
}

void frmLiveUpdate::closeSelf() {
    m_canClose = true;
    close();
}

void frmLiveUpdate::closeEvent(QCloseEvent* event) {
    if (!m_canClose) {
        event->ignore();
        return;
    }
    ui::Form::closeEvent(event);
    event->accept();
    if (!m_closed) {
        m_closed = true;
        if (m_onClosed)
            m_onClosed();
    }
}

} // namespace qzn::liveupdate
