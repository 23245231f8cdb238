/*
 * Keeps an in-memory model of a Windows-style desktop: window records in a map, linked into a
 * parent/children tree, plus a front-first list of top-level windows, processes, activation and
 * focus, the clipboard, the cursor and the screen. Mutating calls such as addWindow, show, setPos
 * and removeWindow update the records and then go through placeInZOrder, activate/activateNext and
 * changeActivation. Those append FocusChange entries, and notify appends shell notices; both
 * queues grow until takeFocusChanges or takeNotices drains them. The constructor must build the
 * shell process and taskbar first, because workArea and activateNext read m_taskbar. Pointers from
 * window() point into a std::map and stay valid only until that entry is erased.
 */
#include "platform/desktop/DesktopModel.h"

#include <algorithm>
#include <utility>

namespace qzn::desktop {

namespace {

// Lower-cases only the bytes A to Z in its by-value copy and leaves every other byte unchanged, so
// "Shell_TrayWnd" becomes "shell_traywnd" and non-ASCII text passes through as is.
std::string asciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The case-insensitive match used by find(): "EDIT" equals "Edit", but non-ASCII letters must
// match exactly.
bool equalsNoCase(const std::string& a, const std::string& b) {
    return asciiLower(a) == asciiLower(b);
}

// Taskbar layout for screen width w: the rebar spans kStartWidth to w - kTrayWidth, and the tray
// spans from there to w. For example, w = 1024 gives a rebar from 60 to 844 and a tray from 844 to
// 1024.
constexpr int kTrayWidth = 180;
constexpr int kStartWidth = 60;
// Cap on documents held by storeDocument that have not yet been taken.
constexpr std::size_t kMaxDocuments = 256;
constexpr int kIconicPos = -32000; // where Windows reports a minimised window
// Frame metrics in pixels, read by frameOfStyle.
constexpr int kCaptionHeight = 22;
constexpr int kToolCaptionHeight = 16;
constexpr int kSizingBorder = 4;
constexpr int kFixedBorder = 3;
constexpr std::uint32_t kBorderStyle = 0x00800000;   // WS_BORDER
constexpr std::uint32_t kDlgFrameStyle = 0x00400000; // WS_DLGFRAME

} // namespace

// Children get no frame. The border width is chosen by priority: sizing frame, then caption or
// dialog frame, then plain border. WS_CAPTION combines the border and dialog-frame bits, so the
// whole mask must be present for a caption bar. Example: WS_CAPTION | WS_THICKFRAME gives {4, 26,
// 4, 4}, where the second value is the border plus the caption; with WS_EX_TOOLWINDOW it gives {4,
// 20, 4, 4}.
FrameInsets frameOfStyle(std::uint32_t style, std::uint32_t exStyle) {
    if (style & WS_CHILD)
        return {};
    const bool caption = (style & WS_CAPTION) == WS_CAPTION;
    int border = 0;
    if (style & WS_THICKFRAME)
        border = kSizingBorder;
    else if (caption || (style & kDlgFrameStyle))
        border = kFixedBorder;
    else if (style & kBorderStyle)
        border = 1;
    const int bar = caption ? ((exStyle & WS_EX_TOOLWINDOW) ? kToolCaptionHeight : kCaptionHeight) : 0;
    return {border, border + bar, border, border};
}

// The taskbar is created as a topmost tool window. Because of that, placeInZOrder keeps it ahead
// of normal windows and announceable never reports it. Its two children get taskbar-relative
// rects.
DesktopModel::DesktopModel() {
    m_shellPid = addProcess("explorer.exe");
    const int w = m_screenWidth;
    const int h = m_screenHeight;
    m_taskbar = addWindow("Shell_TrayWnd", "", 0, {0, h - TASKBAR_HEIGHT, w, h}, WS_POPUP,
                          WS_EX_TOPMOST | WS_EX_TOOLWINDOW, 0, m_shellPid);
    addWindow("ReBarWindow32", "", m_taskbar, {kStartWidth, 0, w - kTrayWidth, TASKBAR_HEIGHT}, WS_CHILD, 0,
              0, m_shellPid);
    addWindow("TrayNotifyWnd", "", m_taskbar, {w - kTrayWidth, 0, w, TASKBAR_HEIGHT}, WS_CHILD, 0, 0,
              m_shellPid);
    // Sets visible directly instead of calling show(), so construction queues no shell notice and
    // no focus change.
    for (Hwnd hwnd : subtree(m_taskbar))
        window(hwnd)->visible = true;
}

// ---- processes

Pid DesktopModel::addProcess(const std::string& exeName) {
    // Pids step by 4 from m_nextPid, and the counter only moves up, so a removed pid is not handed
    // out again.
    const Pid pid = m_nextPid;
    m_nextPid += 4;
    m_processes[pid] = ProcessInfo{pid, exeName, false};
    return pid;
}

// Drops the clipboard hold and the reply delay even when the pid has no record, so a dead process
// cannot keep openClipboard blocked for others. The result reports only whether a record was
// erased.
bool DesktopModel::removeProcess(Pid pid) {
    if (m_clipboardHolder == pid)
        m_clipboardHolder = 0;
    m_replyDelays.erase(pid);
    return m_processes.erase(pid) > 0;
}

const ProcessInfo* DesktopModel::process(Pid pid) const {
    auto it = m_processes.find(pid);
    return it == m_processes.end() ? nullptr : &it->second;
}

// Returns copies in ascending pid order, because m_processes is a std::map.
std::vector<ProcessInfo> DesktopModel::processes() const {
    std::vector<ProcessInfo> out;
    for (const auto& [pid, info] : m_processes)
        out.push_back(info);
    return out;
}

// Unknown pids are ignored, so a hung flag cannot exist before addProcess.
void DesktopModel::setHung(Pid pid, bool hung) {
    auto it = m_processes.find(pid);
    if (it != m_processes.end())
        it->second.hung = hung;
}

bool DesktopModel::isHung(Pid pid) const {
    const ProcessInfo* p = process(pid);
    return p && p->hung;
}

// Negative delays are stored as 0, and replyDelay returns 0 for a pid with no entry.
void DesktopModel::setReplyDelay(Pid pid, int ms) {
    m_replyDelays[pid] = std::max(ms, 0);
}

int DesktopModel::replyDelay(Pid pid) const {
    auto it = m_replyDelays.find(pid);
    return it == m_replyDelays.end() ? 0 : it->second;
}

// ---- windows

Hwnd DesktopModel::addWindow(const std::string& className, const std::string& title, Hwnd parent, Rect rect,
                             std::uint32_t style, std::uint32_t exStyle, int id, Pid owner) {
    // A nonzero parent must already exist; otherwise 0 is returned and nothing is created.
    if (parent != 0 && !window(parent))
        return 0;
    // Handles step by 2 from m_nextHwnd, so each new window gets a fresh handle.
    const Hwnd hwnd = m_nextHwnd;
    m_nextHwnd += 2;
    WindowRecord w;
    w.hwnd = hwnd;
    w.className = className;
    w.title = title;
    w.parent = parent;
    w.owner = owner;
    w.rect = rect;
    // restoreRect starts equal to rect, so unmaximizing before any maximize leaves the window
    // where it is.
    w.restoreRect = rect;
    // The state bits live only in visible, minimized and maximized, which all start false.
    // fullStyle adds them back, so a requested WS_VISIBLE needs a later show().
    w.style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    w.exStyle = exStyle;
    w.id = id;
    m_windows.emplace(hwnd, std::move(w));
    // Children are appended in creation order and never enter m_zOrder. A top-level window goes to
    // the front of its topmost or non-topmost band.
    if (parent)
        window(parent)->children.push_back(hwnd);
    else
        placeInZOrder(hwnd);
    return hwnd;
}

const WindowRecord* DesktopModel::window(Hwnd hwnd) const {
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : &it->second;
}

WindowRecord* DesktopModel::window(Hwnd hwnd) {
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : &it->second;
}

// Pre-order: the window first, then its descendants depth-first. An unknown handle gives an empty
// list.
std::vector<Hwnd> DesktopModel::subtree(Hwnd hwnd) const {
    if (!window(hwnd))
        return {};
    std::vector<Hwnd> out{hwnd};
    for (Hwnd d : descendants(hwnd))
        out.push_back(d);
    return out;
}

// The order of steps matters. The destroyed notice and the activation move happen while every
// record still exists, so rootOf and lastFocus bookkeeping still work. If the active window is
// going, activation passes to the next candidate. If only the focus lies in the subtree, focus
// returns to the active window itself. After that, the subtree is unlinked, and each removed
// handle is also dropped from the shell-hook list and the clipboard owner and open slots.
void DesktopModel::removeWindow(Hwnd hwnd) {
    const WindowRecord* w = window(hwnd);
    if (!w)
        return;
    const std::vector<Hwnd> doomed = subtree(hwnd);
    auto isDoomed = [&](Hwnd h) { return std::find(doomed.begin(), doomed.end(), h) != doomed.end(); };
    if (w->announced)
        notify(HSHELL_WINDOWDESTROYED, hwnd);
    if (isDoomed(m_active)) {
        activateNext(hwnd);
    } else if (isDoomed(m_focus)) {
        changeActivation(m_active, m_active);
    }
    unlinkFromParent(hwnd);
    for (Hwnd h : doomed) {
        std::erase(m_shellHookWindows, h);
        if (m_clipboardOwner == h)
            m_clipboardOwner = 0;
        if (m_clipboardOpenWindow == h)
            m_clipboardOpenWindow = 0;
        m_windows.erase(h);
    }
}

// Walks only m_zOrder, so children are excluded and the result runs front to back.
std::vector<Hwnd> DesktopModel::windowsOf(Pid pid) const {
    std::vector<Hwnd> out;
    for (Hwnd h : m_zOrder)
        if (window(h)->owner == pid)
            out.push_back(h);
    return out;
}

// Removes the handle from its parent's children or, for a top-level window, from m_zOrder. The
// record's parent field is left for the caller to reset.
void DesktopModel::unlinkFromParent(Hwnd hwnd) {
    WindowRecord* w = window(hwnd);
    if (!w)
        return;
    if (w->parent) {
        if (WindowRecord* p = window(w->parent))
            std::erase(p->children, hwnd);
    } else {
        std::erase(m_zOrder, hwnd);
    }
}

// Returns the previous parent. That result is also 0 on failure or when the window was top-level,
// so the two cases cannot be told apart by it. Attaching to a parent sets WS_CHILD, clears
// WS_POPUP and keeps rect unchanged, so the same numbers are then read as parent-relative. An
// active window hands activation away when it is attached. Parent 0 clears WS_CHILD and puts the
// window at the front of its band. A window cannot become its own parent, because subtree includes
// the window itself.
Hwnd DesktopModel::setParent(Hwnd hwnd, Hwnd newParent) {
    WindowRecord* w = window(hwnd);
    if (!w || (newParent && !window(newParent)))
        return 0;
    // No cycles: the new parent must not lie in the window's own subtree.
    for (Hwnd h : subtree(hwnd))
        if (h == newParent)
            return 0;
    const Hwnd old = w->parent;
    const bool wasActive = (hwnd == m_active);
    unlinkFromParent(hwnd);
    w->parent = newParent;
    if (newParent) {
        window(newParent)->children.push_back(hwnd);
        w->style |= WS_CHILD;
        w->style &= ~WS_POPUP;
        if (wasActive)
            activateNext(hwnd);
    } else {
        w->style &= ~WS_CHILD;
        placeInZOrder(hwnd);
    }
    return old;
}

// Climbs parent links to the top-level ancestor; an unknown handle gives 0.
Hwnd DesktopModel::rootOf(Hwnd hwnd) const {
    const WindowRecord* w = window(hwnd);
    if (!w)
        return 0;
    while (w->parent)
        w = window(w->parent);
    return w->hwnd;
}

// Minimized takes precedence, so WS_MAXIMIZE is never reported together with WS_MINIMIZE.
std::uint32_t DesktopModel::fullStyle(Hwnd hwnd) const {
    const WindowRecord* w = window(hwnd);
    if (!w)
        return 0;
    std::uint32_t s = w->style;
    if (w->visible)
        s |= WS_VISIBLE;
    if (w->minimized)
        s |= WS_MINIMIZE;
    else if (w->maximized)
        s |= WS_MAXIMIZE;
    return s;
}

// Copies the bits straight into the flags, with no activation, notices or rect changes. Both
// minimized and maximized may be stored, but fullStyle reports only the minimize bit.
void DesktopModel::setFullStyle(Hwnd hwnd, std::uint32_t style) {
    WindowRecord* w = window(hwnd);
    if (!w)
        return;
    w->visible = (style & WS_VISIBLE) != 0;
    w->minimized = (style & WS_MINIMIZE) != 0;
    w->maximized = (style & WS_MAXIMIZE) != 0;
    w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
}

// ---- finding

Hwnd DesktopModel::find(Hwnd parent, Hwnd childAfter, const std::optional<std::string>& className,
                        const std::optional<std::string>& title) const {
    // Parent 0 searches the top-level z-order; otherwise it searches the parent's children in
    // creation order.
    const std::vector<Hwnd>* list = &m_zOrder;
    if (parent) {
        const WindowRecord* p = window(parent);
        if (!p)
            return 0;
        list = &p->children;
    }
    auto it = list->begin();
    // A childAfter that is not in the list makes the search return 0 instead of starting from the
    // beginning.
    if (childAfter) {
        it = std::find(list->begin(), list->end(), childAfter);
        if (it == list->end())
            return 0;
        ++it;
    }
    for (; it != list->end(); ++it) {
        const WindowRecord* w = window(*it);
        // A nullopt class or title matches anything; a given one is compared ignoring ASCII case.
        if (className && !equalsNoCase(w->className, *className))
            continue;
        if (title && !equalsNoCase(w->title, *title))
            continue;
        return w->hwnd;
    }
    return 0;
}

// Parent 0 returns only the top-level z-order, not their children. Any other parent gives a
// pre-order walk in creation order, recursing one level per call.
std::vector<Hwnd> DesktopModel::descendants(Hwnd parent) const {
    std::vector<Hwnd> out;
    if (!parent)
        return m_zOrder;
    const WindowRecord* p = window(parent);
    if (!p)
        return out;
    for (Hwnd c : p->children) {
        out.push_back(c);
        for (Hwnd d : descendants(c))
            out.push_back(d);
    }
    return out;
}

// GW_OWNER always gives 0 here. Siblings are the parent's children or, for a top-level window,
// m_zOrder, so FIRST and NEXT follow front-to-back order at the top. Example: with children [A, B,
// C], NEXT of B is C, NEXT of C is 0, and PREV of A is 0.
Hwnd DesktopModel::relative(Hwnd hwnd, int relation) const {
    const WindowRecord* w = window(hwnd);
    if (!w)
        return 0;
    if (relation == GW_CHILD)
        return w->children.empty() ? 0 : w->children.front();
    if (relation == GW_OWNER)
        return 0;
    const std::vector<Hwnd>& siblings = w->parent ? window(w->parent)->children : m_zOrder;
    auto it = std::find(siblings.begin(), siblings.end(), hwnd);
    switch (relation) {
    case GW_HWNDFIRST:
        return siblings.front();
    case GW_HWNDLAST:
        return siblings.back();
    case GW_HWNDNEXT:
        return (it + 1) == siblings.end() ? 0 : *(it + 1);
    case GW_HWNDPREV:
        return it == siblings.begin() ? 0 : *(it - 1);
    default:
        return 0;
    }
}

// Takes the frontmost visible, non-minimized top-level window whose rect holds the point; hidden
// or minimized windows in front do not block it. The point is then made local to that window's
// client area. Example: a window at (100,100) with frame {4,26,4,4} has client origin (104,126),
// so screen point (150,150) becomes (46,24).
Hwnd DesktopModel::windowAt(Point p) const {
    for (Hwnd top : m_zOrder) {
        const WindowRecord* w = window(top);
        if (!w->visible || w->minimized || !w->rect.contains(p))
            continue;
        Hwnd hit = top;
        const Point origin = *clientOrigin(top);
        Point local{p.x - origin.x, p.y - origin.y};
        // Each pass goes one level down into the first visible child, in creation order, that
        // contains the local point, then subtracts that child's top-left. The loop stops once a
        // pass finds no such child.
        for (bool descended = true; descended;) {
            descended = false;
            for (Hwnd c : window(hit)->children) {
                const WindowRecord* cw = window(c);
                if (cw->visible && cw->rect.contains(local)) {
                    hit = c;
                    local = {local.x - cw->rect.left, local.y - cw->rect.top};
                    descended = true;
                    break;
                }
            }
        }
        return hit;
    }
    return 0;
}

// ---- state and placement

bool DesktopModel::isVisible(Hwnd hwnd) const {
    // Walks upward and returns false at the first hidden window. It returns true once a visible
    // top-level ancestor is reached; an unknown handle gives false.
    for (const WindowRecord* w = window(hwnd); w; w = window(w->parent)) {
        if (!w->visible)
            return false;
        if (!w->parent)
            return true;
    }
    return false;
}

// Only top-level windows without WS_EX_TOOLWINDOW are reported with HSHELL_WINDOWCREATED.
bool DesktopModel::announceable(const WindowRecord& w) const {
    return w.parent == 0 && !(w.exStyle & WS_EX_TOOLWINDOW);
}

// Returns the earlier visibility. An unknown command changes nothing and just returns it. Each
// known command sets the three state flags and chooses whether to activate the window or hand
// activation away.
bool DesktopModel::show(Hwnd hwnd, int command) {
    WindowRecord* w = window(hwnd);
    if (!w)
        return false;
    const bool wasVisible = w->visible;
    const bool topLevel = w->parent == 0;
    bool activate = false;
    bool leave = false; // hand activation to the next window
    // Saves the normal rect only on the first maximize, so maximizing twice does not overwrite it
    // with the work area. Only top-level windows are resized to the work area.
    auto maximize = [&] {
        if (!w->maximized)
            w->restoreRect = w->rect;
        w->maximized = true;
        if (topLevel)
            w->rect = workArea();
    };
    // Puts back the saved rect only when the window is currently maximized.
    auto unmaximize = [&] {
        if (w->maximized)
            w->rect = w->restoreRect;
        w->maximized = false;
    };
    switch (command) {
    case SW_HIDE:
        w->visible = false;
        leave = true;
        break;
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
        w->visible = true;
        w->minimized = false;
        unmaximize();
        activate = true;
        break;
    // Restore undoes one step. From minimized it returns to the previous state, which may be
    // maximized; otherwise it leaves the maximized state.
    case SW_RESTORE:
        w->visible = true;
        if (w->minimized)
            w->minimized = false;
        else
            unmaximize();
        activate = true;
        break;
    case SW_SHOWNOACTIVATE:
        w->visible = true;
        if (w->minimized)
            w->minimized = false;
        else
            unmaximize();
        break;
    // Keeps maximized as it is, so a later SW_RESTORE goes back to the maximized rect.
    case SW_SHOWMINIMIZED:
        w->visible = true;
        w->minimized = true;
        activate = true;
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        w->visible = true;
        w->minimized = true;
        leave = true;
        break;
    case SW_SHOWMAXIMIZED:
        w->visible = true;
        w->minimized = false;
        maximize();
        activate = true;
        break;
    case SW_SHOW:
        w->visible = true;
        activate = true;
        break;
    case SW_SHOWNA:
        w->visible = true;
        break;
    default:
        return wasVisible;
    }
    // Queued at most once per window, and before any activation notice.
    if (w->visible && topLevel && !w->announced && announceable(*w)) {
        w->announced = true;
        notify(HSHELL_WINDOWCREATED, hwnd);
    }
    // Only top-level windows take activation. Hiding or minimizing the active window passes
    // activation on. For a child, a leaving command returns any focus inside its subtree to the
    // active window.
    if (topLevel) {
        if (activate)
            this->activate(hwnd);
        else if (leave && m_active == hwnd)
            activateNext(hwnd);
    } else if (leave && m_focus) {
        // A hidden control gives the focus back to its top-level window.
        for (Hwnd h : subtree(hwnd))
            if (h == m_focus) {
                changeActivation(m_active, m_active);
                break;
            }
    }
    return wasVisible;
}

// Moving keeps the size, and sizing keeps the top-left; negative sizes are clamped to 0. Example:
// rect (10,10,110,60) with x=50, y=40, cx=200, cy=-5 becomes (50,40,150,90) after the move and
// (50,40,250,40) after the resize.
bool DesktopModel::setPos(Hwnd hwnd, Hwnd insertAfter, int x, int y, int cx, int cy, std::uint32_t flags) {
    WindowRecord* w = window(hwnd);
    if (!w)
        return false;
    if (!(flags & SWP_NOMOVE)) {
        const int width = w->rect.width();
        const int height = w->rect.height();
        w->rect = {x, y, x + width, y + height};
    }
    if (!(flags & SWP_NOSIZE)) {
        w->rect.right = w->rect.left + std::max(cx, 0);
        w->rect.bottom = w->rect.top + std::max(cy, 0);
    }
    // The restore rect follows only in the normal state, so moving a maximized or minimized window
    // keeps where it will restore to.
    if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE))
        if (!w->maximized && !w->minimized)
            w->restoreRect = w->rect;
    const bool topLevel = w->parent == 0;
    // Only top-level windows are reordered. HWND_TOP goes through placeInZOrder, so a normal
    // window stays behind the topmost ones. HWND_BOTTOM and insert-after bypass the bands. An
    // insertAfter that exists but is not in m_zOrder, such as a child, puts the window last.
    if (!(flags & SWP_NOZORDER) && topLevel) {
        if (insertAfter == HWND_TOPMOST) {
            setTopmost(hwnd, true);
        } else if (insertAfter == HWND_NOTOPMOST) {
            setTopmost(hwnd, false);
        } else if (insertAfter == HWND_TOP) {
            placeInZOrder(hwnd);
        } else if (insertAfter == HWND_BOTTOM) {
            std::erase(m_zOrder, hwnd);
            m_zOrder.push_back(hwnd);
        } else if (window(insertAfter) && insertAfter != hwnd) {
            std::erase(m_zOrder, hwnd);
            auto it = std::find(m_zOrder.begin(), m_zOrder.end(), insertAfter);
            m_zOrder.insert(it == m_zOrder.end() ? it : it + 1, hwnd);
        }
    }
    // Showing uses SW_SHOWNA, so it never activates by itself; activation follows unless
    // SWP_NOACTIVATE is set, and only for a visible top-level window.
    if (flags & SWP_SHOWWINDOW)
        show(hwnd, SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW)
        show(hwnd, SW_HIDE);
    if (!(flags & SWP_NOACTIVATE) && topLevel && w->visible)
        activate(hwnd);
    return true;
}

