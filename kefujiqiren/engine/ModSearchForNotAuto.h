#pragma once
// Reading the buyer's newest message from a chat window, and attaching the robot to the chat
// window the seller activates (buyer's and seller's accounts).

#include "kefujiqiren/engine/ModVarkf.h"

#include <string>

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

} // namespace qzn::engine
