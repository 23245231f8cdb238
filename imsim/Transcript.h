#pragma once
// The simulator's transcript: one JSON object per line and event, in the order the events
// happened, the same in every mode (virtual time, real time, several processes):
// {"t": <ms since start>, "event": "open"|"buyer"|"paste"|"send"|"close", "buyer": "<account>",
//  "window": <handle>, "text": "<text>"}   ("text" only for buyer, paste and send).
// The demo adds, when it plays the seller, {"event": "suggest", ..., "count": <the count row's
// number>, "answers": [<the full answers in the table's order>]} for each change of the
// suggestion table.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qzn::imsim {

struct TranscriptEvent {
    std::int64_t t = 0;
    std::string event;
    std::string buyer;
    std::uint32_t window = 0;
    std::string text;
    int count = 0;                    // "suggest" only
    std::vector<std::string> answers; // "suggest" only

    bool hasText() const { return event == "buyer" || event == "paste" || event == "send"; }
    bool operator==(const TranscriptEvent&) const = default;
};

// A JSON string literal (quotes included); bytes that are no valid UTF-8 become U+FFFD so the
// line stays valid JSON.
std::string jsonString(std::string_view utf8);

// One line of the transcript, without the line break.
std::string transcriptLine(const TranscriptEvent& e);

// Keeps the events and, when given a stream, writes each line at once (flushed, so that a
// reader in another process sees it).
class Transcript {
public:
    void setStream(std::ostream* out) { m_out = out; }
    void add(TranscriptEvent e);
    const std::vector<TranscriptEvent>& events() const { return m_events; }
    std::string text() const; // every line, each ended by a line break

private:
    std::vector<TranscriptEvent> m_events;
    std::ostream* m_out = nullptr;
};

} // namespace qzn::imsim
