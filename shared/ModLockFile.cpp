#include "shared/ModLockFile.h"

#include "platform/paths/Paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qzn::shared {

int openFolderHandle(const std::string& path) {
    const std::string native = paths::toNative(path);
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // No sharing: a second holder (in this program or another) is refused.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void closeFolderHandle(int handle) {
    if (handle >= 0)
        ::close(handle);
}

} // namespace qzn::shared
