/*
 * File and folder helpers over POSIX calls, with every path passed through toNative. Writes go
 * through replaceFile: the bytes go to a mkstemp file in the target's folder, get their
 * permissions, are synced, and are then renamed over the target. A reader therefore sees either
 * the whole old file or the whole new one. fileExists also accepts a "*" or "?" pattern, matched
 * case-insensitively against the folder's listing. In every case, names starting with "." count as
 * absent.
 */
#include "platform/paths/Files.h"

#include "platform/paths/Paths.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace qzn::paths {
namespace {

// "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".".
std::string folderOf(const std::string& native) {
    std::size_t p = native.rfind('/');
    if (p == std::string::npos)
        return ".";
    return p == 0 ? "/" : native.substr(0, p);
}

bool isOrdinaryFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Writes bytes to a temporary file beside target and renames it over target.
bool replaceFile(const std::string& target, std::string_view bytes, mode_t mode) {
    // The temporary file sits in the target's own folder, so the rename stays within one file
    // system; the dot keeps it out of fileExists listings.
    std::string tmp = folderOf(target) + "/." + fileNameOfPath(target) + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // Close runs even after a failed step, and a failed close fails the whole write.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmp.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(tmp.c_str());
    return false;
}

} // namespace

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, so the loop cannot spin without progress.
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool fileExists(std::string_view path) {
    if (path.empty())
        return false;
    std::string native = toNative(path);
    std::string name = fileNameOfPath(native);
    if (name.empty())
        return false;
    if (name.find_first_of("*?") == std::string::npos)
        return name.front() != '.' && isOrdinaryFile(native);
    // A listing's "*.*" matches names without a dot too.
    std::string pattern = name == "*.*" ? "*" : name;
    std::string folder = folderOf(native);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (dirent* e = ::readdir(dir)) {
        // Hidden names are skipped, just as for a plain name.
        if (e->d_name[0] == '.')
            continue;
        // FNM_CASEFOLD makes "*.EXE" match "a.exe". Only an ordinary file counts, so a folder
        // matching the pattern does not.
        if (::fnmatch(pattern.c_str(), e->d_name, FNM_CASEFOLD) == 0 &&
            isOrdinaryFile(folder + "/" + e->d_name)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool folderExists(std::string_view path) {
    struct stat st {};
    return !path.empty() && ::stat(toNative(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRealFolder(std::string_view path) {
    std::string native = toNative(path);
    // "link/" would name the folder behind the link.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    struct stat st {};
    // lstat does not follow a final link, so a link to a folder is not a real folder.
    return !path.empty() && ::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool copyFileReplace(std::string_view from, std::string_view to) {
    std::string src = toNative(from);
    struct stat st {};
    if (::stat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::optional<std::string> bytes = readWholeFile(src);
    if (!bytes)
        return false;
    // The copy keeps the source's permissions, so a copied program stays executable.
    return replaceFile(toNative(to), *bytes, st.st_mode & 07777);
}

bool deleteFile(std::string_view path) {
    std::string native = toNative(path);
    return !path.empty() && isOrdinaryFile(native) && ::unlink(native.c_str()) == 0;
}

bool makeFolder(std::string_view path) {
    if (path.empty())
        return false;
    std::string native = toNative(path);
    // Each prefix ending before a '/' is created in turn, so "/a/b" makes "/a" and then "/a/b".
    // EEXIST is accepted because it also covers a file of that name; the closing folderExists
    // catches that case.
    for (std::size_t p = 1; p <= native.size(); ++p) {
        if (p == native.size() || native[p] == '/') {
            std::string part = native.substr(0, p);
            if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
                return false;
        }
    }
    return folderExists(native);
}

DiskSpace diskSpace(std::string_view folder) {
    struct statvfs fs {};
    // An empty path or a failed statvfs gives a default DiskSpace.
    if (folder.empty() || ::statvfs(toNative(folder).c_str(), &fs) != 0)
        return {};
    const auto bytes = [&](unsigned long long blocks) {
        // f_bavail counts the blocks free to ordinary users. The byte count is capped at INT64_MAX
        // before it is narrowed.
        const unsigned long long n = blocks * fs.f_frsize;
        return n > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(n);
    };
    return {bytes(fs.f_bavail), bytes(fs.f_blocks)};
}

std::optional<std::string> readWholeFile(std::string_view path) {
    std::string native = toNative(path);
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string out;
    // Reads go in 64 KiB chunks until read returns 0, retrying on EINTR; any other read error
    // discards what was read.
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

bool writeWholeFile(std::string_view path, std::string_view bytes) {
    if (path.empty())
        return false;
    std::string native = toNative(path);
    struct stat st {};
    // An existing file keeps its permission bits, while a new one gets 0644.
    mode_t mode = ::stat(native.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    return replaceFile(native, bytes, mode);
}

} // namespace qzn::paths
