/*
 * Declares free functions named after Win32 calls, and each one forwards to the Desktop returned
 * by current(), looked up again on every call. This lets calling code keep its Windows shape. Most
 * are one-line forwards, and a few adapt the shape: the rect getters copy an optional into an out
 * parameter, getAncestor chooses between root and parent, the clipboard format test narrows to
 * text, and the twips helpers derive their scale from the logical DPI.
 */
#pragma once
// The Windows-like calls the programs make, on the current desktop (desktop::current()).

#include "platform/desktop/Desktop.h"

#include <cmath>
#include <optional>
#include <string>

namespace qzn::desktop {

using OptText = std::optional<std::string>;

// Windows and processes.
inline Hwnd createWindow(const WindowSpec& spec) {
    return current().createWindow(spec);
}
inline bool destroyWindow(Hwnd h) {
    return current().destroyWindow(h);
}
inline bool isWindow(Hwnd h) {
    return current().isWindow(h);
}
inline std::string getClassName(Hwnd h) {
    return current().className(h);
}
inline std::string getWindowText(Hwnd h) {
    return current().windowText(h);
}
inline int getWindowTextLength(Hwnd h) {
    // Fetches the whole text and returns its size in bytes.
    return static_cast<int>(current().windowText(h).size());
}
inline bool setWindowText(Hwnd h, const std::string& text) {
    return current().setWindowText(h, text);
}
inline bool appendWindowText(Hwnd h, const std::string& more) {
    return current().appendWindowText(h, more);
}
inline Hwnd getParent(Hwnd h) {
    return current().parent(h);
}
inline Hwnd setParent(Hwnd h, Hwnd newParent) {
    return current().setParent(h, newParent);
}
inline Hwnd getAncestor(Hwnd h, int flags) {
    // Only GA_ROOT is told apart; any other flag gives the direct parent.
    return flags == GA_ROOT ? current().rootOf(h) : current().parent(h);
}
inline Pid getWindowThreadProcessId(Hwnd h) {
    return current().windowProcessId(h);
}
inline Pid getCurrentProcessId() {
    return current().currentProcessId();
}
inline std::int64_t getWindowLong(Hwnd h, int index) {
    return current().getWindowLong(h, index);
}
inline std::int64_t setWindowLong(Hwnd h, int index, std::int64_t value) {
    return current().setWindowLong(h, index, value);
}

// Finding.
inline Hwnd findWindow(const OptText& className, const OptText& title) {
    return current().findWindow(className, title);
}
inline Hwnd findWindowEx(Hwnd parent, Hwnd childAfter, const OptText& className, const OptText& title) {
    return current().findWindowEx(parent, childAfter, className, title);
}
inline bool enumChildWindows(Hwnd parent, const std::function<bool(Hwnd)>& callback) {
    return current().enumChildWindows(parent, callback);
}
inline bool enumWindows(const std::function<bool(Hwnd)>& callback) {
    return current().enumWindows(callback);
}
inline Hwnd getWindow(Hwnd h, int relation) {
    return current().getWindow(h, relation);
}
inline Hwnd windowFromPoint(Point p) {
    return current().windowFromPoint(p);
}

// State and placement.
inline bool isWindowVisible(Hwnd h) {
    return current().isWindowVisible(h);
}
inline bool isIconic(Hwnd h) {
    return current().isIconic(h);
}
inline bool isZoomed(Hwnd h) {
    return current().isZoomed(h);
}
inline bool showWindow(Hwnd h, int command) {
    return current().showWindow(h, command);
}
inline bool setWindowPos(Hwnd h, Hwnd insertAfter, int x, int y, int cx, int cy, std::uint32_t flags) {
    return current().setWindowPos(h, insertAfter, x, y, cx, cy, flags);
}
inline bool moveWindow(Hwnd h, int x, int y, int width, int height) {
    return current().moveWindow(h, x, y, width, height);
}
inline bool getWindowRect(Hwnd h, Rect& out) {
    // out is written only when the desktop has a rect; on failure it keeps its previous contents
    // and the result is false.
    auto r = current().windowRect(h);
    if (r)
        out = *r;
    return r.has_value();
}
inline bool getClientRect(Hwnd h, Rect& out) {
    // Uses the same contract as getWindowRect, here for the client area.
    auto r = current().clientRect(h);
    if (r)
        out = *r;
    return r.has_value();
}

// Activation and focus.
inline Hwnd getForegroundWindow() {
    return current().foregroundWindow();
}
inline bool setForegroundWindow(Hwnd h) {
    return current().setForegroundWindow(h);
}
inline Hwnd getActiveWindow() {
    return current().activeWindow();
}
inline Hwnd setActiveWindow(Hwnd h) {
    return current().setActiveWindow(h);
}
inline Hwnd getFocus() {
    return current().focusWindow();
}
inline Hwnd setFocus(Hwnd h) {
    return current().setFocus(h);
}
inline bool bringWindowToTop(Hwnd h) {
    return current().bringWindowToTop(h);
}

// Messages and procedures.
inline Msg registerWindowMessage(const std::string& name) {
    return current().registerWindowMessage(name);
}
inline LResult sendMessage(Hwnd h, Msg msg, WParam w, LParam l) {
    return current().sendMessage(h, msg, w, l);
}
inline LResult sendMessageTimeout(Hwnd h, Msg msg, WParam w, LParam l, std::uint32_t flags,
                                  std::uint32_t timeoutMs, LResult* result) {
    return current().sendMessageTimeout(h, msg, w, l, flags, timeoutMs, result);
}
inline bool postMessage(Hwnd h, Msg msg, WParam w, LParam l) {
    return current().postMessage(h, msg, w, l);
}
inline WndProc getWindowProc(Hwnd h) {
    return current().windowProc(h);
}
// SetWindowLong(hwnd, GWL_WNDPROC, proc).
inline WndProc setWindowProc(Hwnd h, WndProc proc) {
    return current().setWindowProc(h, std::move(proc));
}
inline LResult callWindowProc(const WndProc& proc, Hwnd h, Msg msg, WParam w, LParam l) {
    return current().callWindowProc(proc, h, msg, w, l);
}
inline LResult defWindowProc(Hwnd h, Msg msg, WParam w, LParam l) {
    return current().defWindowProc(h, msg, w, l);
}
// WM_SETTEXT with a UTF-8 text.
inline LResult sendSetText(Hwnd h, const std::string& text) {
    // The LParam is text.c_str(), which is valid only while this call runs, so a handler must copy
    // the text and not keep the pointer.
    return current().sendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LParam>(text.c_str()));
}
// WM_GETTEXT into a buffer of maxBytes (the text is cut on a character boundary).
std::string sendGetText(Hwnd h, std::size_t maxBytes = 65536);

