/*
 * Takes an exclusive, non-blocking flock on a regular file opened without following links. The
 * descriptor stays open exactly as long as the lock is held, because closing it releases the lock.
 */
#include "platform/paths/FileLock.h"

#include "platform/paths/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qzn::paths {

FileLock::FileLock(std::string_view path) {
    m_fd = ::open(toNative(path).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return;
    struct stat st {};
    if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_state = State::Held;
            return;
        }
        // Only a lock held elsewhere gives Busy; a non-regular file or any other flock error
        // leaves Failed.
        if (errno == EWOULDBLOCK)
            m_state = State::Busy;
    }
    ::close(m_fd);
    m_fd = -1;
}

FileLock::~FileLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace qzn::paths
