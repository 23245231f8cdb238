#pragma once
// The conversation as the demo prints it, one transcript line at a time, and how long a script
// may take to play.

#include "imsim/ConversationScript.h"
#include "imsim/Transcript.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qzn::demo {

// A readable line for one JSON line of the simulator's transcript; empty for lines the
// person watching needs not see. Control characters of names and messages are shown escaped.
std::string describeTranscriptLine(const std::string& jsonLine);

// The event of one JSON line of the transcript (its time, kind, buyer, window and text); an event
// without a kind for a line that is none. *timed: whether the line gives a time.
imsim::TranscriptEvent transcriptEventOf(const std::string& jsonLine, bool* timed = nullptr);

// The text with every control character escaped ("\n", "\t", "\r", else "\xNN"), so that a NUL
// or an escape sequence neither cuts nor drives the terminal.
std::string escapeControls(const std::string& text);

// A message shown on the terminal: a line break (CR LF or LF) stays a line break, followed by
// the indent; every other control character is escaped as escapeControls does.
std::string escapeMessage(const std::string& text, const std::string& indent);

// The longest a script may take to play, on either clock: its pauses plus a generous time for
// each buyer's message (the road's waits and the simulator's patience), plus the start. A seller
// who waits for the rating panel before answering (up to 30 s) takes extraPerMessageMs more.
std::int64_t conversationLimitMs(const std::vector<imsim::ScriptStep>& steps,
                                 std::int64_t extraPerMessageMs = 0);

} // namespace qzn::demo
