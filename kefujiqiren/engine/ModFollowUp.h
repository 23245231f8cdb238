#pragma once
// The main window's two timers that work without a new chat window: Timer2 (every 5 s) follows
// up buyers the full-automatic robot served, TimerWebSearch (every 1 s) keeps the suggestions of
// the phrase page in step with the buyer's newest message. The window runs each tick through
// runAfterDelivery, so a tick never starts inside a delivery.

#include "kefujiqiren/engine/ModVarkf.h"

#include <string>
#include <string_view>

namespace qzn::engine {

inline constexpr std::string_view kResendPrefix = "?,";
inline constexpr std::string_view kRegreetText = "还在吗？";

// One Timer2 tick: the first slot (0 to buyerCount) whose chat window is still open and that is
// within the poor-match limit gets "?," and its last reply again, and its window is closed and
// forgotten; one over the limit whose follow-up interval has passed gets "还在吗？", its window
// is closed and its count reset. At most one buyer per tick. A follow-up whose keys could not
// reach the buyer's window changes nothing, so a later tick tries again.
void timer2Tick();

// What the suggestion table was built for last: the chat window, the buyer its header names and
// the buyer's newest message.
struct SuggestionSource {
    Hwnd chat = 0;
    std::string buyer;
    std::string message; // the main window's lastBuyerMessage
    bool operator==(const SuggestionSource&) const = default;
};

// One TimerWebSearch tick: while a chat is attached, its window shows and the robot is not
// running, the newest buyer message of the current chat is searched and the suggestion table
// written into the phrase page when the message, the chat window or the buyer differs from last
// (the same message from another buyer gets a table that names that buyer).
void timerWebSearchTick(SuggestionSource& last);

} // namespace qzn::engine
