#include "imsim/ImClient.h"

#include "platform/desktop/Api.h"
#include "platform/loop/Loop.h"

#include <algorithm>

namespace qzn::imsim {

namespace dt = qzn::desktop;

namespace {

constexpr const char* kExeName = "aliim.exe";
// Long enough that every reader's time-out runs out first.
constexpr int kStalledReplyDelayMs = 10 * 60 * 1000;

// The rating checker's panel, this wide, docks at the left edge of a chat window.
constexpr int kDockedPanelTwips = 4150;
constexpr int kDockGap = 8;
constexpr int kFirstTop = 100;
constexpr int kCascadeStep = 24;
constexpr int kCascadeSteps = 8;

bool isCtrl(dt::WParam vk) {
    return vk == dt::VK_CONTROL || vk == dt::VK_LCONTROL || vk == dt::VK_RCONTROL;
}

bool isAlt(dt::WParam vk) {
    return vk == dt::VK_MENU || vk == dt::VK_LMENU || vk == dt::VK_RMENU;
}

} // namespace

dt::Rect newWindowPlace(int width, int height, int n) {
    const dt::Rect work = dt::workArea();
    const int left = work.left + dt::twipsToPixels(kDockedPanelTwips) + kDockGap;
    // The panel moves only beside a window at least 10 pixels from the screen's edges.
    const int top = std::max(work.top + 10, std::min(work.top + kFirstTop, work.bottom - height));
    // As many steps of the cascade as keep the window inside the work area.
    int steps = std::min(kCascadeSteps, (work.right - width - left) / kCascadeStep + 1);
    steps = std::max(1, std::min(steps, (work.bottom - height - top) / kCascadeStep + 1));
    const int offset = (n % steps) * kCascadeStep;
    return {left + offset, top + offset, left + offset + width, top + offset + height};
}

ImClient::ImClient(ImClientOptions options) : m_options(std::move(options)) {
    m_pid = dt::current().createProcess(kExeName);
    m_getObjectMsg = dt::registerWindowMessage("WM_HTML_GETOBJECT");
    m_startMs = loop::nowMs();
}

ImClient::~ImClient() {
    m_shuttingDown = true;
    m_onClosed = nullptr;
    m_onChanged = nullptr;
    // Ending the processes destroys their windows, whose procedures point here.
    if (m_stalledPid)
        dt::current().endProcess(m_stalledPid);
    dt::current().endProcess(m_pid);
}

std::int64_t ImClient::elapsedMs() const {
    return loop::nowMs() - m_startMs;
}

ChatWindowLook ImClient::lookOf(const std::string& buyer) const {
    auto it = m_looks.find(buyer);
    return it == m_looks.end() ? m_options.look : it->second;
}

void ImClient::record(const std::string& event, const std::string& buyer, Hwnd frame,
                      const std::string& text) {
    m_transcript.add({elapsedMs(), event, buyer, frame, text});
}

void ImClient::changed(Hwnd frame, ChatChange what) {
    if (m_onChanged && !m_shuttingDown)
        m_onChanged(frame, what);
}

std::vector<Hwnd> ImClient::chatWindows() const {
    std::vector<Hwnd> out;
    for (const auto& [frame, s] : m_windows)
        out.push_back(frame);
    return out;
}

std::string ImClient::buyerOf(Hwnd frame) const {
    auto it = m_windows.find(frame);
    return it == m_windows.end() ? std::string() : it->second.buyer;
}

bool ImClient::closeChat(Hwnd frame) {
    return isOpen(frame) && dt::postMessage(frame, dt::WM_CLOSE, 0, 0);
}

bool ImClient::setInputText(Hwnd frame, const std::string& text) {
    auto it = m_windows.find(frame);
    return it != m_windows.end() && dt::setWindowText(it->second.parts.input, text);
}

bool ImClient::pressSend(Hwnd frame) {
    auto it = m_windows.find(frame);
    if (it == m_windows.end())
        return false;
    dt::sendMessage(it->second.parts.sendButton, dt::BM_CLICK, 0, 0);
    return true;
}

dt::Pid ImClient::stalledProcess() {
    if (!m_stalledPid) {
        m_stalledPid = dt::current().createProcess(kExeName);
        dt::current().setProcessReplyDelay(m_stalledPid, kStalledReplyDelayMs);
    }
    return m_stalledPid;
}

void ImClient::buildChatPage(Surface& s, Hwnd parent, const ChatWindowLook& look) {
    auto child = [&](const char* cls, const std::string& title, Hwnd under, dt::Rect rect, dt::WndProc proc,
                     dt::Pid owner) {
        dt::WindowSpec spec;
        spec.className = cls;
        spec.title = title;
        spec.parent = under;
        spec.rect = rect;
        spec.style = dt::WS_CHILD | dt::WS_VISIBLE;
        spec.wndProc = std::move(proc);
        spec.ownerPid = owner;
        return dt::createWindow(spec);
    };
    auto proc = [this](auto member) {
        return dt::makeWndProc([this, member](Hwnd h, dt::Msg m, dt::WParam w, dt::LParam l) {
            return (this->*member)(h, m, w, l);
        });
    };
    Hwnd page = child("ChatPage", "", parent, {0, 30, 540, 480}, nullptr, m_pid);
    if (look.panes != PaneMode::None) {
        dt::Pid paneOwner = look.panes == PaneMode::Hung ? stalledProcess() : m_pid;
        s.parts.messagePane = child("Internet Explorer_Server", "", page, {0, 0, 540, 300},
                                    proc(&ImClient::paneProc), paneOwner);
        s.parts.framePane = child("Internet Explorer_Server", "", page, {0, 300, 540, 340},
                                  proc(&ImClient::paneProc), paneOwner);
    }
    s.parts.input = child("RichEdit20W", "", page, {0, 340, 540, 420}, proc(&ImClient::inputProc), m_pid);
    s.parts.sendButton =
        child("Button", "发送(S)", page, {440, 425, 530, 450}, proc(&ImClient::buttonProc), m_pid);
}

Hwnd ImClient::buyerSays(const std::string& buyer, const std::string& text) {
    if (buyer.empty())
        return 0;
    dt::ProcessScope scope(m_pid);
    m_conversations[buyer].push_back({buyer, text});
    if (Hwnd open = chatWindowOf(buyer)) {
        record("buyer", buyer, open, text);
        changed(open, ChatChange::Messages);
        return open;
    }

    // Built hidden and shown at the end, so the shell announces a window whose documents
    // already hold the message.
    dt::WindowSpec spec;
    spec.className = "StandardFrame";
    spec.title = buyer + m_options.titleSeparator + m_options.seller;
    spec.rect = newWindowPlace(560, 520, m_opened++);
    spec.style = dt::WS_OVERLAPPEDWINDOW;
    spec.wndProc = dt::makeWndProc(
        [this](Hwnd h, dt::Msg m, dt::WParam w, dt::LParam l) { return topProc(h, m, w, l); });
    spec.ownerPid = m_pid;
    Hwnd frame = dt::createWindow(spec);
    if (!frame)
        return 0;
    Surface& s = m_windows[frame];
    s.buyer = buyer;
    s.parts.kind = 1;
    s.parts.frame = frame;

    dt::WindowSpec tabs;
    tabs.className = "SuperTabCtrl";
    tabs.parent = frame;
    tabs.rect = {0, 0, 560, 500};
    tabs.style = dt::WS_CHILD | dt::WS_VISIBLE;
    tabs.ownerPid = m_pid;
    s.parts.tabs = dt::createWindow(tabs);
    buildChatPage(s, s.parts.tabs, lookOf(buyer));

    Hwnd input = s.parts.input;
    record("open", buyer, frame);
    record("buyer", buyer, frame, text);
    changed(frame, ChatChange::Opened);
    dt::showWindow(frame, dt::SW_SHOW);
    // Whoever heard of the window may have closed it already.
    if (isOpen(frame)) {
        dt::setForegroundWindow(frame);
        dt::setFocus(input);
    }
    return frame;
}

Hwnd ImClient::chatWindowOf(const std::string& buyer) const {
    for (const auto& [frame, s] : m_windows) {
        if (s.parts.kind == 1 && s.buyer == buyer)
            return frame;
    }
    return 0;
}

std::optional<ChatWindowParts> ImClient::partsOf(Hwnd frame) const {
    auto it = m_windows.find(frame);
    if (it == m_windows.end())
        return std::nullopt;
    return it->second.parts;
}

std::vector<ChatMessage> ImClient::conversation(const std::string& buyer) const {
    auto it = m_conversations.find(buyer);
    return it == m_conversations.end() ? std::vector<ChatMessage>{} : it->second;
}

std::string ImClient::inputText(Hwnd frame) const {
    auto it = m_windows.find(frame);
    return it == m_windows.end() ? std::string() : dt::getWindowText(it->second.parts.input);
}

std::string ImClient::messagePaneDocument(Hwnd frame) const {
    auto it = m_windows.find(frame);
    if (it == m_windows.end())
        return {};
    if (lookOf(it->second.buyer).panes == PaneMode::EmptyDocument)
        return {};
    return messagePaneHtml(conversation(it->second.buyer));
}

std::string ImClient::framePaneDocument(Hwnd frame) const {
    auto it = m_windows.find(frame);
    if (it == m_windows.end())
        return {};
    const std::string& buyer = it->second.buyer;
    ChatWindowLook look = lookOf(buyer);
    if (look.panes == PaneMode::EmptyDocument)
        return {};
    if (buyer.empty())
        return "<html><head><meta charset=\"utf-8\"></head><body></body></html>\n";
    return framePaneHtml(frameAddress(buyer, m_options.seller, look.keys));
}

Hwnd ImClient::openWorkbench() {
    if (m_workbench)
        return m_workbench;
    dt::ProcessScope scope(m_pid);
    dt::WindowSpec spec;
    spec.className = "StandardWindow";
    spec.title = m_options.seller + "--客服工作台";
    spec.rect = newWindowPlace(900, 640, 0);
    spec.style = dt::WS_OVERLAPPEDWINDOW;
    spec.wndProc = dt::makeWndProc(
        [this](Hwnd h, dt::Msg m, dt::WParam w, dt::LParam l) { return topProc(h, m, w, l); });
    spec.ownerPid = m_pid;
    Hwnd wb = dt::createWindow(spec);
    if (!wb)
        return 0;
    Surface& s = m_windows[wb];
    s.parts.kind = 2;
    s.parts.frame = wb;

    auto plain = [&](const char* cls, Hwnd parent, dt::Rect rect) {
        dt::WindowSpec c;
        c.className = cls;
        c.parent = parent;
        c.rect = rect;
        c.style = dt::WS_CHILD | dt::WS_VISIBLE;
        c.ownerPid = m_pid;
        return dt::createWindow(c);
    };
    s.parts.tabs = plain("StandardWindow", wb, {0, 0, 900, 40});
    plain("ToolBarPlus", s.parts.tabs, {0, 0, 900, 40});
    s.parts.listView = plain("WWUI.SuperListView", wb, {0, 40, 240, 640});
    Hwnd chat = plain("StandardWindow", wb, {240, 40, 900, 640});
    buildChatPage(s, chat, m_options.look);

    m_workbench = wb;
    Hwnd input = s.parts.input;
    record("open", "", wb);
    changed(wb, ChatChange::Opened);
    dt::showWindow(wb, dt::SW_SHOW);
    if (isOpen(wb)) {
        dt::setForegroundWindow(wb);
        dt::setFocus(input);
    }
    return wb;
}

bool ImClient::showInWorkbench(const std::string& buyer) {
    auto it = m_windows.find(m_workbench);
    if (it == m_windows.end())
        return false;
    it->second.buyer = buyer;
    changed(m_workbench, ChatChange::Messages);
    return true;
}

ImClient::Surface* ImClient::surfaceOf(Hwnd anyWindow) {
    auto it = m_windows.find(dt::getAncestor(anyWindow, dt::GA_ROOT));
    return it == m_windows.end() ? nullptr : &it->second;
}

bool ImClient::onKey(Hwnd anyWindow, dt::Msg msg, dt::WParam vk) {
    bool down = msg == dt::WM_KEYDOWN || msg == dt::WM_SYSKEYDOWN;
    bool up = msg == dt::WM_KEYUP || msg == dt::WM_SYSKEYUP;
    if (!down && !up)
        return false;
    // The modifiers are followed from the key messages themselves: by the time a posted key
    // is handled, the keyboard may have released them already.
    if (isCtrl(vk)) {
        m_ctrlDown = down;
        return true;
    }
    if (isAlt(vk)) {
        m_altDown = down;
        return true;
    }
    if (!down)
        return false;
    Surface* s = surfaceOf(anyWindow);
    if (!s)
        return false;
    if (vk == 'V' && m_ctrlDown && !m_altDown) {
        paste(s->parts.frame);
        return true;
    }
    if (vk == 'S' && m_altDown && !m_ctrlDown) {
        send(s->parts.frame);
        return true;
    }
    return false;
}

void ImClient::paste(Hwnd frame) {
    Surface* s = surfaceOf(frame);
    if (!s || !dt::openClipboard(s->parts.input))
        return;
    std::optional<std::string> text = dt::getClipboardText();
    dt::closeClipboard();
    if (!text || text->empty())
        return;
    dt::setWindowText(s->parts.input, dt::getWindowText(s->parts.input) + *text);
    record("paste", s->buyer, frame, *text);
}

void ImClient::send(Hwnd frame) {
    Surface* s = surfaceOf(frame);
    if (!s || s->buyer.empty())
        return;
    std::string text = dt::getWindowText(s->parts.input);
    if (text.empty())
        return;
    m_conversations[s->buyer].push_back({m_options.seller, text});
    dt::setWindowText(s->parts.input, "");
    record("send", s->buyer, frame, text);
    changed(frame, ChatChange::Messages);
}

void ImClient::onDestroyed(Hwnd frame) {
    auto it = m_windows.find(frame);
    if (it == m_windows.end())
        return;
    std::string buyer = it->second.buyer;
    m_windows.erase(it);
    if (frame == m_workbench)
        m_workbench = 0;
    if (m_shuttingDown)
        return;
    record("close", buyer, frame);
    changed(frame, ChatChange::Closed);
    if (m_onClosed)
        m_onClosed(buyer, frame);
}

dt::LResult ImClient::topProc(Hwnd hwnd, dt::Msg msg, dt::WParam w, dt::LParam l) {
    if (onKey(hwnd, msg, w))
        return 0;
    if (msg == dt::WM_DESTROY)
        onDestroyed(hwnd);
    const dt::LResult r = dt::defWindowProc(hwnd, msg, w, l);
    if (msg == dt::WM_WINDOWPOSCHANGED || msg == dt::WM_SHOWWINDOW)
        changed(hwnd, ChatChange::Placement);
    else if (msg == dt::WM_ACTIVATE && (w & 0xFFFF) != dt::WA_INACTIVE)
        changed(hwnd, ChatChange::Activated);
    return r;
}

dt::LResult ImClient::inputProc(Hwnd hwnd, dt::Msg msg, dt::WParam w, dt::LParam l) {
    if (onKey(hwnd, msg, w))
        return 0;
    if (msg == dt::WM_PASTE) {
        paste(dt::getAncestor(hwnd, dt::GA_ROOT));
        return 0;
    }
    const dt::LResult r = dt::defWindowProc(hwnd, msg, w, l);
    if (msg == dt::WM_SETTEXT)
        changed(dt::getAncestor(hwnd, dt::GA_ROOT), ChatChange::Input);
    return r;
}

dt::LResult ImClient::buttonProc(Hwnd hwnd, dt::Msg msg, dt::WParam w, dt::LParam l) {
    if (msg == dt::BM_CLICK || msg == dt::WM_LBUTTONUP) {
        send(dt::getAncestor(hwnd, dt::GA_ROOT));
        return 0;
    }
    return dt::defWindowProc(hwnd, msg, w, l);
}

dt::LResult ImClient::paneProc(Hwnd hwnd, dt::Msg msg, dt::WParam w, dt::LParam l) {
    if (msg == m_getObjectMsg && m_getObjectMsg != 0) {
        Surface* s = surfaceOf(hwnd);
        if (!s)
            return 0;
        std::string html = hwnd == s->parts.messagePane ? messagePaneDocument(s->parts.frame)
                                                        : framePaneDocument(s->parts.frame);
        return dt::lresultFromDocument(html);
    }
    return dt::defWindowProc(hwnd, msg, w, l);
}

} // namespace qzn::imsim
