#pragma once
// The forms' timer control; it lives with the loop so that every program's forms share it.

#include "platform/loop/LoopTimer.h"

namespace qzn::mainwindow {

using loop::LoopTimer;

} // namespace qzn::mainwindow
