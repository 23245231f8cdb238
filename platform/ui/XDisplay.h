#pragma once
// Whether the X server a program is about to open its windows on answers. Qt's X11 platform,
// given a display that does not answer, aborts with lines of its own that do not say what to
// do; the programs ask here first and end with one line that does.

#include <string>

namespace qzn::ui {

// Why Qt's X11 platform cannot start here, with what to do, in one line; empty when Qt would not
// use that platform (QT_QPA_PLATFORM names another; no DISPLAY, where the programs run offscreen;
// a Wayland session) or when the X server at DISPLAY answers. canRunOffscreen: the program also
// runs without a display, which the line then offers.
std::string xDisplayProblem(bool canRunOffscreen);

} // namespace qzn::ui
