#pragma once
// The rating checker's start (Main): refused without the assistant's main window, a second
// start brings the first panel forward, otherwise the panel is loaded and shown.

#include <memory>

namespace qzn::rating {

class FrmWW;

// The panel when the program goes on; null when it ended at start.
std::unique_ptr<FrmWW> Main();

} // namespace qzn::rating
