#pragma once
// Value types of the desktop: handles, message values, rectangles, window procedures.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qzn::desktop {

using Hwnd = std::uint32_t;       // window handle; 0 is "no window"
using Msg = std::uint32_t;        // message number
using WParam = std::uint64_t;     // WPARAM
using LParam = std::int64_t;      // LPARAM
using LResult = std::int64_t;     // LRESULT
using Pid = std::uint32_t;        // process id; 0 is "no process"
using HookHandle = std::uint32_t; // HHOOK; 0 on failure
using TimerIdPtr = std::uint64_t; // UINT_PTR timer identifier

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool operator==(const Rect&) const = default;
};

// WINDOWPOS: lParam of WM_WINDOWPOSCHANGING (the procedure may change the placement asked for)
// and WM_WINDOWPOSCHANGED. x, y are parent-client coordinates (screen for a top-level window).
struct WindowPos {
    Hwnd hwnd = 0;
    Hwnd insertAfter = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    std::uint32_t flags = 0; // SWP_*
};

// The non-client frame around a window's client area, in pixels.
struct FrameInsets {
    int left = 0;
    int top = 0; // border and caption bar
    int right = 0;
    int bottom = 0;
    bool operator==(const FrameInsets&) const = default;
};

// A window procedure. It is a value with identity: setWindowProc returns the previous one,
// which a subclassing procedure keeps, compares and calls through callWindowProc.
using WndProcFn = std::function<LResult(Hwnd, Msg, WParam, LParam)>;
using WndProc = std::shared_ptr<const WndProcFn>;
inline WndProc makeWndProc(WndProcFn fn) {
    return std::make_shared<const WndProcFn>(std::move(fn));
}

// A timer callback (TIMERPROC): window, WM_TIMER, timer id, tick count in ms.
using TimerProc = std::function<void(Hwnd, Msg, TimerIdPtr, std::uint32_t)>;

// A low-level keyboard hook procedure (HOOKPROC): code, the key message, and lParam the
// address of a KbdLlHookStruct.
using HookProc = std::function<LResult(int code, WParam, LParam)>;

// KBDLLHOOKSTRUCT.
struct KbdLlHookStruct {
    std::uint32_t vkCode = 0;
    std::uint32_t scanCode = 0;
    std::uint32_t flags = 0; // LLKHF_*
    std::uint32_t time = 0;
    std::uint64_t extraInfo = 0;
};

struct ProcessInfo {
    Pid pid = 0;
    std::string exeName; // e.g. "aliim.exe"
    bool hung = false;
};

} // namespace qzn::desktop