// A minimized top-level window reports a fixed small rect at kIconicPos. A child's rect is shifted
// by its parent's client origin, which recurses up the ancestors. Example: a child at (5,5) inside
// a parent at (100,100) with frame {4,26,4,4} starts at (109,131).
std::optional<Rect> DesktopModel::screenRect(Hwnd hwnd) const {
    const WindowRecord* w = window(hwnd);
    if (!w)
        return std::nullopt;
    if (!w->parent && w->minimized)
        return Rect{kIconicPos, kIconicPos, kIconicPos + 160, kIconicPos + 28};
    Rect r = w->rect;
    if (w->parent) {
        const Point origin = *clientOrigin(w->parent);
        r.left += origin.x;
        r.right += origin.x;
        r.top += origin.y;
        r.bottom += origin.y;
    }
    return r;
}

// With no frame, a child's client origin equals its window origin.
FrameInsets DesktopModel::frame(Hwnd hwnd) const {
    const WindowRecord* w = window(hwnd);
    if (!w || w->parent || w->minimized)
        return {};
    return frameOfStyle(w->style, w->exStyle);
}

// The window's screen top-left plus the left and top insets; children's rects are relative to this
// point.
std::optional<Point> DesktopModel::clientOrigin(Hwnd hwnd) const {
    const auto r = screenRect(hwnd);
    if (!r)
        return std::nullopt;
    const FrameInsets f = frame(hwnd);
    return Point{r->left + f.left, r->top + f.top};
}

