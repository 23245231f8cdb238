#include "platform/desktop/Wire.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qzn::desktop::wire {

Writer& Writer::u8(std::uint8_t v) {
    m_bytes.push_back(static_cast<char>(v));
    return *this;
}

Writer& Writer::u16(std::uint16_t v) {
    for (int i = 0; i < 2; ++i)
        m_bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
}

Writer& Writer::u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        m_bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
}

Writer& Writer::u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        m_bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
}

Writer& Writer::str(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    m_bytes.append(s);
    return *this;
}

Writer& Writer::optStr(const std::optional<std::string>& s) {
    boolean(s.has_value());
    if (s)
        str(*s);
    return *this;
}

Writer& Writer::handles(const std::vector<std::uint32_t>& list) {
    u32(static_cast<std::uint32_t>(list.size()));
    for (std::uint32_t h : list)
        u32(h);
    return *this;
}

bool Reader::need(std::size_t n) {
    if (!m_ok || m_bytes.size() - m_pos < n) {
        m_ok = false;
        return false;
    }
    return true;
}

std::uint8_t Reader::u8() {
    if (!need(1))
        return 0;
    return static_cast<std::uint8_t>(m_bytes[m_pos++]);
}

std::uint16_t Reader::u16() {
    if (!need(2))
        return 0;
    std::uint16_t v = 0;
    for (int i = 0; i < 2; ++i)
        v |= static_cast<std::uint16_t>(static_cast<std::uint8_t>(m_bytes[m_pos++])) << (8 * i);
    return v;
}

std::uint32_t Reader::u32() {
    if (!need(4))
        return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(m_bytes[m_pos++])) << (8 * i);
    return v;
}

std::uint64_t Reader::u64() {
    if (!need(8))
        return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(m_bytes[m_pos++])) << (8 * i);
    return v;
}

std::string Reader::str() {
    const std::uint32_t n = u32();
    if (n > kMaxText || !need(n)) {
        m_ok = false;
        return {};
    }
    std::string s(m_bytes.substr(m_pos, n));
    m_pos += n;
    return s;
}

std::optional<std::string> Reader::optStr() {
    if (!boolean())
        return std::nullopt;
    return str();
}

std::vector<std::uint32_t> Reader::handles() {
    const std::uint32_t n = u32();
    if (n > kMaxListItems || !need(static_cast<std::size_t>(n) * 4)) {
        m_ok = false;
        return {};
    }
    std::vector<std::uint32_t> out;
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        out.push_back(u32());
    return out;
}

std::string frame(FrameType type, std::uint32_t id, const std::string& fields) {
    Writer w;
    w.u32(static_cast<std::uint32_t>(fields.size() + 5)).u8(static_cast<std::uint8_t>(type)).u32(id);
    return w.bytes() + fields;
}

std::optional<Frame> FrameBuffer::next() {
    if (!m_error.empty())
        return std::nullopt;
    const std::size_t available = m_buffer.size() - m_start;
    if (available < 4)
        return std::nullopt;
    Reader header(std::string_view(m_buffer).substr(m_start, 4));
    const std::uint32_t length = header.u32();
    if (length < 5 || length > kMaxFrame) {
        m_error = "frame length " + std::to_string(length) + " out of bounds";
        return std::nullopt;
    }
    if (available < 4 + static_cast<std::size_t>(length))
        return std::nullopt;
    Reader body(std::string_view(m_buffer).substr(m_start + 4, length));
    Frame f;
    const std::uint8_t type = body.u8();
    if (type < static_cast<std::uint8_t>(FrameType::Hello) ||
        type > static_cast<std::uint8_t>(FrameType::Destroy)) {
        m_error = "unknown frame type " + std::to_string(type);
        return std::nullopt;
    }
    f.type = static_cast<FrameType>(type);
    f.id = body.u32();
    f.fields = m_buffer.substr(m_start + 9, length - 5);
    m_start += 4 + length;
    // Drop what has been read once it is the larger part of the buffer.
    if (m_start > 65536 && m_start * 2 > m_buffer.size()) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    return f;
}

void writeRect(Writer& w, const Rect& r) {
    w.i32(r.left).i32(r.top).i32(r.right).i32(r.bottom);
}

Rect readRect(Reader& r) {
    Rect rect;
    rect.left = r.i32();
    rect.top = r.i32();
    rect.right = r.i32();
    rect.bottom = r.i32();
    return rect;
}

void writeWindowInfo(Writer& w, const WindowInfo& info) {
    w.boolean(info.exists).str(info.className).str(info.title).u32(info.parent).handles(info.children);
    w.u32(info.owner).u32(info.root);
    for (std::int32_t v : info.rect)
        w.i32(v);
    for (std::int32_t v : info.screen)
        w.i32(v);
    for (std::int32_t v : info.client)
        w.i32(v);
    w.u32(info.style).u32(info.exStyle).i32(info.id).i64(info.userData);
    w.boolean(info.visible).boolean(info.minimized).boolean(info.maximized).boolean(info.topmost);
}

WindowInfo readWindowInfo(Reader& r) {
    WindowInfo info;
    info.exists = r.boolean();
    info.className = r.str();
    info.title = r.str();
    info.parent = r.u32();
    info.children = r.handles();
    info.owner = r.u32();
    info.root = r.u32();
    for (std::int32_t& v : info.rect)
        v = r.i32();
    for (std::int32_t& v : info.screen)
        v = r.i32();
    for (std::int32_t& v : info.client)
        v = r.i32();
    info.style = r.u32();
    info.exStyle = r.u32();
    info.id = r.i32();
    info.userData = r.i64();
    info.visible = r.boolean();
    info.minimized = r.boolean();
    info.maximized = r.boolean();
    info.topmost = r.boolean();
    return info;
}

bool writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string desktopAddress() {
    if (const char* env = std::getenv("QZN_DESKTOP"); env && *env)
        return env;
    const std::string uid = std::to_string(::getuid());
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/qzn-desktop/desktop.sock";
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/qzn-desktop-" + uid + "/desktop.sock";
}

namespace {

std::string folderOf(const std::string& socketPath) {
    const auto slash = socketPath.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : socketPath.substr(0, slash);
}

// What is wrong with an existing socket folder: not a folder of this user that only it reaches.
std::string folderProblem(const std::string& folder, const struct stat& st) {
    if (!S_ISDIR(st.st_mode))
        return folder + " is not a folder";
    if (st.st_uid != ::getuid())
        return folder + " belongs to another user";
    if ((st.st_mode & 0077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
        return folder + " can be reached by other users (mode " + mode + "; chmod 700 it or remove it)";
    }
    return {};
}

} // namespace

std::string prepareSocketFolder(const std::string& socketPath, bool* made) {
    if (made)
        *made = false;
    const std::string folder = folderOf(socketPath);
    if (folder.empty())
        return "the desktop address " + socketPath + " names no folder of its own";
    if (::mkdir(folder.c_str(), 0700) == 0) {
        if (made)
            *made = true;
    } else if (errno != EEXIST) {
        return "cannot create " + folder + ": " + std::strerror(errno);
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return "cannot read " + folder + ": " + std::strerror(errno);
    return folderProblem(folder, st);
}

std::string socketFolderProblem(const std::string& socketPath) {
    const std::string folder = folderOf(socketPath);
    if (folder.empty())
        return "the desktop address " + socketPath + " names no folder of its own";
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return errno == ENOENT ? std::string() : "cannot read " + folder + ": " + std::strerror(errno);
    return folderProblem(folder, st);
}

} // namespace qzn::desktop::wire
