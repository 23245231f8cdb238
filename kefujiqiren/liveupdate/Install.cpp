#include "kefujiqiren/liveupdate/Install.h"

#include "kefujiqiren/liveupdate/LiveUpdateText.h"
#include "platform/text/Chars.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qzn::liveupdate {

namespace fs = std::filesystem;

namespace {

std::string installedNameOf(std::string_view name) {
    std::string file(name);
    if (file.size() > 4 && text::textEquals(file.substr(file.size() - 4), ".exe"))
        file.resize(file.size() - 4);
    return file;
}

// Copies what is left to read of in into out; false on a failure of either.
bool copyAll(int in, int out) {
    char buf[65536];
    while (true) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!paths::writeAll(out, std::string_view(buf, static_cast<std::size_t>(n))))
            return false;
    }
}

// Closes the descriptor when the scope ends.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::int64_t keptFreeBytes(std::int64_t capacity) {
    return std::max<std::int64_t>(64LL << 20, capacity > 0 ? capacity / 20 : 0);
}

std::string installedPathOf(const std::string& folder, std::string_view name) {
    return (fs::path(folder) / installedNameOf(name)).string();
}

std::string targetRefusal(std::string_view name) {
    const std::string file = installedNameOf(name);
    for (const char* data :
         {"answer.dll", "answer.sample.dll", "answer.dll-journal", "answer.dll-wal", "answer.dll-shm"})
        if (text::textEquals(file, data))
            return "是卖家的知识库";
    if (text::textEquals(file, "qzn.ini"))
        return "是设置文件";
    for (const char* program : {"Qzn智能客服", "qzn", "qznLiveUpdate", "qznLock", "暮钟", "libLumo.so"})
        if (file == program)
            return {};
    return "不是本套软件的程序";
}

InstallResult installFile(const std::string& from, const std::string& folder, std::string_view name,
                          const InstallOptions& options) {
    InstallResult result;
    auto failed = [&](const std::string& what) {
        result.error = what;
        return result;
    };
    if (!isBareFileName(name))
        return failed("不安全的文件名：" + std::string(name));
    if (const std::string refusal = targetRefusal(name); !refusal.empty())
        return failed(std::string(name) + " " + refusal);
    result.target = installedPathOf(folder, name);

    // The old file's permissions; a link at the target is replaced, not followed.
    mode_t mode = 0755;
    struct stat old {};
    if (::lstat(result.target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        mode = old.st_mode & 07777;
    Descriptor in{::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat download {};
    if (in.fd < 0 || ::fstat(in.fd, &download) != 0 || !S_ISREG(download.st_mode))
        return failed("无法读取下载的文件 " + from);

    if (!options.copy) {
        if (::fchmod(in.fd, mode) != 0)
            return failed("无法设置 " + from + " 的权限");
        if (::rename(from.c_str(), result.target.c_str()) == 0) {
            result.ok = true;
            return result;
        }
        if (errno != EXDEV)
            return failed("无法替换 " + result.target);
    }

    // From another disk: a copy, which takes the file's size a second time.
    const DiskSpace disk = options.diskSpace ? options.diskSpace(folder) : paths::diskSpace(folder);
    const std::int64_t kept = keptFreeBytes(disk.capacity);
    const std::int64_t size = download.st_size;
    if (disk.available >= 0 && disk.available - size < kept)
        return failed("磁盘可用空间只剩" + formatSize(disk.available) + "，复制" + formatSize(size) +
                      "后将少于须保留的" + formatSize(kept));
    const std::string temp = result.target + ".new-" + std::to_string(::getpid());
    Descriptor out{::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)};
    // Whatever held the name is not ours: it stays.
    if (out.fd < 0)
        return failed("无法建立 " + temp);
    const bool copied = copyAll(in.fd, out.fd) && ::fchmod(out.fd, mode) == 0 && ::fsync(out.fd) == 0;
    const bool closed = ::close(out.fd) == 0;
    out.fd = -1;
    if (!copied || !closed) {
        ::unlink(temp.c_str());
        return failed("无法把文件复制到 " + temp);
    }
    if (::rename(temp.c_str(), result.target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return failed("无法替换 " + result.target);
    }
    result.ok = true;
    return result;
}

} // namespace qzn::liveupdate