// The rect minus all four insets, floored at 0. Example: a 300x200 window with frame {4,26,4,4}
// gives (0,0,292,170).
std::optional<Rect> DesktopModel::clientRect(Hwnd hwnd) const {
    const WindowRecord* w = window(hwnd);
    if (!w)
        return std::nullopt;
    if (w->minimized)
        return Rect{};
    const FrameInsets f = frame(hwnd);
    return Rect{0, 0, std::max(0, w->rect.width() - f.left - f.right),
                std::max(0, w->rect.height() - f.top - f.bottom)};
}

// Fails for children. Otherwise the window moves to the front of its new band: a topmost window to
// the very front, a normal one just behind the last topmost window.
bool DesktopModel::setTopmost(Hwnd hwnd, bool topmost) {
    WindowRecord* w = window(hwnd);
    if (!w || w->parent)
        return false;
    if (topmost)
        w->exStyle |= WS_EX_TOPMOST;
    else
        w->exStyle &= ~WS_EX_TOPMOST;
    placeInZOrder(hwnd);
    return true;
}

// Keeps m_zOrder as the topmost windows first, then the rest. A topmost window goes to index 0,
// and any other skips the leading topmost run. Example: [T1, T2, A, B] with B placed becomes [T1,
// T2, B, A]. hwnd must have a record.
void DesktopModel::placeInZOrder(Hwnd hwnd) {
    std::erase(m_zOrder, hwnd);
    auto it = m_zOrder.begin();
    if (!window(hwnd)->topmost())
        while (it != m_zOrder.end() && window(*it)->topmost())
            ++it;
    m_zOrder.insert(it, hwnd);
}

