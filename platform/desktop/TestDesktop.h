#pragma once
// A desktop for tests: a virtual loop and an in-process desktop made current for the
// lifetime of the object, recording what was done (key presses, flashes, messages sent or
// posted to windows, message boxes) and letting a test set the state (hung processes, the
// clipboard held by another program, the screen size).

#include "platform/desktop/LocalDesktop.h"
#include "platform/desktop/MessageBox.h"
#include "platform/loop/VirtualLoop.h"

#include <memory>
#include <string>
#include <vector>

namespace qzn::desktop {

struct RecordedMessage {
    Hwnd hwnd = 0;
    Msg msg = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    bool posted = false;
    std::int64_t atMs = 0; // loop time when sent or posted
};

struct RecordedFlash {
    Hwnd hwnd = 0;
    bool invert = false;
    std::int64_t atMs = 0;
};

// A test's window: top-level unless a parent is given, a child then.
WindowSpec testWindowSpec(const std::string& className, const std::string& title, Hwnd parent = 0,
                          WndProc proc = nullptr, std::uint32_t style = WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                          Rect rect = {100, 100, 500, 400});

class TestDesktop final : private DesktopObserver {
public:
    // With ownLoop, a VirtualLoop is made current too; otherwise the current loop is used.
    explicit TestDesktop(const std::string& selfExeName = "test.exe", bool ownLoop = true);
    ~TestDesktop() override;
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    LocalDesktop& desktop() { return *m_desktop; }
    DesktopModel& model() { return m_desktop->model(); }
    loop::VirtualLoop& loop(); // only with ownLoop
    RecordingMessageBoxes& messageBoxes() { return m_boxes; }
    Pid self() const { return m_self; }

    // State.
    Pid addProcess(const std::string& exeName) { return m_desktop->createProcess(exeName); }
    void setHung(Pid pid, bool hung) { m_desktop->setProcessHung(pid, hung); }
    // Another program opens (true) or closes (false) the clipboard.
    void holdClipboard(bool held);
    void setScreenSize(int width, int height) { m_desktop->setScreenSize(width, height); }
    // A top-level window (shown unless the style says otherwise) of a process, with an optional procedure.
    Hwnd addWindow(Pid owner, const std::string& className, const std::string& title, Hwnd parent = 0,
                   WndProc proc = nullptr, std::uint32_t style = WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                   Rect rect = {100, 100, 500, 400});

    // Records.
    const std::vector<KeyEvent>& keys() const { return m_keys; }
    const std::vector<RecordedFlash>& flashes() const { return m_flashes; }
    const std::vector<RecordedMessage>& messages() const { return m_messages; }
    std::vector<RecordedMessage> messagesTo(Hwnd hwnd) const;
    std::vector<RecordedMessage> messagesTo(Hwnd hwnd, Msg msg) const;
    const std::vector<MessageBoxRequest>& boxes() const { return m_boxes.requests(); }
    // Key presses as text: "Ctrl+V", "Alt+S" ... from the recorded downs (unswallowed).
    std::vector<std::string> chords() const;
    void clearRecords();

private:
    void onSend(Hwnd, Msg, WParam, LParam, bool posted) override;
    void onKey(const KeyEvent& key) override;
    void onFlash(Hwnd hwnd, bool invert) override;

    std::unique_ptr<loop::VirtualLoop> m_loop;
    std::unique_ptr<loop::ScopedLoop> m_loopScope;
    std::unique_ptr<LocalDesktop> m_desktop;
    std::unique_ptr<ScopedDesktop> m_desktopScope;
    RecordingMessageBoxes m_boxes;
    Pid m_self = 0;
    Pid m_clipboardThief = 0;
    std::vector<KeyEvent> m_keys;
    std::vector<RecordedFlash> m_flashes;
    std::vector<RecordedMessage> m_messages;
};

} // namespace qzn::desktop
