#include "demo/ProgramLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qzn::demo {

namespace {

std::FILE*& consoleFile() {
    static std::FILE* file = nullptr;
    return file;
}

} // namespace

ProgramLog::~ProgramLog() {
    close();
}

std::string ProgramLog::open(const std::string& path) {
    close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return "cannot write the log " + path;
    std::fflush(stderr);
    m_saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (m_saved < 0 || ::dup2(fd, STDERR_FILENO) < 0) {
        ::close(fd);
        if (m_saved >= 0)
            ::close(m_saved);
        m_saved = -1;
        return "cannot send the programs' messages to " + path;
    }
    ::close(fd);
    m_path = path;
    consoleFile() = ::fdopen(::fcntl(m_saved, F_DUPFD_CLOEXEC, 3), "w");
    return {};
}

void ProgramLog::close() {
    if (m_saved < 0)
        return;
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
    m_saved = -1;
    if (consoleFile()) {
        std::fclose(consoleFile());
        consoleFile() = nullptr;
    }
}

bool ProgramLog::hasContent() const {
    struct stat st {};
    return !m_path.empty() && ::stat(m_path.c_str(), &st) == 0 && st.st_size > 0;
}

std::FILE* console() {
    return consoleFile() ? consoleFile() : stderr;
}

void complain(const std::string& text) {
    std::fprintf(console(), "qzn-demo: %s\n", text.c_str());
    std::fflush(console());
}

} // namespace qzn::demo