// Raises the top-level ancestor, because only top-level windows are in m_zOrder.
void DesktopModel::bringToFront(Hwnd hwnd) {
    const Hwnd root = rootOf(hwnd);
    if (root)
        placeInZOrder(root);
}

// ---- activation and focus

void DesktopModel::changeActivation(Hwnd newActive, Hwnd newFocus) {
    if (newActive == m_active && newFocus == m_focus)
        return;
    if (WindowRecord* old = window(m_active); old && m_focus && rootOf(m_focus) == m_active)
        old->lastFocus = m_focus;
    m_focusChanges.push_back({m_active, newActive, m_focus, newFocus});
    m_active = newActive;
    m_focus = newFocus;
}

// Always raises the root. If the root is already active, focus stays as it is and no notice is
// sent. Otherwise focus goes to lastFocus, falling back to the root when lastFocus is gone or now
// lies under another root. HSHELL_WINDOWACTIVATED is queued after the FocusChange.
bool DesktopModel::activate(Hwnd hwnd) {
    const Hwnd root = rootOf(hwnd);
    if (!root)
        return false;
    bringToFront(root);
    if (root == m_active)
        return true;
    Hwnd focus = root;
    if (const WindowRecord* w = window(root); w->lastFocus && rootOf(w->lastFocus) == root)
        focus = w->lastFocus;
    changeActivation(root, focus);
    notify(HSHELL_WINDOWACTIVATED, root);
    return true;
}

