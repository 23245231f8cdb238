#pragma once
// The download control of the updater: it fetches one address into a save folder and reports
// through its events, as the outside control the updater was made for did. StartDownload
// returns at once; the transfer runs on the program's own thread from the message loop and
// keeps the loop running meanwhile (platform/net), so its events arrive on the user-interface
// thread. It shows its own progress bar. Sizes are 64-bit.
//
// The file is saved under the last path segment of the address (percent-escapes decoded); a
// segment that is no bare file name ("..", "a\b", "") is refused with error 4 before anything
// is written, and so is a save folder that is a link, so no address can write outside the save
// folder.
//
// A transfer that receives nothing for the stall time, or less than the speed floor averaged
// over its window, ends with error 3; one whose announced or received size is above the size
// limit ends with error 1, above the free disk space less a margin kept free (see keptFreeBytes)
// with error 4, and so does one during which the free space, read again as the file grows,
// falls below that margin; the partial file is removed. The error texts are in the user's
// language.

#include "kefujiqiren/liveupdate/Install.h"
#include "platform/net/Http.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QProgressBar;

namespace qzn::liveupdate {

class bkDLControl : public QWidget {
public:
    explicit bkDLControl(QWidget* parent = nullptr);
    ~bkDLControl() override;

    // ---- members
    const std::string& SourceUrl() const { return m_sourceUrl; }
    void setSourceUrl(const std::string& url) { m_sourceUrl = url; }
    // A Windows or native folder; created when missing. A link in its place is refused.
    void setSaveFolder(const std::string& folder) { m_saveFolder = folder; }
    // The native path of the saved file, after DownloadFinished; empty before.
    const std::string& LocalFile() const { return m_localFile; }
    void StartDownload();
    void CancelDownload();

    bool busy() const { return m_busy; }
    // The longest a whole transfer may take, real time.
    void setDeadlineMs(int ms) { m_deadlineMs = ms; }
    // How long a transfer may receive nothing (30 seconds unless set), on the loop's clock.
    void setStallMs(int ms) { m_stallMs = ms; }
    // The speed floor: a transfer that receives less than this many bytes a second on average
    // over the window (1k over 30 seconds unless set), on the loop's clock, ends; 0: none.
    void setMinSpeed(int bytesPerSec, int windowMs) {
        m_minBytesPerSec = bytesPerSec;
        m_minSpeedWindowMs = windowMs;
    }
    // The largest file it fetches; -1: only the free disk space limits it.
    void setMaxBytes(std::int64_t bytes) { m_maxBytes = bytes; }
    // Where the free disk space comes from (the file system unless set).
    void setDiskSpaceReader(DiskSpaceReader reader) { m_diskSpace = std::move(reader); }

    // ---- events
    std::function<void()> DownloadStarted;
    std::function<void(const std::string& host)> Connecting;
    std::function<void(const std::string& url)> Redirected;
    std::function<void(const std::string& mimeType)> MimeType;
    std::function<void(std::int64_t bytes)> FileSizeKnown;
    // fraction 0..1 (0 while the total is unknown); total -1 when the server names no size.
    std::function<void(float fraction, std::int64_t done, std::int64_t total)> Progress;
    std::function<void()> DownloadCancelled;
    std::function<void(int code, const std::string& text)> DownloadError;
    std::function<void(std::int64_t bytes)> DownloadFinished;

private:
    void run();

    QProgressBar* m_bar = nullptr;
    std::string m_sourceUrl;
    std::string m_saveFolder;
    std::string m_localFile;
    net::CancelToken m_cancel;
    bool m_busy = false;
    int m_deadlineMs = 30 * 60 * 1000;
    int m_stallMs = 30 * 1000;
    int m_minBytesPerSec = 1024;
    int m_minSpeedWindowMs = 30 * 1000;
    std::int64_t m_maxBytes = -1;
    DiskSpaceReader m_diskSpace;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qzn::liveupdate
