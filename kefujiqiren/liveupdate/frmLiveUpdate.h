#pragma once
// The live updater's window: it reads the update list "liveUpdate.ini" beside the programs,
// refuses a version that is not newer than the installed one, downloads the one file the list
// names into the folder "down", checks the file's signature for its name and the list's version
// (the maker's public key is the setting "updateKey"), closes the assistant, installs the file
// into the program folder, records its version, starts the assistant again and deletes the
// download and the list. The window refuses to close until the updater decides so itself, or
// the download has ended without an install (cancelled, no bytes, refused, failed), when the
// user may close it.
//
// Settings in "qzn.ini", section "update": "maxMB", the largest download in megabytes (512 when
// not set); "installed", the version the updater last installed (written by it). A download that
// receives nothing for 30 seconds or less than 1k a second over 30 seconds, or grows beyond the
// limit or the free disk space less a margin kept free, ends as a download error. A ".part" file
// in "down" (a download of a killed updater) is removed at start; "down" must be a folder, not a
// link. The version gate orders releases part by part; only a program of the suite is a
// release's target. One updater runs at a time: a second start finds the first's window, or on
// another desktop the lock file the first holds in the program folder, and ends.

#include "platform/ui/Form.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qzn::paths {
class FileLock;
}

namespace qzn::liveupdate {

class bkDLControl;

inline constexpr const char* kCaption = "青禾宝在线升级程序";
inline constexpr const char* kAssistantCaption = "青禾宝智能客服助手";
inline constexpr const char* kAssistantProgram = "\\Qzn智能客服.exe";
// In the program folder; locked while an updater works there.
inline constexpr const char* kFolderLockFile = "qznLiveUpdate.lock";

class frmLiveUpdate : public ui::Form {
public:
    explicit frmLiveUpdate(QWidget* parent = nullptr);
    ~frmLiveUpdate() override;

    // The load steps: top-most, skin, the update list, the download started. False when another
    // updater's window is there or another updater holds the program folder's lock (the window
    // has closed, nothing else done), or when there is no list or no address in it (the error
    // box has shown, the window has closed): the program is to end.
    bool load();

    // "> " and the text as a new line of the log, scrolled as the log scrolls.
    void addLog(const std::string& text);
    void cmdBeginClick();
    void cmdCancelClick();

    bool canClose() const { return m_canClose; }
    const std::string& updateUrl() const { return m_updateUrl; }
    const std::string& updateIniPath() const { return m_updateIniPath; }
    // The log's lines, top to bottom, and the index of its top line.
    std::vector<std::string> logLines() const;
    int logTopIndex() const;
    // Called once the window has closed.
    void setClosedHandler(std::function<void()> handler) { m_onClosed = std::move(handler); }
    // How long the finish waits for the assistant's window to go after WM_CLOSE.
    void setCloseWaitMs(int ms) { m_closeWaitMs = ms; }

    QLabel* Label2() const { return m_label2; }
    QLineEdit* txtSourth() const { return m_txtSourth; }
    QLabel* lblProg() const { return m_lblProg; }
    QLabel* Label1() const { return m_label1; }
    bkDLControl* DL() const { return m_dl; }
    QListWidget* lstOut() const { return m_lstOut; }
    QPushButton* cmdBegin() const { return m_cmdBegin; }
    QPushButton* cmdCancel() const { return m_cmdCancel; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void wireControl();
    // The finishing steps after DownloadFinished.
    void finish(std::int64_t size);
    // Refuses the download unless it carries the maker's signature for its name.
    bool checkSignature(const std::string& localFile, const std::string& name);
    // Sends the assistant's main window WM_CLOSE and waits for it to go; false on the time-out.
    bool closeAssistant();
    void closeSelf();

    QLabel* m_label2 = nullptr;
    QLineEdit* m_txtSourth = nullptr;
    QLabel* m_lblProg = nullptr;
    QLabel* m_label1 = nullptr;
    bkDLControl* m_dl = nullptr;
    QListWidget* m_lstOut = nullptr;
    QPushButton* m_cmdBegin = nullptr;
    QPushButton* m_cmdCancel = nullptr;

    std::string m_updateUrl;
    std::string m_updateIniPath;
    std::string m_version; // of the release being downloaded
    bool m_canClose = false;
    bool m_closed = false;
    int m_closeWaitMs = 20000;
    std::function<void()> m_onClosed;
    std::unique_ptr<paths::FileLock> m_folderLock;
};

} // namespace qzn::liveupdate