// Picks the frontmost visible, non-minimized top-level window other than the leaving one and the
// taskbar. With none left, activation and focus both become 0.
void DesktopModel::activateNext(Hwnd leaving) {
    for (Hwnd h : m_zOrder) {
        const WindowRecord* w = window(h);
        if (h == leaving || h == m_taskbar || !w->visible || w->minimized)
            continue;
        activate(h);
        return;
    }
    changeActivation(0, 0);
}

// Returns the previous focus, or 0 for an unknown window. setFocus(0) clears focus but keeps the
// active window. A window under another root first activates that root, so two FocusChange entries
// may be queued.
Hwnd DesktopModel::setFocus(Hwnd hwnd) {
    const Hwnd old = m_focus;
    if (hwnd == 0) {
        changeActivation(m_active, 0);
        return old;
    }
    const Hwnd root = rootOf(hwnd);
    if (!root)
        return 0;
    if (root != m_active)
        activate(root);
    changeActivation(m_active, hwnd);
    return old;
}

// ---- shell hook

bool DesktopModel::addShellHookWindow(Hwnd hwnd) {
    // Rejects unknown handles and duplicates, so each handle appears at most once.
    if (!window(hwnd) ||
        std::find(m_shellHookWindows.begin(), m_shellHookWindows.end(), hwnd) != m_shellHookWindows.end())
        return false;
    m_shellHookWindows.push_back(hwnd);
    return true;
}

