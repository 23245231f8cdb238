#pragma once
// Window helpers of the robot.

#include "kefujiqiren/engine/ModVarkf.h"

namespace qzn::engine {

// Shows the window normally, brings it to the foreground and makes it active, so that the keys
// of a delivery reach its input box.
void activateWindow(Hwnd hwnd);

// True when hwnd is the foreground window and the keyboard focus lies in it (the window itself
// or one of its descendants).
bool hasKeyboard(Hwnd hwnd);

} // namespace qzn::engine
