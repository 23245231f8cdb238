#pragma once
// The demo playing the seller in manual and semi-automatic mode, as a person at the desktop:
// for each buyer message it clicks into the buyer's chat window, waits for the suggestion table
// of the assistant's phrase page, reads it (the page is a browser pane on the desktop), clicks
// the first suggestion and, in manual mode, presses the chat's send key itself; the same answer
// for another buyer's chat is clicked like any other. A message with no suggestion is left
// unanswered. After an answer the seller closes the chat window. It reports each change of the
// suggestion table as a "suggest" event.
//
// With the rating checker beside the assistant, the seller reads the panel first: a message is
// answered once the checker has looked its buyer up (its "rating" event), and the chat is closed
// only then, or when 30 seconds have passed; the seller's own clicks would move the activation
// and so drop a lookup still running. In that mode an unanswered chat is closed too, so that it
// does not come to the front, and to the checker, when the next one closes.
//
// Nothing blocks: step() advances the seller and is called from the demo's polling loop, on real
// time or on the virtual clock.

#include "imsim/Transcript.h"
#include "platform/desktop/Types.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qzn::demo {

enum class WorkMode { Manual = 0, Semi = 1, Auto = 2 };

// How long the simulator waits for the seller to close a chat when the seller reads the rating
// panel first: beyond the 30 seconds of a rating and the waits of an answer.
inline constexpr int kRatingPatienceMs = 60000;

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

    // An event of the simulator's transcript, or the rating checker's "rating".
    void onEvent(const imsim::TranscriptEvent& e);
    // Waits for each buyer's "rating" event (at most 30 s) before answering and closing.
    void setWaitForRating(bool wait) { m_waitForRating = wait; }
    // Advances the seller by what has happened since the last call.
    void step();
    // Nothing waits to be handled.
    bool idle() const { return m_state == State::Idle && m_queue.empty(); }

private:
    enum class State { Idle, WaitRating, WaitTable, WaitPaste, WaitSend, WaitClose };
    struct Message {
        std::string buyer;
        desktop::Hwnd window = 0;
        std::string text;
    };
    void begin(const Message& m);
    void finish();
    void closeChat();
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
    bool m_waitForRating = false;
    std::int64_t m_ratingDeadline = 0;
    std::set<std::string> m_rated; // buyers with a "rating" event since their chat opened
};

} // namespace qzn::demo