bool DesktopModel::removeShellHookWindow(Hwnd hwnd) {
    return std::erase(m_shellHookWindows, hwnd) > 0;
}

std::vector<Hwnd> DesktopModel::shellHookWindows() const {
    return m_shellHookWindows;
}

// Only queues the notice; nothing is delivered until a caller drains takeNotices.
void DesktopModel::notify(WParam code, Hwnd hwnd) {
    m_notices.push_back({code, hwnd});
}

// Hands over the queued items in event order and leaves the queue empty.
std::vector<ShellNotice> DesktopModel::takeNotices() {
    return std::exchange(m_notices, {});
}

std::vector<FocusChange> DesktopModel::takeFocusChanges() {
    return std::exchange(m_focusChanges, {});
}

// ---- registered messages

Msg DesktopModel::registerMessage(const std::string& name) {
    // Keys are lower-cased, so names differing only in ASCII case share one message. An empty name
    // or an exhausted range gives 0, yet a known name still returns its value after the range runs
    // out.
    if (name.empty())
        return 0;
    const std::string key = asciiLower(name);
    auto it = m_registered.find(key);
    if (it != m_registered.end())
        return it->second;
    if (m_nextRegistered > REGISTERED_MESSAGE_LAST)
        return 0;
    const Msg msg = m_nextRegistered++;
    m_registered.emplace(key, msg);
    return msg;
}