// Shell hook.
inline bool registerShellHookWindow(Hwnd h) {
    return current().registerShellHookWindow(h);
}
inline bool deregisterShellHookWindow(Hwnd h) {
    return current().deregisterShellHookWindow(h);
}

// Timers.
inline TimerIdPtr setTimer(Hwnd h, TimerIdPtr id, std::uint32_t elapseMs, TimerProc callback = {}) {
    return current().setTimer(h, id, elapseMs, std::move(callback));
}
inline bool killTimer(Hwnd h, TimerIdPtr id) {
    return current().killTimer(h, id);
}

// Clipboard.
inline bool openClipboard(Hwnd owner) {
    return current().openClipboard(owner);
}
inline bool closeClipboard() {
    return current().closeClipboard();
}
inline bool emptyClipboard() {
    return current().emptyClipboard();
}
inline bool setClipboardText(const std::string& text) {
    return current().setClipboardText(text);
}
inline std::optional<std::string> getClipboardText() {
    return current().getClipboardText();
}
inline bool isClipboardFormatAvailable(std::uint32_t format) {
    // The format is tested first, so any format other than the two text formats gives false
    // without asking the desktop; the two text formats report true only when the desktop holds
    // text.
    return (format == CF_UNICODETEXT || format == CF_TEXT) && current().isClipboardTextAvailable();
}

