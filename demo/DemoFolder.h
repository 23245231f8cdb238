#pragma once
// The demo's own folder: a private temporary folder holding a copy of the program folder with
// the chosen knowledge database, the root of the stand-in Windows folders, the socket of the
// session's desktop and the log of the programs' messages. Removed when the demo ends, all but
// a log that holds something.

#include <string>

namespace qzn::demo {

class DemoFolder {
public:
    DemoFolder() = default;
    ~DemoFolder();
    DemoFolder(const DemoFolder&) = delete;
    DemoFolder& operator=(const DemoFolder&) = delete;

    // Copies the resources of programFolder (not its programs) and the database file as
    // "answer.dll". Returns an error text, empty on success.
    std::string make(const std::string& programFolder, const std::string& database);

    const std::string& path() const { return m_path; }
    std::string programFolder() const { return m_path + "/program"; }
    std::string root() const { return m_path + "/root"; }
    std::string desktopAddress() const { return m_path + "/desktop/desktop.sock"; }
    std::string database() const { return programFolder() + "/answer.dll"; }
    std::string logPath() const { return m_path + "/programs.log"; }

private:
    std::string m_path;
};

// Why the file cannot serve as the knowledge database (not a database, or without the tables
// and the settings row the assistant reads); empty when it can. Only reads the file.
std::string checkDatabase(const std::string& database);

// The seller account of the database's settings row; empty when it cannot be read.
std::string sellerOf(const std::string& database);

} // namespace qzn::demo