// ---- clipboard

bool DesktopModel::openClipboard(Pid pid, Hwnd owner) {
    // Only one process may hold the clipboard, and the holder may reopen it, which only replaces
    // the open window. Opening with pid 0 leaves no holder, and the calls below reject pid 0.
    if (m_clipboardHolder != 0 && m_clipboardHolder != pid)
        return false;
    m_clipboardHolder = pid;
    m_clipboardOpenWindow = owner;
    return true;
}

bool DesktopModel::closeClipboard(Pid pid) {
    if (m_clipboardHolder != pid || pid == 0)
        return false;
    m_clipboardHolder = 0;
    m_clipboardOpenWindow = 0;
    return true;
}

// The window that opened the clipboard becomes its owner, which may be 0.
bool DesktopModel::emptyClipboard(Pid pid) {
    if (m_clipboardHolder != pid || pid == 0)
        return false;
    m_clipboardText.reset();
    m_clipboardOwner = m_clipboardOpenWindow;
    return true;
}

bool DesktopModel::setClipboardText(Pid pid, const std::string& text) {
    if (m_clipboardHolder != pid || pid == 0)
        return false;
    m_clipboardText = text;
    return true;
}

// Only the holding process may read; peekClipboard reads without this check.
std::optional<std::string> DesktopModel::clipboardText(Pid pid) const {
    if (m_clipboardHolder != pid || pid == 0)
        return std::nullopt;
    return m_clipboardText;
}

// ---- keyboard

void DesktopModel::setKeyDown(std::uint32_t vk, bool down) {
    // The pressed virtual-key codes are kept as a set, so repeated downs or ups change nothing.
    if (down)
        m_keysDown.insert(vk);
    else
        m_keysDown.erase(vk);
}

bool DesktopModel::isKeyDown(std::uint32_t vk) const {
    return m_keysDown.count(vk) > 0;
}

// ---- cursor and screen

bool DesktopModel::setCursor(Point p) {
    // Clamps to the screen first, then to the clip rectangle with its right and bottom edges
    // excluded; for an empty clip, max() pins the point to the left or top edge. Example: on an
    // 800x600 screen with clip (10,10,20,20), the point (500,5) becomes (19,10). It always returns
    // true.
    p.x = std::clamp(p.x, 0, m_screenWidth - 1);
    p.y = std::clamp(p.y, 0, m_screenHeight - 1);
    if (m_clip) {
        p.x = std::clamp(p.x, m_clip->left, std::max(m_clip->left, m_clip->right - 1));
        p.y = std::clamp(p.y, m_clip->top, std::max(m_clip->top, m_clip->bottom - 1));
    }
    m_cursor = p;
    return true;
}

