#pragma once
// Where the programs' own messages go during the demo. The Qt, web engine and desktop messages
// of the service, the assistant and the simulator (and of the one-process run) are kept out
// of the conversation on the terminal: this process's standard error, which every child
// inherits, is sent to a log file, and the demo's own messages go to the terminal's standard
// error through console().

#include <cstdio>
#include <string>

namespace qzn::demo {

class ProgramLog {
public:
    ProgramLog() = default;
    ~ProgramLog();
    ProgramLog(const ProgramLog&) = delete;
    ProgramLog& operator=(const ProgramLog&) = delete;

    // Sends standard error to the file from now on; an error text, empty on success.
    std::string open(const std::string& path);
    // Standard error back on the terminal.
    void close();

    const std::string& path() const { return m_path; }
    bool isOpen() const { return m_saved >= 0; }
    // Whether the log holds anything.
    bool hasContent() const;

private:
    std::string m_path;
    int m_saved = -1; // the terminal's standard error while the log is open
};

// The demo's own messages: the terminal's standard error, also while the log is open.
std::FILE* console();
// Prints "qzn-demo: " and the text on console().
void complain(const std::string& text);

} // namespace qzn::demo
