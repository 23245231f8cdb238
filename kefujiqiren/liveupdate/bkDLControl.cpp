#include "kefujiqiren/liveupdate/bkDLControl.h"

#include "kefujiqiren/liveupdate/LiveUpdateText.h"
#include "platform/loop/Loop.h"
#include "platform/paths/Files.h"
#include "platform/paths/Paths.h"

#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace qzn::liveupdate {

namespace {

// The text of a failed transfer, for the log; kept: the bytes to keep free on the disk when the
// size limit was the free space, else -1.
std::string failureText(const net::DownloadResult& r, const net::HttpOptions& options, std::int64_t kept) {
    using Failure = net::DownloadResult::Failure;
    const std::string announced = r.announced >= 0 ? "文件大小为" + formatSize(r.announced) + "，" : "文件";
    switch (r.failure) {
    case Failure::CannotWrite:
        return "无法写入文件";
    case Failure::Transport:
        switch (r.transportCode) {
        case 6: // no such host
            return "找不到服务器";
        case 7: // no connection
            return "无法连接到服务器";
        default:
            return "网络传输中断（错误 " + std::to_string(r.transportCode) + "）";
        }
    case Failure::Status:
        return "服务器返回状态码 " + std::to_string(r.status);
    case Failure::Redirect:
        return "重定向次数过多或没有目标地址";
    case Failure::NoBytes:
        return "服务器没有发送任何数据";
    case Failure::Stalled:
        return std::to_string(options.stallMs / 1000) + " 秒没有收到数据，下载已停止";
    case Failure::TooSlow:
        return std::to_string(options.minSpeedWindowMs / 1000) + " 秒内平均每秒收到不到" +
               formatSize(options.minBytesPerSec) + "，下载已停止";
    case Failure::TimedOut:
        return "下载超过时限，已停止";
    case Failure::TooLarge:
        if (kept >= 0)
            return announced + "超过磁盘可用空间" + formatSize(r.limit) + "（另须保留" + formatSize(kept) +
                   "），已停止下载";
        return announced + "超过上限" + formatSize(r.limit) + "，已停止下载";
    case Failure::None:
        break;
    }
    return "下载失败";
}

} // namespace

bkDLControl::bkDLControl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 1000);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);
}

bkDLControl::~bkDLControl() {
    *m_alive = false;
    m_cancel.cancel();
}

void bkDLControl::StartDownload() {
    if (m_busy)
        return;
    m_busy = true;
    m_cancel = net::CancelToken();
    m_localFile.clear();
    m_bar->setValue(0);
    loop::post([this, alive = m_alive] {
        if (*alive)
            run();
    });
}

void bkDLControl::CancelDownload() {
    if (m_busy)
        m_cancel.cancel();
}

void bkDLControl::run() {
    const std::shared_ptr<bool> alive = m_alive;
    // Each event may close the window that holds the control; nothing follows once it is gone.
    auto fire = [&](const auto& event, auto&&... args) {
        if (*alive && event)
            event(args...);
    };
    auto fail = [&](int code, const std::string& text) {
        m_busy = false;
        fire(DownloadError, code, text);
    };
    const std::string name = downloadNameOf(m_sourceUrl);
    if (!isBareFileName(name))
        return fail(net::SaveFailed, "不安全的文件名：" + name);
    std::string folder = paths::toNative(m_saveFolder);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!paths::makeFolder(folder))
        return fail(net::SaveFailed, "无法建立文件夹 " + folder);
    // A link would put the file wherever it leads, the program folder's own names included.
    if (!paths::isRealFolder(folder))
        return fail(net::SaveFailed, "文件夹 " + folder + " 是链接，不是真正的文件夹");

    net::DownloadEvents events;
    events.started = [&] { fire(DownloadStarted); };
    events.connecting = [&](const std::string& host) { fire(Connecting, host); };
    events.redirected = [&](const std::string& url) { fire(Redirected, url); };
    events.mimeType = [&](const std::string& type) { fire(MimeType, type); };
    events.sizeKnown = [&](std::int64_t bytes) { fire(FileSizeKnown, bytes); };
    // The file may take what the limit and the free space less the margin allow, whichever is
    // less; the margin holds while the file grows, whoever else writes to the disk.
    auto readDisk = [&] { return m_diskSpace ? m_diskSpace(folder) : paths::diskSpace(folder); };
    const DiskSpace disk = readDisk();
    const std::int64_t kept = keptFreeBytes(disk.capacity);
    const std::int64_t room = disk.available >= 0 ? std::max<std::int64_t>(0, disk.available - kept) : -1;
    const bool spaceBound = room >= 0 && (m_maxBytes < 0 || room < m_maxBytes);
    std::int64_t spaceLeft = -1; // the free space that stopped the transfer
    std::int64_t keptLeft = -1;
    events.progress = [&](std::int64_t done, std::int64_t total) {
        const float fraction = total > 0 ? static_cast<float>(static_cast<double>(done) / total) : 0.0f;
        if (*alive)
            m_bar->setValue(static_cast<int>(fraction * 1000));
        fire(Progress, fraction, done, total);
        if (disk.available < 0 || spaceLeft >= 0)
            return;
        const DiskSpace now = readDisk();
        const std::int64_t toCome = total > done ? total - done : 0;
        if (now.available >= 0 && now.available - toCome < keptFreeBytes(now.capacity)) {
            spaceLeft = now.available;
            keptLeft = keptFreeBytes(now.capacity);
            m_cancel.cancel();
        }
    };
    net::HttpOptions options;
    options.deadlineMs = m_deadlineMs;
    options.stallMs = m_stallMs;
    options.minBytesPerSec = m_minBytesPerSec;
    options.minSpeedWindowMs = m_minSpeedWindowMs;
    options.maxBytes = spaceBound ? room : m_maxBytes;
    options.cancel = m_cancel;
    const net::DownloadResult r = net::downloadFile(m_sourceUrl, folder + "/" + name, events, options);
    if (!*alive)
        return;
    m_busy = false;
    if (spaceLeft >= 0) {
        // Stopped for the disk (or done in the same moment: the file goes all the same).
        if (r.ok)
            paths::deleteFile(r.localFile);
        fire(DownloadError, net::SaveFailed,
             "磁盘可用空间只剩" + formatSize(spaceLeft) + "，少于须保留的" + formatSize(keptLeft) +
                 "，已停止下载");
    } else if (r.ok) {
        m_localFile = r.localFile;
        m_bar->setValue(1000);
        fire(DownloadFinished, r.bytes);
    } else if (r.cancelled) {
        fire(DownloadCancelled);
    } else {
        const bool noSpace = r.failure == net::DownloadResult::Failure::TooLarge && spaceBound;
        fire(DownloadError, noSpace ? net::SaveFailed : r.errorCode,
             failureText(r, options, noSpace ? kept : -1));
    }
}

} // namespace qzn::liveupdate