// Keyboard and mouse.
inline void keybdEvent(std::uint32_t vk, std::uint32_t scan, std::uint32_t flags, std::uint64_t extra = 0) {
    current().keybdEvent(vk, scan, flags, extra);
}
inline std::uint32_t mapVirtualKey(std::uint32_t code, std::uint32_t mapType) {
    return current().mapVirtualKey(code, mapType);
}
inline std::int16_t getAsyncKeyState(std::uint32_t vk) {
    return current().getAsyncKeyState(vk);
}
inline HookHandle setWindowsHookEx(int idHook, HookProc proc) {
    return current().setWindowsHookEx(idHook, std::move(proc));
}
inline bool unhookWindowsHookEx(HookHandle hook) {
    return current().unhookWindowsHookEx(hook);
}
inline LResult callNextHookEx(HookHandle hook, int code, WParam w, LParam l) {
    return current().callNextHookEx(hook, code, w, l);
}
inline bool getCursorPos(Point& out) {
    // Always reports success, because cursorPos returns a point and has no failure to pass on.
    out = current().cursorPos();
    return true;
}
inline bool setCursorPos(int x, int y) {
    return current().setCursorPos(x, y);
}
inline bool clipCursor(const std::optional<Rect>& rect) {
    return current().clipCursor(rect);
}
inline void mouseEvent(std::uint32_t flags, int dx, int dy) {
    current().mouseEvent(flags, dx, dy);
}
// Moves the cursor to a screen point and clicks the left button there.
inline void clickAt(Point p) {
    // The cursor moves first so that the click lands at p; a single mouseEvent call with both the
    // down and up flags and zero offsets presses and releases the button at the new position.
    current().setCursorPos(p.x, p.y);
    current().mouseEvent(MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP, 0, 0);
}

// Shell odds and ends.
inline bool flashWindow(Hwnd h, bool invert) {
    return current().flashWindow(h, invert);
}
inline bool setLayeredWindowAttributes(Hwnd h, std::uint32_t colorKey, std::uint8_t alpha,
                                       std::uint32_t flags) {
    return current().setLayeredWindowAttributes(h, colorKey, alpha, flags);
}
inline int getSystemMetrics(int index) {
    return current().systemMetrics(index);
}
inline Rect workArea() {
    return current().workArea();
}
inline int logicalDpi() {
    return current().logicalDpi();
}
// Screen.TwipsPerPixelX/Y: 15 at 96 DPI.
inline int twipsPerPixel() {
    // Uses integer division of TWIPS_PER_INCH by the DPI, which gives 15 at 96 DPI, 12 at 120 and
    // 10 at 144. A DPI that does not divide evenly, such as 110, truncates to 13.
    return TWIPS_PER_INCH / current().logicalDpi();
}
inline int twipsToPixels(double twips) {
    // Divides by the whole-twips scale and rounds to the nearest pixel: 1000 twips at 96 DPI is
    // 1000 / 15 = 66.67, giving 67.
    return static_cast<int>(std::lround(twips / twipsPerPixel()));
}
inline int pixelsToTwips(int pixels) {
    // This reverses twipsToPixels only up to its rounding: 67 pixels gives back 1005 twips, not
    // 1000.
    return pixels * twipsPerPixel();
}

// Browser pane documents.
inline LResult lresultFromDocument(const std::string& html) {
    return current().lresultFromDocument(html);
}
inline std::optional<std::string> documentFromLresult(LResult lresult) {
    return current().documentFromLresult(lresult);
}

// The executables' process ids, in pid order, whose name equals exeName (case-insensitive).
std::vector<Pid> processIdsNamed(const std::string& exeName);

} // namespace qzn::desktop
