#pragma once
// The HTML documents of the browser panes ("Internet Explorer_Server") inside a chat window.
// Panes count from 1 in the depth-first order of the window's descendants: pane 1 holds the
// messages, pane 2 the frame with the account names.

#include "platform/desktop/Types.h"
#include "platform/html/Document.h"

#include <cstdint>

namespace qzn::shared {

using desktop::Hwnd;

// A search for the n-th pane: the pane number wanted and the panes counted so far.
struct PaneSearch {
    std::int32_t ieTargetIndex = 0; // 0 between searches
    std::int32_t ieServerCount = 0;
};
// The search in progress (all zero between searches).
const PaneSearch& paneSearch();

// The document of the n-th pane at or below hwnd. found and paneHwnd tell whether and where the
// pane was found (the zero handle leaves both untouched). Null when there is no such pane or it
// gives no document.
html::DocumentPtr findIeDocument(Hwnd hwnd, std::int32_t n, bool& found, Hwnd& paneHwnd);
// The pane's document, asked for with "WM_HTML_GETOBJECT"; null when the pane does not answer
// within 1000 ms, answers 0, or is no pane.
html::DocumentPtr getIeDocument(Hwnd pane);
// The enumeration test of the search in progress: counts a pane and answers true when it is the
// wanted one.
bool countIeServer(Hwnd hwnd);
// Enumeration callback: on the wanted pane stores hwnd in *hit and answers false (stop).
bool enumIeServerProc(Hwnd hwnd, Hwnd* hit);

} // namespace qzn::shared
