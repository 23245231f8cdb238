#include "platform/profile/LockedFile.h"

#include "platform/paths/Files.h"
#include "platform/paths/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qzn::profile {

std::optional<std::string> readFileBytes(const std::string& path) {
    return paths::readWholeFile(path);
}

bool editLockedFile(const std::string& file, bool createIfMissing,
                    const std::function<std::optional<std::string>(const std::string&)>& edit) {
    const std::string path = paths::toNative(file);
    if (file.empty())
        return false;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        int flags = O_RDWR | O_CLOEXEC | (createIfMissing ? O_CREAT : 0);
        int fd = ::open(path.c_str(), flags, 0644);
        if (fd < 0)
            return !createIfMissing && errno == ENOENT;
        if (::flock(fd, LOCK_EX) != 0) {
            ::close(fd);
            return false;
        }
        // The file we locked must still be the one at the path.
        struct stat held {
        }, now{};
        if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &now) != 0 || held.st_ino != now.st_ino ||
            held.st_dev != now.st_dev) {
            ::close(fd);
            continue;
        }
        bool ok = true;
        std::optional<std::string> current = paths::readWholeFile(path);
        if (!current) {
            ok = false;
        } else if (std::optional<std::string> next = edit(*current)) {
            if (*next != *current)
                ok = paths::writeWholeFile(path, *next);
        }
        ::close(fd); // releases the lock after the rename, so the next writer sees our file
        return ok;
    }
    return false;
}

} // namespace qzn::profile
