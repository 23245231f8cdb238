#pragma once
// The state of the desktop, apart from how callers reach it and from anything that runs code:
// windows and their tree and z-order, processes, activation and focus, shell-hook windows,
// registered messages, the clipboard, the key state, the cursor, the screen and pane documents.
// Operations change the state and leave what callers must deliver (shell notices, activation
// and focus changes) in an outbox. Window procedures, timers and hooks run code of a process
// and live with the Desktop implementation, not here.

#include "platform/desktop/Constants.h"
#include "platform/desktop/Types.h"

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qzn::desktop {

// The frame a top-level window of this style has: a caption bar (small for a tool window) with
// WS_CAPTION, a sizing border with WS_THICKFRAME, a thin one with a caption or WS_BORDER.
FrameInsets frameOfStyle(std::uint32_t style, std::uint32_t exStyle);

struct WindowRecord {
    Hwnd hwnd = 0;
    std::string className;
    std::string title;
    Hwnd parent = 0;
    std::vector<Hwnd> children; // creation order
    Pid owner = 0;
    Rect rect; // screen pixels for a top-level window, parent-relative for a child
    Rect restoreRect;
    std::uint32_t style = 0; // without WS_VISIBLE / WS_MINIMIZE / WS_MAXIMIZE (kept in the flags)
    std::uint32_t exStyle = 0;
    int id = 0;
    std::int64_t userData = 0;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool announced = false; // the shell has told of it (HSHELL_WINDOWCREATED)
    bool flashing = false;
    std::optional<std::uint8_t> alpha; // SetLayeredWindowAttributes with LWA_ALPHA
    bool destroying = false;
    Hwnd lastFocus = 0; // for a top-level window: the descendant that had the focus
    bool topmost() const { return (exStyle & WS_EX_TOPMOST) != 0; }
};

struct ShellNotice {
    WParam code = 0;
    Hwnd hwnd = 0;
};

// One change of the active window and/or focus, for WM_ACTIVATE / WM_KILLFOCUS / WM_SETFOCUS.
struct FocusChange {
    Hwnd oldActive = 0;
    Hwnd newActive = 0;
    Hwnd oldFocus = 0;
    Hwnd newFocus = 0;
};

class DesktopModel {
public:
    // Starts with the shell's process ("explorer.exe") and its taskbar windows
    // "Shell_TrayWnd" (with "ReBarWindow32" and "TrayNotifyWnd") along the screen's bottom.
    DesktopModel();

    // ---- processes
    Pid addProcess(const std::string& exeName);
    bool removeProcess(Pid pid); // the caller destroys its windows first
    const ProcessInfo* process(Pid pid) const;
    std::vector<ProcessInfo> processes() const;
    void setHung(Pid pid, bool hung);
    bool isHung(Pid pid) const;
    void setReplyDelay(Pid pid, int ms);
    int replyDelay(Pid pid) const;
    Pid shellProcess() const { return m_shellPid; }
    Hwnd taskbar() const { return m_taskbar; }

    // ---- windows
    // Adds the record hidden; WS_VISIBLE in the style is left to the caller to show.
    Hwnd addWindow(const std::string& className, const std::string& title, Hwnd parent, Rect rect,
                   std::uint32_t style, std::uint32_t exStyle, int id, Pid owner);
    const WindowRecord* window(Hwnd hwnd) const;
    WindowRecord* window(Hwnd hwnd);
    // The window and its descendants, parent before children (destroy order of WM_DESTROY).
    std::vector<Hwnd> subtree(Hwnd hwnd) const;
    // Removes the window and its descendants; announces the destruction and moves activation.
    void removeWindow(Hwnd hwnd);
    std::vector<Hwnd> windowsOf(Pid pid) const; // top-level windows of the process
    Hwnd setParent(Hwnd hwnd, Hwnd newParent);
    Hwnd rootOf(Hwnd hwnd) const;
    std::uint32_t fullStyle(Hwnd hwnd) const; // with WS_VISIBLE / WS_MINIMIZE / WS_MAXIMIZE
    void setFullStyle(Hwnd hwnd, std::uint32_t style);

    // ---- finding
    Hwnd find(Hwnd parent, Hwnd childAfter, const std::optional<std::string>& className,
              const std::optional<std::string>& title) const;
    std::vector<Hwnd> descendants(Hwnd parent) const;            // depth-first, creation order
    const std::vector<Hwnd>& zOrder() const { return m_zOrder; } // top-level, front first
    Hwnd relative(Hwnd hwnd, int relation) const;
    Hwnd windowAt(Point p) const;

    // ---- state and placement
    bool isVisible(Hwnd hwnd) const; // it and every ancestor
    bool show(Hwnd hwnd, int command);
    bool setPos(Hwnd hwnd, Hwnd insertAfter, int x, int y, int cx, int cy, std::uint32_t flags);
    std::optional<Rect> screenRect(Hwnd hwnd) const;
    // A top-level window's frame (none for a child or a minimised window).
    FrameInsets frame(Hwnd hwnd) const;
    // The client area's top-left corner on the screen; children are placed from it.
    std::optional<Point> clientOrigin(Hwnd hwnd) const;
    // (0, 0, width, height) of the client area; empty while minimised.
    std::optional<Rect> clientRect(Hwnd hwnd) const;
    bool setTopmost(Hwnd hwnd, bool topmost);
    void bringToFront(Hwnd hwnd);

    // ---- activation and focus
    Hwnd active() const { return m_active; }
    Hwnd focus() const { return m_focus; }
    bool activate(Hwnd hwnd); // its top-level window, brought to the front
    Hwnd setFocus(Hwnd hwnd);

    // ---- shell hook
    bool addShellHookWindow(Hwnd hwnd);
    bool removeShellHookWindow(Hwnd hwnd);
    std::vector<Hwnd> shellHookWindows() const; // in registration order
    void notify(WParam code, Hwnd hwnd);

    // ---- outbox
    std::vector<ShellNotice> takeNotices();
    std::vector<FocusChange> takeFocusChanges();

    // ---- registered messages
    Msg registerMessage(const std::string& name);

    // ---- clipboard
    bool openClipboard(Pid pid, Hwnd owner);
    bool closeClipboard(Pid pid);
    bool emptyClipboard(Pid pid);
    bool setClipboardText(Pid pid, const std::string& text);
    std::optional<std::string> clipboardText(Pid pid) const; // needs it open by pid
    std::optional<std::string> peekClipboard() const { return m_clipboardText; }
    Pid clipboardHolder() const { return m_clipboardHolder; }
    Hwnd clipboardOwner() const { return m_clipboardOwner; }

    // ---- keyboard
    void setKeyDown(std::uint32_t vk, bool down);
    bool isKeyDown(std::uint32_t vk) const;

    // ---- cursor and screen
    Point cursor() const { return m_cursor; }
    bool setCursor(Point p);
    void setClip(const std::optional<Rect>& rect);
    std::optional<Rect> clip() const { return m_clip; }
    int screenWidth() const { return m_screenWidth; }
    int screenHeight() const { return m_screenHeight; }
    void setScreenSize(int width, int height); // also moves the taskbar to the new bottom
    Rect workArea() const;

    // ---- flashing
    bool flash(Hwnd hwnd, bool invert);

    // ---- layered windows
    // Needs WS_EX_LAYERED; LWA_ALPHA sets the opacity (255 opaque). False for no window or one
    // that is not layered.
    bool setLayered(Hwnd hwnd, std::uint8_t alpha, std::uint32_t flags);
    // The opacity set, while the window is layered.
    std::optional<std::uint8_t> layeredAlpha(Hwnd hwnd) const;

    // ---- pane documents
    LResult storeDocument(const std::string& html);
    std::optional<std::string> takeDocument(LResult cookie);

private:
    void unlinkFromParent(Hwnd hwnd);
    void placeInZOrder(Hwnd hwnd);
    void activateNext(Hwnd leaving);
    void changeActivation(Hwnd newActive, Hwnd newFocus);
    bool announceable(const WindowRecord& w) const;

    std::map<Hwnd, WindowRecord> m_windows;
    std::vector<Hwnd> m_zOrder;
    std::map<Pid, ProcessInfo> m_processes;
    std::map<Pid, int> m_replyDelays;
    Pid m_nextPid = 1000;
    Hwnd m_nextHwnd = 0x00010010;
    Pid m_shellPid = 0;
    Hwnd m_taskbar = 0;
    Hwnd m_active = 0;
    Hwnd m_focus = 0;
    std::vector<Hwnd> m_shellHookWindows;
    std::vector<ShellNotice> m_notices;
    std::vector<FocusChange> m_focusChanges;
    std::map<std::string, Msg> m_registered; // by lower-cased name
    Msg m_nextRegistered = REGISTERED_MESSAGE_FIRST;
    std::optional<std::string> m_clipboardText;
    Pid m_clipboardHolder = 0;
    Hwnd m_clipboardOwner = 0;
    Hwnd m_clipboardOpenWindow = 0;
    std::set<std::uint32_t> m_keysDown;
    Point m_cursor;
    std::optional<Rect> m_clip;
    int m_screenWidth = DEFAULT_SCREEN_WIDTH;
    int m_screenHeight = DEFAULT_SCREEN_HEIGHT;
    std::map<LResult, std::string> m_documents;
    LResult m_nextDocument = 1;
};

} // namespace qzn::desktop
