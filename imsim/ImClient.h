#pragma once
// The IM client as the suite meets it on the desktop: buyer chat windows and the seller
// workbench of the process "aliim.exe", with their browser panes serving the chat documents,
// the input box that takes Ctrl+V and the send key Alt+S, and WM_CLOSE. Everything goes
// through the desktop API (platform/desktop), so the same logic runs in-process on a virtual
// clock or against a shared desktop.
//
// Window structure (pane numbers count "Internet Explorer_Server" windows depth-first):
//   buyer chat window   "StandardFrame" "<buyer><separator><seller>"
//                         "SuperTabCtrl"
//                           "ChatPage": pane 1 (messages), pane 2 (frame "contentiframe"),
//                                       input box "RichEdit20W", send button "Button"
//   seller workbench    "StandardWindow" "<seller>--客服工作台"
//                         "StandardWindow" > "ToolBarPlus"
//                         "WWUI.SuperListView"
//                         "ChatPage" as above, for the buyer shown in it
//
// Destroy the client before the desktop it lives on.

#include "imsim/ChatDocuments.h"
#include "imsim/Transcript.h"
#include "platform/desktop/Types.h"

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qzn::imsim {

using desktop::Hwnd;

// Variants of a chat window's panes, for exercising the readers.
enum class PaneMode {
    Normal,
    None,          // no browser panes at all
    EmptyDocument, // both panes answer with an empty document
    Hung,          // both panes belong to a process that does not answer sent messages
};

struct ChatWindowLook {
    PaneMode panes = PaneMode::Normal;
    FrameKeys keys;
};

struct ImClientOptions {
    std::string seller = "青禾宝小店";
    std::string titleSeparator = " - "; // three characters between the buyer and the seller
    ChatWindowLook look;                // for buyers without a look of their own
};

// The child windows of one chat surface (a buyer chat window or the workbench).
struct ChatWindowParts {
    int kind = 1; // 1 buyer chat window, 2 workbench
    Hwnd frame = 0;
    Hwnd tabs = 0;        // kind 1: "SuperTabCtrl"; kind 2: the "StandardWindow" holding "ToolBarPlus"
    Hwnd listView = 0;    // kind 2 only
    Hwnd messagePane = 0; // 0 without panes
    Hwnd framePane = 0;
    Hwnd input = 0;
    Hwnd sendButton = 0;
};

// What changed on a chat surface, for a view that shows it on a display.
enum class ChatChange {
    Opened,    // created, not shown yet
    Messages,  // the conversation grew
    Input,     // the input box's text
    Placement, // shown, hidden, moved or resized
    Activated, // became the active window
    Closed,    // destroyed; the frame is no longer open
};

// Where the client puts its n-th new window of this size (counted from 0): cascading inside the
// work area, with room on its left for the rating checker's panel, which docks at a chat
// window's left edge.
desktop::Rect newWindowPlace(int width, int height, int n);

class ImClient {
public:
    explicit ImClient(ImClientOptions options = {});
    ~ImClient();
    ImClient(const ImClient&) = delete;
    ImClient& operator=(const ImClient&) = delete;

    const ImClientOptions& options() const { return m_options; }
    desktop::Pid processId() const { return m_pid; }

    Transcript& transcript() { return m_transcript; }
    const Transcript& transcript() const { return m_transcript; }
    // Also writes each transcript line to the stream as it happens.
    void setTranscriptStream(std::ostream* out) { m_transcript.setStream(out); }
    // Milliseconds since the client started, on the loop's clock.
    std::int64_t elapsedMs() const;

    void setLook(const std::string& buyer, const ChatWindowLook& look) { m_looks[buyer] = look; }
    ChatWindowLook lookOf(const std::string& buyer) const;

    // A buyer's message. With no chat window open for the buyer, a new one opens (the shell
    // announces it) and becomes the foreground window; otherwise the message is appended to the
    // open one. Returns the chat window, 0 for an empty account.
    Hwnd buyerSays(const std::string& buyer, const std::string& text);

    Hwnd chatWindowOf(const std::string& buyer) const; // 0 when none is open
    bool isOpen(Hwnd frame) const { return m_windows.count(frame) != 0; }
    std::optional<ChatWindowParts> partsOf(Hwnd frame) const;
    std::vector<ChatMessage> conversation(const std::string& buyer) const;
    std::string inputText(Hwnd frame) const;

    // The documents the panes of a chat surface serve now.
    std::string messagePaneDocument(Hwnd frame) const;
    std::string framePaneDocument(Hwnd frame) const;

    // The seller workbench: opened once, showing one buyer's conversation at a time.
    Hwnd openWorkbench();
    Hwnd workbench() const { return m_workbench; }
    bool showInWorkbench(const std::string& buyer);

    // Called after a chat window (or the workbench) has closed.
    using ClosedFn = std::function<void(const std::string& buyer, Hwnd frame)>;
    void setOnClosed(ClosedFn fn) { m_onClosed = std::move(fn); }

    // Told of every change of a chat surface, from inside its window procedures: a view defers
    // its work. Nothing the robot reads depends on it.
    using ChangedFn = std::function<void(Hwnd frame, ChatChange what)>;
    void setOnChanged(ChangedFn fn) { m_onChanged = std::move(fn); }
    // The open chat surfaces, and whose conversation one shows ("" for an empty workbench).
    std::vector<Hwnd> chatWindows() const;
    std::string buyerOf(Hwnd frame) const;

    // What a person does in a chat window, through the desktop as any program would: the
    // close button (WM_CLOSE, posted), typing into the input box, the send button.
    bool closeChat(Hwnd frame);
    bool setInputText(Hwnd frame, const std::string& text);
    bool pressSend(Hwnd frame);

private:
    struct Surface {
        ChatWindowParts parts;
        std::string buyer;
    };

    void buildChatPage(Surface& s, Hwnd parent, const ChatWindowLook& look);
    desktop::LResult topProc(Hwnd hwnd, desktop::Msg msg, desktop::WParam w, desktop::LParam l);
    desktop::LResult inputProc(Hwnd hwnd, desktop::Msg msg, desktop::WParam w, desktop::LParam l);
    desktop::LResult buttonProc(Hwnd hwnd, desktop::Msg msg, desktop::WParam w, desktop::LParam l);
    desktop::LResult paneProc(Hwnd hwnd, desktop::Msg msg, desktop::WParam w, desktop::LParam l);
    bool onKey(Hwnd anyWindow, desktop::Msg msg, desktop::WParam vk);
    void paste(Hwnd frame);
    void send(Hwnd frame);
    void onDestroyed(Hwnd frame);
    desktop::Pid stalledProcess();
    Surface* surfaceOf(Hwnd anyWindow);
    void record(const std::string& event, const std::string& buyer, Hwnd frame, const std::string& text = {});
    void changed(Hwnd frame, ChatChange what);

    ImClientOptions m_options;
    desktop::Pid m_pid = 0;
    desktop::Pid m_stalledPid = 0;
    desktop::Msg m_getObjectMsg = 0;
    std::int64_t m_startMs = 0;
    Transcript m_transcript;
    std::map<std::string, ChatWindowLook> m_looks;
    std::map<std::string, std::vector<ChatMessage>> m_conversations;
    std::map<Hwnd, Surface> m_windows; // by top-level window
    Hwnd m_workbench = 0;
    int m_opened = 0;
    bool m_ctrlDown = false;
    bool m_altDown = false;
    bool m_shuttingDown = false;
    ClosedFn m_onClosed;
    ChangedFn m_onChanged;
};

} // namespace qzn::imsim
