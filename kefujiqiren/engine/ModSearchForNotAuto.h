#pragma once
// Suggestions for the seller's modes: reading the buyer's newest message from a chat window,
// attaching the robot to the chat window the seller activates (buyer's and seller's accounts),
// and the table of matching knowledge-base answers written into the phrase page's showPC.
//
// Text from the chat (the accounts, the search key) and the answers are escaped where they
// enter the HTML; a suggestion's hidden textarea thus still holds the exact answer to paste.

#include "kefujiqiren/engine/ModVarkf.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qzn::engine {

// One-second retries when the chat window has no message pane (closed meanwhile, say).
inline constexpr int kNoPaneRetries = 3;
// Tries at a message pane whose document is empty or unreadable, 200 ms apart.
inline constexpr int kEmptyDocumentTries = 5;

// The text of the last message element whose SendID is "cntaobao" + buyer, without line breaks
// and blanks; empty text when there is none or the pane gives no document.
std::string getLastBuyerMessage(Hwnd hwnd, const std::string& buyer);

// Attaches to hwnd when it is a chat window of either kind: reads the buyer's and the seller's
// accounts (curBuyerName, curOwnName) and remembers it as attachedChatHwnd. A window that is
// already the current chat window is not read again; a failed attempt leaves the earlier
// attachment as it was.
void onChatWindowActivated(Hwnd hwnd);

// At most this many suggestions per search.
inline constexpr std::size_t kMaxSuggestions = 10;
inline constexpr int kSuggestionShortChars = 47;
inline constexpr int kSuggestionKeyChars = 30;
// The row shown when the search itself failed.
inline constexpr std::string_view kSuggestionErrorRow =
    "<tr><td widht=100%><font color=red>没有匹配到相应的知识库。</font></td></tr>";

// The count row of the suggestion table.
std::string suggestionCountRow(std::size_t count);
// The rows of the suggestion table for a message: up to ten entries of the first question of
// the matching that returns any (pass 1), else of the first pass-2 question whose first answer
// is not empty; empty text when nothing matches; the count row with 0 alone for an empty key
// or an error.
std::string searchKnowledgeHtml(const std::string& message);
// Empty text for an empty message, else searchKnowledgeHtml; the error row on a failure.
std::string searchForNotAuto(const std::string& message);
// Writes the rows, wrapped in the table, into the phrase page's showPC; nothing without a page.
void showMatchTable(const std::string& rows);

} // namespace qzn::engine