void DesktopModel::setClip(const std::optional<Rect>& rect) {
    // nullopt removes the clip. Otherwise the cursor is re-clamped at once, so it lies inside the
    // new clip.
    if (!rect) {
        m_clip.reset();
        return;
    }
    // Confined to the part of the rectangle on the screen, as ClipCursor does.
    Rect r{std::max(rect->left, 0), std::max(rect->top, 0), std::min(rect->right, m_screenWidth),
           std::min(rect->bottom, m_screenHeight)};
    // A rect entirely off-screen collapses to zero width or height instead of inverting.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    m_clip = r;
    setCursor(m_cursor);
}

// Sizes below 1 become 1, which keeps setCursor's clamp ranges valid. The taskbar and the two
// children it finds by class name are laid out again along the new bottom edge, then the cursor is
// re-clamped.
void DesktopModel::setScreenSize(int width, int height) {
    m_screenWidth = std::max(width, 1);
    m_screenHeight = std::max(height, 1);
    if (WindowRecord* tb = window(m_taskbar)) {
        tb->rect = {0, m_screenHeight - TASKBAR_HEIGHT, m_screenWidth, m_screenHeight};
        for (Hwnd c : tb->children) {
            WindowRecord* cw = window(c);
            if (cw->className == "TrayNotifyWnd")
                cw->rect = {m_screenWidth - kTrayWidth, 0, m_screenWidth, TASKBAR_HEIGHT};
            else if (cw->className == "ReBarWindow32")
                cw->rect = {kStartWidth, 0, m_screenWidth - kTrayWidth, TASKBAR_HEIGHT};
        }
    }
    setCursor(m_cursor);
}

// The screen minus a visible taskbar. A wider-than-tall taskbar cuts the top if it touches the top
// edge, and the bottom otherwise; a taller one cuts the left or right edge the same way. Example:
// on a 1024x768 screen, a taskbar at (0,738,1024,768) gives (0,0,1024,738).
Rect DesktopModel::workArea() const {
    Rect screen{0, 0, m_screenWidth, m_screenHeight};
    const WindowRecord* tb = window(m_taskbar);
    if (!tb || !tb->visible)
        return screen;
    const Rect t = tb->rect;
    if (t.width() >= t.height()) {
        if (t.top <= 0)
            screen.top = std::max(screen.top, t.bottom);
        else
            screen.bottom = std::min(screen.bottom, t.top);
    } else {
        if (t.left <= 0)
            screen.left = std::max(screen.left, t.right);
        else
            screen.right = std::min(screen.right, t.left);
    }
    return screen;
}

// ---- flashing

bool DesktopModel::flash(Hwnd hwnd, bool invert) {
    // Returns the previous state. invert toggles flashing; any other call switches it off.
    WindowRecord* w = window(hwnd);
    if (!w)
        return false;
    const bool was = w->flashing;
    w->flashing = invert ? !w->flashing : false;
    return was;
}

// ---- layered windows

bool DesktopModel::setLayered(Hwnd hwnd, std::uint8_t alpha, std::uint32_t flags) {
    // Without LWA_ALPHA the call still succeeds but leaves alpha unchanged.
    WindowRecord* w = window(hwnd);
    if (!w || !(w->exStyle & WS_EX_LAYERED))
        return false;
    if (flags & LWA_ALPHA)
        w->alpha = alpha;
    return true;
}

std::optional<std::uint8_t> DesktopModel::layeredAlpha(Hwnd hwnd) const {
    // Also nullopt for a layered window whose alpha was never set, because alpha starts empty.
    const WindowRecord* w = window(hwnd);
    if (!w || !(w->exStyle & WS_EX_LAYERED))
        return std::nullopt;
    return w->alpha;
}

// ---- pane documents

LResult DesktopModel::storeDocument(const std::string& html) {
    // Cookies count up from 1, so the smallest key is the oldest, and begin() erases it. Example:
    // after 257 stores with no takes, cookie 1 is gone.
    const LResult cookie = m_nextDocument++;
    m_documents[cookie] = html;
    // Documents nobody fetched are dropped, oldest first, so polling owners cannot grow the table.
    while (m_documents.size() > kMaxDocuments)
        m_documents.erase(m_documents.begin());
    return cookie;
}

// One-shot: the text is moved out and the entry erased, so a second take of the same cookie gives
// nullopt.
std::optional<std::string> DesktopModel::takeDocument(LResult cookie) {
    auto it = m_documents.find(cookie);
    if (it == m_documents.end())
        return std::nullopt;
    std::string html = std::move(it->second);
    m_documents.erase(it);
    return html;
}

} // namespace qzn::desktop
