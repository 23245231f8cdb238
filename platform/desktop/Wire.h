#pragma once
// The desktop service's wire protocol: length-prefixed frames over a local stream socket.
// A frame is a 32-bit little-endian length, then the body: a type byte, a 32-bit id and the
// fields of that type (integers little-endian, strings as a 32-bit length and the bytes).
// Bodies are bounded (kMaxFrame); a peer that sends more, or a body that does not parse,
// loses its connection.

#include "platform/desktop/Types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzn::desktop::wire {

inline constexpr std::uint32_t kMaxFrame = 16u << 20;
inline constexpr std::uint32_t kMaxText = 8u << 20;      // one string field
inline constexpr std::uint32_t kMaxListItems = 1u << 20; // handles in one list
inline constexpr std::uint32_t kProtocolVersion = 2;

enum class FrameType : std::uint8_t {
    Hello = 1,    // client -> service: version, exe name, OS pid; answered by a Response (pid)
    Request = 2,  // client -> service: op and its arguments
    Response = 3, // service -> client: the answer to a Hello or Request of the same id
    // Call and HookCall end with a flag: whether the host waits (itself or through the programs
    // it waits on) for the answer of the program that caused the call; a host handles such a
    // call also while it waits for an answer of its own, and any other once it is back in its loop.
    Call = 4,      // service -> host: a message sent to one of its windows; answered by a CallReply
    CallReply = 5, // host -> service: the result of a Call or a HookCall
    Deliver = 6,   // service -> host: a posted message, a notice or a focus change for its window
    Gone = 7,      // service -> host: its window is destroyed (WM_DESTROY runs, the procedure goes)
    HookCall = 8,  // service -> host: a key event for its low-level keyboard hook
    Destroy = 9,   // service -> host: destroy its window (the shell ended the task)
};

// What a Request asks of the desktop.
enum class Op : std::uint16_t {
    AddProcess = 1,
    EndProcess,
    Processes,
    SetHung,
    SetReplyDelay,
    AddWindow,
    Subtree,
    RemoveWindow,
    WindowInfo,
    SetTitle,
    SetParent,
    SetWindowLong,
    Find,
    Descendants,
    ZOrder,
    Relative,
    WindowAt,
    Show,
    SetPos,
    Focus,
    Activate,
    SetFocus,
    RegisterMessage,
    Send,
    Post,
    AddShellHook,
    RemoveShellHook,
    ReplaceWindow,
    EndTask,
    OpenClipboard,
    CloseClipboard,
    EmptyClipboard,
    SetClipboardText,
    GetClipboardText,
    ClipboardState,
    KeyEvent,
    MapVirtualKey,
    KeyState,
    AddHook,
    RemoveHook,
    Cursor,
    SetCursor,
    ClipCursor,
    MouseEvent,
    Flash,
    Metrics,
    SetScreenSize,
    StoreDocument,
    TakeDocument,
    SetLayered,
    LayeredAlpha,
};

// How a sent message's lParam travels: as a number, or the data it points to.
enum class Carry : std::uint8_t {
    Value = 0,
    Text = 1,   // WM_SETTEXT: a UTF-8 C string
    Buffer = 2, // WM_GETTEXT: a byte buffer of wParam bytes, filled by the receiver
};

class Writer {
public:
    Writer& u8(std::uint8_t v);
    Writer& u16(std::uint16_t v);
    Writer& u32(std::uint32_t v);
    Writer& u64(std::uint64_t v);
    Writer& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Writer& i64(std::int64_t v) { return u64(static_cast<std::uint64_t>(v)); }
    Writer& boolean(bool v) { return u8(v ? 1 : 0); }
    Writer& str(std::string_view s);
    Writer& optStr(const std::optional<std::string>& s);
    Writer& handles(const std::vector<std::uint32_t>& list);
    const std::string& bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Reads fields; a read past the end or an oversized field marks it failed and gives zeros.
class Reader {
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}
    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::uint64_t u64();
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    bool boolean() { return u8() != 0; }
    std::string str();
    std::optional<std::string> optStr();
    std::vector<std::uint32_t> handles();
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos == m_bytes.size(); }
    // Everything read, nothing left over.
    bool complete() const { return m_ok && atEnd(); }
    void fail() { m_ok = false; }

private:
    bool need(std::size_t n);
    std::string_view m_bytes;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

// A whole frame, with its length prefix, ready to write.
std::string frame(FrameType type, std::uint32_t id, const std::string& fields);

struct Frame {
    FrameType type{};
    std::uint32_t id = 0;
    std::string fields;
};

// Cuts frames out of the bytes read from a stream.
class FrameBuffer {
public:
    void append(const char* data, std::size_t n) { m_buffer.append(data, n); }
    // The next whole frame; nullopt when more bytes are needed or on an error (see error()).
    std::optional<Frame> next();
    const std::string& error() const { return m_error; }
    bool buffered() const { return m_buffer.size() > m_start; }

private:
    std::string m_buffer;
    std::size_t m_start = 0;
    std::string m_error;
};

// One window as a WindowInfo request answers it.
struct WindowInfo {
    bool exists = false;
    std::string className;
    std::string title;
    std::uint32_t parent = 0;
    std::vector<std::uint32_t> children;
    std::uint32_t owner = 0;
    std::uint32_t root = 0;
    std::int32_t rect[4] = {0, 0, 0, 0};   // as stored (parent-relative for a child)
    std::int32_t screen[4] = {0, 0, 0, 0}; // screen pixels
    std::int32_t client[4] = {0, 0, 0, 0}; // the client area: (0, 0, width, height)
    std::uint32_t style = 0;               // with WS_VISIBLE / WS_MINIMIZE / WS_MAXIMIZE
    std::uint32_t exStyle = 0;
    std::int32_t id = 0;
    std::int64_t userData = 0;
    bool visible = false; // it and every ancestor
    bool minimized = false;
    bool maximized = false;
    bool topmost = false;
};
void writeRect(Writer& w, const Rect& r);
Rect readRect(Reader& r);
void writeWindowInfo(Writer& w, const WindowInfo& info);
WindowInfo readWindowInfo(Reader& r);

// Writes all bytes (blocking, EINTR retried); false when the peer is gone.
bool writeAll(int fd, std::string_view bytes);

// The socket address of this session's desktop: $QZN_DESKTOP, else a per-user default in
// $XDG_RUNTIME_DIR or the temporary folder ($TMPDIR, else /tmp).
std::string desktopAddress();
// Makes sure the socket's folder exists, belongs to this user and only this user can reach it
// (mode 0700); *made tells whether it was made now. Returns an error text, empty on success.
std::string prepareSocketFolder(const std::string& socketPath, bool* made = nullptr);
// What keeps a program from trusting the socket's folder (another user's, or one that others
// can reach); empty when it is fine or does not exist yet.
std::string socketFolderProblem(const std::string& socketPath);

} // namespace qzn::desktop::wire
