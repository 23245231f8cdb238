#pragma once
// The demo playing the seller in manual and semi-automatic mode, as a person at the desktop:
// for each buyer message it clicks into the buyer's chat window, waits for the suggestion table
// of the assistant's phrase page, reads it (the page is a browser pane on the desktop), clicks
// the first suggestion and, in manual mode, presses the chat's send key itself; the same answer
// for another buyer's chat is clicked like any other. A message with no suggestion is left
// unanswered. After an answer the seller closes the chat window. It reports each change of the
// suggestion table as a "suggest" event.
//
// Nothing blocks: step() advances the seller and is called from the demo's polling loop, on real
// time or on the virtual clock.

#include "imsim/Transcript.h"
#include "platform/desktop/Types.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qzn::demo {

enum class WorkMode { Manual = 0, Semi = 1, Auto = 2 };

// "manual", "semi", "auto"; nullopt for anything else.
std::optional<WorkMode> workModeNamed(const std::string& name);

// The suggestion table as the phrase page shows it.
struct SuggestionTable {
    std::string key;                  // the key row's text; empty without a table
    std::string buyer;                // the buyer the table's header names
    int count = 0;                    // the count row's number
    std::vector<std::string> ids;     // the entries' ids, in the table's order
    std::vector<std::string> answers; // the full answers, in the same order
    std::vector<desktop::Rect> boxes; // the entries' clickable text, in the pane's client pixels
    std::string rows;                 // the table as the page holds it, to see changes
};

// The phrase page's pane of the main window (the browser "web"); 0 when there is none.
desktop::Hwnd findPhrasePane(desktop::Hwnd mainWindow);
// Reads the suggestion table from the pane; nullopt when the pane gives no document.
std::optional<SuggestionTable> readSuggestions(desktop::Hwnd pane);
// The option button of the phrase panel for the mode (Option2(0) manual, Option2(1) semi).
desktop::Hwnd phraseModeOption(desktop::Hwnd mainWindow, WorkMode mode);

// Chooses the mode on the phrase panel with a click on its option and waits, through wait(ms),
// until the phrase page answers as a pane; false when it did not within a minute.
bool chooseSellerMode(desktop::Hwnd mainWindow, WorkMode mode, const std::function<void(int)>& wait);

class Seller {
public:
    // record writes a transcript event (the demo's own: "suggest"); say prints a line.
    Seller(WorkMode mode, desktop::Hwnd mainWindow, std::function<void(imsim::TranscriptEvent)> record,
           std::function<void(const std::string&)> say, std::function<std::int64_t()> nowMs);

    // An event of the simulator's transcript.
    void onEvent(const imsim::TranscriptEvent& e);
    // Advances the seller by what has happened since the last call.
    void step();
    // Nothing waits to be handled.
    bool idle() const { return m_state == State::Idle && m_queue.empty(); }

private:
    enum class State { Idle, WaitTable, WaitPaste, WaitSend };
    struct Message {
        std::string buyer;
        desktop::Hwnd window = 0;
        std::string text;
    };
    void begin(const Message& m);
    void finish();
    void noteTable(const SuggestionTable& t);

    WorkMode m_mode;
    desktop::Hwnd m_main;
    desktop::Hwnd m_pane = 0;
    std::function<void(imsim::TranscriptEvent)> m_record;
    std::function<void(const std::string&)> m_say;
    std::function<std::int64_t()> m_now;
    std::deque<Message> m_queue;
    State m_state = State::Idle;
    Message m_current;
    std::string m_expectedKey;
    std::int64_t m_deadline = 0;
    std::string m_lastRows; // the table last reported
    bool m_pasted = false;
    bool m_sent = false;
};

} // namespace qzn::demo
