#include "platform/desktop/TestDesktop.h"

#include <utility>

namespace qzn::desktop {

namespace {
const char* keyName(std::uint32_t vk) {
    switch (vk) {
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
        return "Ctrl";
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
        return "Alt";
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
        return "Shift";
    default:
        return nullptr;
    }
}
} // namespace

TestDesktop::TestDesktop(const std::string& selfExeName, bool ownLoop) {
    if (ownLoop) {
        m_loop = std::make_unique<loop::VirtualLoop>();
        m_loopScope = std::make_unique<loop::ScopedLoop>(*m_loop);
    }
    m_desktop = std::make_unique<LocalDesktop>(selfExeName);
    m_self = m_desktop->currentProcessId();
    m_desktop->setObserver(this);
    m_desktopScope = std::make_unique<ScopedDesktop>(*m_desktop);
}

TestDesktop::~TestDesktop() {
    m_desktop->setObserver(nullptr);
    m_desktopScope.reset();
    m_desktop.reset();
    m_loopScope.reset();
    m_loop.reset();
}

loop::VirtualLoop& TestDesktop::loop() {
    return *m_loop;
}

void TestDesktop::holdClipboard(bool held) {
    if (!m_clipboardThief)
        m_clipboardThief = m_desktop->createProcess("clipboardholder.exe");
    ProcessScope as(m_clipboardThief);
    if (held)
        m_desktop->openClipboard(0);
    else
        m_desktop->closeClipboard();
}

WindowSpec testWindowSpec(const std::string& className, const std::string& title, Hwnd parent, WndProc proc,
                          std::uint32_t style, Rect rect) {
    WindowSpec spec;
    spec.className = className;
    spec.title = title;
    spec.parent = parent;
    spec.rect = rect;
    spec.style = parent ? (style | WS_CHILD) : style;
    spec.wndProc = std::move(proc);
    return spec;
}

Hwnd TestDesktop::addWindow(Pid owner, const std::string& className, const std::string& title, Hwnd parent,
                            WndProc proc, std::uint32_t style, Rect rect) {
    WindowSpec spec = testWindowSpec(className, title, parent, std::move(proc), style, rect);
    spec.ownerPid = owner ? owner : m_self;
    return m_desktop->createWindow(spec);
}

std::vector<RecordedMessage> TestDesktop::messagesTo(Hwnd hwnd) const {
    std::vector<RecordedMessage> out;
    for (const auto& m : m_messages)
        if (m.hwnd == hwnd)
            out.push_back(m);
    return out;
}

std::vector<RecordedMessage> TestDesktop::messagesTo(Hwnd hwnd, Msg msg) const {
    std::vector<RecordedMessage> out;
    for (const auto& m : m_messages)
        if (m.hwnd == hwnd && m.msg == msg)
            out.push_back(m);
    return out;
}

std::vector<std::string> TestDesktop::chords() const {
    std::vector<std::string> out;
    std::vector<std::string> held;
    for (const KeyEvent& k : m_keys) {
        if (k.swallowed)
            continue;
        const char* modifier = keyName(k.vk);
        if (modifier) {
            if (k.up)
                std::erase(held, std::string(modifier));
            else if (std::find(held.begin(), held.end(), modifier) == held.end())
                held.emplace_back(modifier);
            continue;
        }
        if (k.up)
            continue;
        std::string chord;
        for (const auto& m : held)
            chord += m + "+";
        if ((k.vk >= '0' && k.vk <= '9') || (k.vk >= 'A' && k.vk <= 'Z'))
            chord += static_cast<char>(k.vk);
        else
            chord += "VK" + std::to_string(k.vk);
        out.push_back(chord);
    }
    return out;
}

void TestDesktop::clearRecords() {
    m_keys.clear();
    m_flashes.clear();
    m_messages.clear();
    m_boxes.clear();
}

void TestDesktop::onSend(Hwnd hwnd, Msg msg, WParam wParam, LParam lParam, bool posted) {
    m_messages.push_back({hwnd, msg, wParam, lParam, posted, loop::current().nowMs()});
}

void TestDesktop::onKey(const KeyEvent& key) {
    m_keys.push_back(key);
}

void TestDesktop::onFlash(Hwnd hwnd, bool invert) {
    m_flashes.push_back({hwnd, invert, loop::current().nowMs()});
}

} // namespace qzn::desktop
