/*
 * Builds each transcript line by hand as a JSON object with a fixed key order, and keeps every
 * event in memory, also streaming each one out as it is added.
 */
#include "imsim/Transcript.h"

#include "platform/text/Escape.h"

namespace qzn::imsim {

std::string jsonString(std::string_view s) {
    return text::jsonString(s);
}

// An open or close line carries only t, event, buyer and window; text and the suggest fields are
// added below.
std::string transcriptLine(const TranscriptEvent& e) {
    std::string line = "{\"t\": " + std::to_string(e.t) + ", \"event\": " + jsonString(e.event) +
                       ", \"buyer\": " + jsonString(e.buyer) + ", \"window\": " + std::to_string(e.window);
    if (e.hasText())
        line += ", \"text\": " + jsonString(e.text);
    if (e.event == "suggest") {
        line += ", \"count\": " + std::to_string(e.count) + ", \"answers\": [";
        // The separator goes before every answer but the first: answers "a" and "b" give ["a",
        // "b"].
        for (std::size_t i = 0; i < e.answers.size(); ++i)
            line += (i ? ", " : "") + jsonString(e.answers[i]);
        line += "]";
    }
    line += "}";
    return line;
}

void Transcript::add(TranscriptEvent e) {
    if (m_out) {
        *m_out << transcriptLine(e) << '\n';
        m_out->flush();
    }
    m_events.push_back(std::move(e));
}

std::string Transcript::text() const {
    std::string out;
    for (const TranscriptEvent& e : m_events)
        out += transcriptLine(e) + "\n";
    return out;
}

} // namespace qzn::imsim
