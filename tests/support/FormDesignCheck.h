#pragma once
// Whether a window stands on the screen as its design gives it, read from the real widgets, for
// a form also from its window and its controls' windows on the desktop, and on an X server from
// the real window:
// - the window has its design size and lies on the screen (or covers it, where so designed);
// - it is in the taskbar or out of it as designed, and a caption bar shows a Chinese caption;
// - every visible control lies inside its window and inside its container, unless the design
//   puts it outside; a form's named controls have their windows on the desktop, over the widgets;
// - no control covers a button, an option button, a check box or another control's caption,
//   unless the design places it so;
// - every text shows whole from its start: a caption in Chinese as wide and high as its text, a
//   text box from its start, a hint whole, a list's first column as wide as its numbers, a label
//   the program writes to in plain text (a text from a file or a chat is never read as markup).
// Each fault comes back as one line naming the window and the control; none: as designed.

#include "platform/ui/Form.h"

#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace qzn::testing {

struct FormDesign {
    std::string name; // the window's name in the messages
    int width = 0;    // the design size in twips; 0: not checked
    int height = 0;
    bool outerSize = false; // width and height include the frame (else: the client area)
    bool inTaskbar = true;
    // A window designed to cover the whole screen (from its top-left corner, as large as every
    // screen or larger): it covers the screen, and its controls lie on the screen.
    bool coversScreen = false;
    // Controls the design puts outside the client area or beyond their container's edge (their
    // children go with them).
    std::vector<std::string> outside = {};
    // {upper, lower}: the design places the upper control over the lower one.
    std::vector<std::pair<std::string, std::string>> overlaps = {};
};

// A form: its widgets, its window and controls on the desktop, and the real window.
std::vector<std::string> formDesignFaults(const ui::FormWindow& form, const FormDesign& design);
// A top-level window that is no form: its widgets and the real window.
std::vector<std::string> windowDesignFaults(const QWidget* window, const FormDesign& design);

// A control's name for the messages: its objectName, else its class and text.
std::string controlLabel(const QWidget* control);
// The faults one a line, for a test's message; empty when there are none.
std::string joined(const std::vector<std::string>& faults);

} // namespace qzn::testing
