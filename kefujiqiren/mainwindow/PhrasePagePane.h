#pragma once
// The phrase page as a browser pane on the desktop, as the other programs meet the panes of a
// chat window: it answers "WM_HTML_GETOBJECT" with its live document, and a click of the mouse on
// the pane reaches the page as a person's click, so its own handlers run. In the document each
// element with an id inside the two tables carries its box in the pane ("data-box": left, top,
// width, height in pixels) and the box of its first line ("data-line", the same for an element
// on one line), the geometry a reader of the live page has.

#include "platform/desktop/Types.h"

class QWebEngineView;

namespace qzn::html {
class WebPage;
}

namespace qzn::mainwindow {

// Subclasses the pane's window; the view and the page must outlive the window or the pane.
void servePhrasePage(desktop::Hwnd pane, QWebEngineView* view, html::WebPage* page);

} // namespace qzn::mainwindow
