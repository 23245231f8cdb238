#pragma once
// Whether an open form stands on the screen as its design gives it, read both from the desktop
// model's rectangles and from the real widgets (and, on an X server, from the real window):
// - the window has its design size;
// - every visible control lies inside its form and inside its container, unless the design puts
//   it outside the client area;
// - no control covers a button or another control's caption, unless the design places it so;
// - every text shows from its start: a text box's cursor at its start, a caption as wide as its
//   text, a list's first column as wide as its numbers, a label the program writes to in plain
//   text (never taken for markup);
// - the form lies on the screen, and a form the design keeps out of the taskbar is out of it.
// Each fault comes back as one line naming the form and the control; none: as designed.

#include "platform/ui/Form.h"

#include <string>
#include <utility>
#include <vector>

namespace qzn::testing {

struct FormDesign {
    std::string name; // the form's name
    int width = 0;    // the design size in twips
    int height = 0;
    bool outerSize = false; // width and height include the frame (else: the client area)
    bool inTaskbar = true;
    // Controls the design puts outside the client area or beyond their container's edge.
    std::vector<std::string> outside = {};
    // {upper, lower}: the design places the upper control over the lower one.
    std::vector<std::pair<std::string, std::string>> overlaps = {};
};

std::vector<std::string> formDesignFaults(const ui::FormWindow& form, const FormDesign& design);

// A control's name for the messages: its objectName, else its class and text.
std::string controlLabel(const QWidget* control);

} // namespace qzn::testing
