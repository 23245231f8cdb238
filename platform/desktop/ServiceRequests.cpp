// The requests of the programs, each answered by the handler of its operation on the
// service's in-process desktop.

#include "platform/desktop/ServiceParts.h"

#include <map>

namespace qzn::desktop {

using namespace servicing;
using namespace wire;

// Builds the table once, on the first call, and shares it across every later request. Both
// shell-hook operations map to the same handler, which looks at op to tell adding from removing.
// An operation missing from the table yields null, and handleRequest turns that into an error.
DesktopService::Request::Handler DesktopService::Request::handlerOf(Op op) {
    static const std::map<Op, Handler> handlers = {
        {Op::AddProcess, &Request::addProcess},
        {Op::EndProcess, &Request::endProcess},
        {Op::Processes, &Request::processes},
        {Op::SetHung, &Request::setHung},
        {Op::SetReplyDelay, &Request::setReplyDelay},
        {Op::AddWindow, &Request::addWindow},
        {Op::Subtree, &Request::subtree},
        {Op::EndTask, &Request::endTask},
        {Op::RemoveWindow, &Request::removeWindow},
        {Op::WindowInfo, &Request::windowInfo},
        {Op::SetTitle, &Request::setTitle},
        {Op::AppendTitle, &Request::appendTitle},
        {Op::SetParent, &Request::setParent},
        {Op::SetWindowLong, &Request::setWindowLong},
        {Op::Find, &Request::find},
        {Op::Descendants, &Request::descendants},
        {Op::ZOrder, &Request::zOrder},
        {Op::Relative, &Request::relative},
        {Op::WindowAt, &Request::windowAt},
        {Op::Show, &Request::show},
        {Op::SetPos, &Request::setPos},
        {Op::Focus, &Request::focus},
        {Op::Activate, &Request::activate},
        {Op::SetFocus, &Request::setFocus},
        {Op::RegisterMessage, &Request::registerMessage},
        {Op::Send, &Request::send},
        {Op::Post, &Request::post},
        {Op::AddShellHook, &Request::shellHook},
        {Op::RemoveShellHook, &Request::shellHook},
        {Op::ReplaceWindow, &Request::replaceWindow},
        {Op::OpenClipboard, &Request::openClipboard},
        {Op::CloseClipboard, &Request::closeClipboard},
        {Op::EmptyClipboard, &Request::emptyClipboard},
        {Op::SetClipboardText, &Request::setClipboardText},
        {Op::GetClipboardText, &Request::getClipboardText},
        {Op::ClipboardState, &Request::clipboardState},
        {Op::KeyEvent, &Request::keyEvent},
        {Op::MapVirtualKey, &Request::mapVirtualKey},
        {Op::KeyState, &Request::keyState},
        {Op::AddHook, &Request::addHook},
        {Op::RemoveHook, &Request::removeHook},
        {Op::Cursor, &Request::cursor},
        {Op::SetCursor, &Request::setCursor},
        {Op::ClipCursor, &Request::clipCursor},
        {Op::MouseEvent, &Request::mouseEvent},
        {Op::Flash, &Request::flash},
        {Op::SetLayered, &Request::setLayered},
        {Op::LayeredAlpha, &Request::layeredAlpha},
        {Op::Metrics, &Request::metrics},
        {Op::SetScreenSize, &Request::setScreenSize},
        {Op::StoreDocument, &Request::storeDocument},
        {Op::TakeDocument, &Request::takeDocument},
    };
    auto it = handlers.find(op);
    return it == handlers.end() ? nullptr : it->second;
}

// Each handler reads all its arguments first and only then calls this, so one check covers every
// field. On failure the message names the operation by its number, because the Op value may not be
// one the service knows.
bool DesktopService::Request::argsDone() {
    if (r.complete())
        return true;
    error = "bad arguments for request " + std::to_string(static_cast<int>(op));
    return false;
}

// The first two fields of every request are the operation and the process it acts for; the handler
// reads the rest from the same reader.
bool DesktopService::handleRequest(Connection& c, std::uint32_t requestId, Reader& r, std::string& error) {
    const auto op = static_cast<Op>(r.u16());
    Pid asPid = r.u32();
    // A program can act only for processes it added through addProcess. Any other pid, including 0
    // or another program's pid, falls back to the connection's own process.
    if (!c.hosted.count(asPid))
        asPid = c.pid;
    // The desktop is told the acting process before the handler runs, so whatever the handler does
    // is attributed to that process.
    m_desktop->setCurrentProcess(asPid);
    const Request::Handler handler = Request::handlerOf(op);
    if (!handler) {
        error = "unknown request " + std::to_string(static_cast<int>(op));
        return false;
    }
    // The answer writer starts empty. A handler that writes nothing still gets an empty answer
    // under Now, which the program receives as an acknowledgement.
    Request q{*this, c, connectionId(c), requestId, op, asPid, r, error, *m_desktop, m_desktop->model(), {}};
    switch ((q.*handler)()) {
    case Reply::Malformed:
        return false;
    // Later means the handler has arranged to answer by itself, for example keyEvent once the
    // hooks have run. Responding here as well would answer the request twice.
    case Reply::Later:
        return true;
    case Reply::Now:
        break;
    }
    respond(q.self, requestId, q.w);
    return true;
}

// The new process is recorded in both c.hosted and m_hosts. c.hosted lets later requests act as
// the process and own its windows; m_hosts lets hostOfPid find the connection.
DesktopService::Reply DesktopService::Request::addProcess() {
    const std::string name = r.str();
    if (!argsDone())
        return Reply::Malformed;
    const Pid pid = d.createProcess(name);
    c.hosted.insert(pid);
    service.m_hosts[pid] = self;
    w.u32(pid);
    return Reply::Now;
}

// The bookkeeping is cleared whenever the process existed, even if d.endProcess returns false. For
// an unknown pid nothing changes and the answer is false.
DesktopService::Reply DesktopService::Request::endProcess() {
    const Pid pid = r.u32();
    if (!argsDone())
        return Reply::Malformed;
    bool ok = false;
    if (d.process(pid)) {
        ok = d.endProcess(pid);
        const int host = service.hostOfPid(pid);
        // hostOfPid gives 0 when no connection hosts the pid. The count check covers a host that
        // has already disconnected, where operator[] would otherwise insert an empty entry.
        if (host && service.m_connections.count(host))
            service.m_connections[host]->hosted.erase(pid);
        service.m_hosts.erase(pid);
    }
    w.boolean(ok);
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::processes() {
    if (!argsDone())
        return Reply::Malformed;
    const auto list = d.processes();
    // Written as a count followed by a pid, name and hung flag for each process, so the reader
    // knows how many entries to parse.
    w.u32(static_cast<std::uint32_t>(list.size()));
    for (const ProcessInfo& p : list)
        w.u32(p.pid).str(p.exeName).boolean(p.hung);
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::setHung() {
    const Pid pid = r.u32();
    const bool hung = r.boolean();
    if (!argsDone())
        return Reply::Malformed;
    // No answer body: the empty answer only confirms that the request was handled.
    d.setProcessHung(pid, hung);
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::setReplyDelay() {
    const Pid pid = r.u32();
    const int ms = r.i32();
    if (!argsDone())
        return Reply::Malformed;
    d.setProcessReplyDelay(pid, ms);
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::addWindow() {
    WindowSpec spec;
    spec.className = r.str();
    spec.title = r.str();
    spec.parent = r.u32();
    spec.rect = readRect(r);
    // WS_VISIBLE is stripped, so every window starts hidden whatever style was asked for. It
    // becomes visible only through a later show request.
    spec.style = r.u32() & ~WS_VISIBLE;
    spec.exStyle = r.u32();
    spec.id = r.i32();
    spec.ownerPid = r.u32();
    if (!argsDone())
        return Reply::Malformed;
    // An owner of 0 means the process the request acts for, which handleRequest has already
    // limited to one the connection may act as.
    if (!spec.ownerPid)
        spec.ownerPid = asPid;
    Hwnd hwnd = 0;
    // A window is created only for a process this connection hosts; otherwise the answer is window
    // 0. The forwarding procedure carries its messages back to the owning program.
    if (c.hosted.count(spec.ownerPid)) {
        spec.wndProc = service.m_forward;
        hwnd = d.createWindow(spec);
    }
    w.u32(hwnd);
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::subtree() {
    const Hwnd hwnd = r.u32();
    if (!argsDone())
        return Reply::Malformed;
    // An unknown window gives an empty list rather than an error, so the caller cannot tell a
    // missing window from a window with no subtree.
    w.handles(model.window(hwnd) ? model.subtree(hwnd) : std::vector<Hwnd>{});
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::endTask() {
    const Hwnd hwnd = r.u32();
    if (!argsDone())
        return Reply::Malformed;
    // The notice goes first; the owner hears of the destruction by a Gone frame.
    w.boolean(d.endTask(hwnd));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::removeWindow() {
    const Hwnd hwnd = r.u32();
    if (!argsDone())
        return Reply::Malformed;
    // host is 0 when no connection owns the window, and the answer is then false.
    const int host = service.hostOfWindow(hwnd);
    bool ok = host != 0;
    if (ok && host == self) {
        ok = d.destroyWindow(hwnd);
    } else if (ok) {
        // Another program's window: its owner destroys it, running its WM_DESTROY.
        Writer dw;
        dw.u32(hwnd);
        // The Destroy frame goes with request id 0, and the answer of true is sent right away. It
        // only says the owner was asked; the window may still exist when the caller reads the
        // answer.
        service.sendFrame(host, FrameType::Destroy, 0, dw);
    }
    w.boolean(ok);
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::windowInfo() {
    const Hwnd hwnd = r.u32();
    if (!argsDone())
        return Reply::Malformed;
    WindowInfo info;
    // For an unknown window, info keeps its defaults with exists false, and is still written in
    // full so the answer layout never changes.
    if (const WindowRecord* rec = model.window(hwnd)) {
        info.exists = true;
        info.className = rec->className;
        info.title = rec->title;
        info.parent = rec->parent;
        info.children = rec->children;
        info.owner = rec->owner;
        info.root = model.rootOf(hwnd);
        info.rect[0] = rec->rect.left;
        info.rect[1] = rec->rect.top;
        info.rect[2] = rec->rect.right;
        info.rect[3] = rec->rect.bottom;
        // Rectangles the model cannot give are written as an empty Rect rather than left out,
        // which keeps each field at a fixed place. The same holds for the client rectangle below.
        const Rect s = model.screenRect(hwnd).value_or(Rect{});
        info.screen[0] = s.left;
        info.screen[1] = s.top;
        info.screen[2] = s.right;
        info.screen[3] = s.bottom;
        const Rect client = model.clientRect(hwnd).value_or(Rect{});
        info.client[0] = client.left;
        info.client[1] = client.top;
        info.client[2] = client.right;
        info.client[3] = client.bottom;
        // The style comes from the model's fullStyle rather than the record's own style field;
        // exStyle is taken from the record.
        info.style = model.fullStyle(hwnd);
        info.exStyle = rec->exStyle;
        info.id = rec->id;
        info.userData = rec->userData;
        info.visible = model.isVisible(hwnd);
        info.minimized = rec->minimized;
        info.maximized = rec->maximized;
        info.topmost = rec->topmost();
    }
    writeWindowInfo(w, info);
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::setTitle() {
    const Hwnd hwnd = r.u32();
    std::string title = r.str();
    if (!argsDone())
        return Reply::Malformed;
    // The record's title is replaced in the model directly, not through d, unlike appendTitle
    // below, which goes through the desktop's appendWindowText.
    WindowRecord* rec = model.window(hwnd);
    if (rec)
        rec->title = std::move(title);
    w.boolean(rec != nullptr);
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::appendTitle() {
    const Hwnd hwnd = r.u32();
    const std::string more = r.str();
    if (!argsDone())
        return Reply::Malformed;
    w.boolean(d.appendWindowText(hwnd, more));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::setParent() {
    const Hwnd hwnd = r.u32();
    const Hwnd parent = r.u32();
    if (!argsDone())
        return Reply::Malformed;
    w.u32(d.setParent(hwnd, parent));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::setWindowLong() {
    const Hwnd hwnd = r.u32();
    const int index = r.i32();
    const std::int64_t value = r.i64();
    if (!argsDone())
        return Reply::Malformed;
    w.i64(d.setWindowLong(hwnd, index, value));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::find() {
    const Hwnd parent = r.u32();
    const Hwnd after = r.u32();
    const auto cls = r.optStr();
    const auto title = r.optStr();
    if (!argsDone())
        return Reply::Malformed;
    w.u32(d.findWindowEx(parent, after, cls, title));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::descendants() {
    const Hwnd parent = r.u32();
    if (!argsDone())
        return Reply::Malformed;
    // The leading flag tells an unknown parent apart from a parent with no descendants. Parent 0
    // always counts as valid.
    w.boolean(parent == 0 || model.window(parent) != nullptr).handles(model.descendants(parent));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::zOrder() {
    if (!argsDone())
        return Reply::Malformed;
    w.handles(model.zOrder());
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::relative() {
    const Hwnd hwnd = r.u32();
    const int relation = r.i32();
    if (!argsDone())
        return Reply::Malformed;
    w.u32(d.getWindow(hwnd, relation));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::windowAt() {
    Point p;
    p.x = r.i32();
    p.y = r.i32();
    if (!argsDone())
        return Reply::Malformed;
    w.u32(d.windowFromPoint(p));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::show() {
    const Hwnd hwnd = r.u32();
    const int command = r.i32();
    if (!argsDone())
        return Reply::Malformed;
    w.boolean(d.showWindow(hwnd, command));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::setPos() {
    const Hwnd hwnd = r.u32();
    const Hwnd after = r.u32();
    const int x = r.i32(), y = r.i32(), cx = r.i32(), cy = r.i32();
    const std::uint32_t flags = r.u32();
    if (!argsDone())
        return Reply::Malformed;
    w.boolean(d.setWindowPos(hwnd, after, x, y, cx, cy, flags));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::focus() {
    if (!argsDone())
        return Reply::Malformed;
    w.u32(model.active()).u32(model.focus());
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::activate() {
    const Hwnd hwnd = r.u32();
    if (!argsDone())
        return Reply::Malformed;
    // The previous active window is read before setForegroundWindow changes it and returned next
    // to the result, so the caller can switch back.
    const Hwnd old = model.active();
    const bool ok = d.setForegroundWindow(hwnd);
    w.boolean(ok).u32(old);
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::setFocus() {
    const Hwnd hwnd = r.u32();
    if (!argsDone())
        return Reply::Malformed;
    w.u32(d.setFocus(hwnd));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::registerMessage() {
    const std::string name = r.str();
    if (!argsDone())
        return Reply::Malformed;
    w.u32(d.registerWindowMessage(name));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::post() {
    const Hwnd hwnd = r.u32();
    const Msg msg = r.u32();
    const WParam wParam = r.u64();
    const LParam lParam = r.i64();
    if (!argsDone())
        return Reply::Malformed;
    w.boolean(d.postMessage(hwnd, msg, wParam, lParam));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::shellHook() {
    const Hwnd hwnd = r.u32();
    if (!argsDone())
        return Reply::Malformed;
    // This one handler serves both shell-hook operations, and the op the request came in with
    // chooses between registering and deregistering.
    w.boolean(op == Op::AddShellHook ? d.registerShellHookWindow(hwnd) : d.deregisterShellHookWindow(hwnd));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::replaceWindow() {
    const Hwnd oldHwnd = r.u32();
    const Hwnd newHwnd = r.u32();
    if (!argsDone())
        return Reply::Malformed;
    // The desktop's replaceWindow returns nothing here, so the answer is empty whatever happened.
    d.replaceWindow(oldHwnd, newHwnd);
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::openClipboard() {
    const Hwnd owner = r.u32();
    if (!argsDone())
        return Reply::Malformed;
    w.boolean(d.openClipboard(owner));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::closeClipboard() {
    if (!argsDone())
        return Reply::Malformed;
    w.boolean(d.closeClipboard());
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::emptyClipboard() {
    if (!argsDone())
        return Reply::Malformed;
    w.boolean(d.emptyClipboard());
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::setClipboardText() {
    const std::string text = r.str();
    if (!argsDone())
        return Reply::Malformed;
    w.boolean(d.setClipboardText(text));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::getClipboardText() {
    if (!argsDone())
        return Reply::Malformed;
    w.optStr(d.getClipboardText());
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::clipboardState() {
    if (!argsDone())
        return Reply::Malformed;
    w.boolean(d.isClipboardTextAvailable()).u32(d.clipboardHolder()).u32(d.clipboardOwner());
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::mapVirtualKey() {
    const std::uint32_t code = r.u32();
    const std::uint32_t type = r.u32();
    if (!argsDone())
        return Reply::Malformed;
    w.u32(d.mapVirtualKey(code, type));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::keyState() {
    const std::uint32_t vk = r.u32();
    if (!argsDone())
        return Reply::Malformed;
    w.i32(d.getAsyncKeyState(vk));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::cursor() {
    if (!argsDone())
        return Reply::Malformed;
    const Point p = d.cursorPos();
    w.i32(p.x).i32(p.y);
    // The clip rectangle is always written after its flag, as zeros when there is no clip, so the
    // reader can take fixed fields every time.
    const auto clip = d.cursorClip();
    w.boolean(clip.has_value());
    writeRect(w, clip.value_or(Rect{}));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::setCursor() {
    const int x = r.i32();
    const int y = r.i32();
    if (!argsDone())
        return Reply::Malformed;
    w.boolean(d.setCursorPos(x, y));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::clipCursor() {
    // The rectangle is read even when has is false, because the request always carries it;
    // skipping the read would make argsDone fail.
    const bool has = r.boolean();
    const Rect rect = readRect(r);
    if (!argsDone())
        return Reply::Malformed;
    w.boolean(d.clipCursor(has ? std::optional<Rect>(rect) : std::nullopt));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::mouseEvent() {
    const std::uint32_t flags = r.u32();
    const int dx = r.i32();
    const int dy = r.i32();
    if (!argsDone())
        return Reply::Malformed;
    d.mouseEvent(flags, dx, dy);
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::flash() {
    const Hwnd hwnd = r.u32();
    const bool invert = r.boolean();
    if (!argsDone())
        return Reply::Malformed;
    w.boolean(d.flashWindow(hwnd, invert));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::setLayered() {
    const Hwnd hwnd = r.u32();
    const std::uint32_t colorKey = r.u32();
    // Alpha travels as a single byte, between the colour key and the flags.
    const std::uint8_t alpha = r.u8();
    const std::uint32_t flags = r.u32();
    if (!argsDone())
        return Reply::Malformed;
    w.boolean(d.setLayeredWindowAttributes(hwnd, colorKey, alpha, flags));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::layeredAlpha() {
    const Hwnd hwnd = r.u32();
    if (!argsDone())
        return Reply::Malformed;
    // Written as a flag followed by a byte, with 0 when the window has no layered alpha, so an
    // alpha of 0 is told apart from none by the flag.
    const auto alpha = d.layeredAlpha(hwnd);
    w.boolean(alpha.has_value());
    w.u8(alpha.value_or(0));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::metrics() {
    const int index = r.i32();
    if (!argsDone())
        return Reply::Malformed;
    w.i32(d.systemMetrics(index));
    // Every metrics answer also carries the work area, whatever index was asked for.
    writeRect(w, d.workArea());
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::setScreenSize() {
    const int width = r.i32();
    const int height = r.i32();
    if (!argsDone())
        return Reply::Malformed;
    d.setScreenSize(width, height);
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::storeDocument() {
    const std::string html = r.str();
    if (!argsDone())
        return Reply::Malformed;
    // The document is kept by the desktop, and only the returned number travels back to the
    // program.
    w.i64(d.lresultFromDocument(html));
    return Reply::Now;
}

DesktopService::Reply DesktopService::Request::takeDocument() {
    // The number handed out by storeDocument is sent back here, and the answer is optional, with
    // no text when the desktop returns none.
    const LResult cookie = r.i64();
    if (!argsDone())
        return Reply::Malformed;
    w.optStr(d.documentFromLresult(cookie));
    return Reply::Now;
}

} // namespace qzn::desktop
