#include "platform/paths/FileLock.h"

#include "platform/paths/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qzn::paths {

FileLock::FileLock(std::string_view path) {
    const std::string native = toNative(path);
    m_fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        m_error = native + ": " + std::strerror(errno);
        return;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = native + ": not an ordinary file";
    } else if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_state = State::Held;
        return;
    } else if (errno == EWOULDBLOCK) {
        m_state = State::Busy;
    } else {
        m_error = native + ": " + std::strerror(errno);
    }
    ::close(m_fd);
    m_fd = -1;
}

FileLock::~FileLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace qzn::paths
