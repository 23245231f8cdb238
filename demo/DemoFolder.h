#pragma once
// The demo's own folder: a private temporary folder holding a copy of the program folder with
// the chosen knowledge database, the root of the stand-in Windows folders, the socket of the
// session's desktop, the programs' runtime folder and the log of the programs' messages. Removed when the
// demo ends, unless it is kept (the run failed, or the user asked for it). It names the process
// that made it, so that a later demo removes it when that process has gone without (SIGKILL).

#include <string>
#include <vector>

namespace qzn::demo {

class DemoFolder {
public:
    DemoFolder() = default;
    ~DemoFolder();
    DemoFolder(const DemoFolder&) = delete;
    DemoFolder& operator=(const DemoFolder&) = delete;

    // Removes the folders of earlier demos whose process has gone (removeAbandonedFolders), then
    // makes the folder: the resources of programFolder copied (not its programs nor its knowledge
    // databases) and the database file as "answer.dll". Returns an error text, empty on success.
    std::string make(const std::string& programFolder, const std::string& database);
    // Links the suite's programs of programFolder into the folder's program folder, so that the
    // assistant's menus start them from there as in an installed suite. An error text, empty on
    // success.
    std::string linkPrograms(const std::string& programFolder) const;

    // Leaves the folder in place when the demo ends, and to later demos.
    void keep();
    bool kept() const { return m_keep; }
    // Drops the browser engine's known harmless warnings from the log; whether anything is left.
    bool filterLog() const;

    const std::string& path() const { return m_path; }
    std::string programFolder() const { return m_path + "/program"; }
    std::string root() const { return m_path + "/root"; }
    std::string desktopAddress() const { return m_path + "/desktop/desktop.sock"; }
    // $XDG_RUNTIME_DIR of the demo's programs: gone with the folder, however they end.
    std::string runtimeFolder() const { return m_path + "/runtime"; }
    std::string database() const { return programFolder() + "/answer.dll"; }
    std::string logPath() const { return m_path + "/programs.log"; }

    // The file naming the process that made the folder: its pid, its start (ticks after boot)
    // and the boot, so that another process under a reused pid is not taken for it.
    std::string ownerPath() const { return m_path + "/owner"; }

private:
    std::string m_path;
    bool m_keep = false;
};

// Removes the demo folders in the folder (the temporary folder) that belong to this user and
// name a process that has gone; a folder naming none (kept, or of an older demo) stays. Returns
// the folders removed.
std::vector<std::string> removeAbandonedFolders(const std::string& folder);
// The owner line of the process (pid, start, boot) as the folder records it; empty when the
// process is not there.
std::string ownerLine(long pid);

} // namespace qzn::demo
