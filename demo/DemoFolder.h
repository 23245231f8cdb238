#pragma once
// The demo's own folder: a private temporary folder holding a copy of the program folder with
// the chosen knowledge database, the root of the stand-in Windows folders, the socket of the
// session's desktop, the programs' runtime folder and the log of the programs' messages. Removed when the
// demo ends, unless it is kept (the run failed, or the user asked for it).

#include <string>

namespace qzn::demo {

class DemoFolder {
public:
    DemoFolder() = default;
    ~DemoFolder();
    DemoFolder(const DemoFolder&) = delete;
    DemoFolder& operator=(const DemoFolder&) = delete;

    // Copies the resources of programFolder (not its programs nor its knowledge databases) and the
    // database file as "answer.dll". Returns an error text, empty on success.
    std::string make(const std::string& programFolder, const std::string& database);

    // Leaves the folder in place when the demo ends.
    void keep() { m_keep = true; }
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

private:
    std::string m_path;
    bool m_keep = false;
};

} // namespace qzn::demo
