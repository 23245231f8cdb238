#pragma once
// Waiting on real time for a web page or another Qt-driven result, with a deadline: the tests'
// polling helper (Eventually.h), handling Qt's events between checks.

#include "tests/support/Eventually.h"

#include <QApplication>

#include <functional>

namespace qzn::testing {

inline bool waitUntil(const std::function<bool()>& done, int ms = 15000) {
    return eventually(done, std::chrono::milliseconds(ms),
                      [] { QApplication::processEvents(QEventLoop::AllEvents, 20); });
}

} // namespace qzn::testing
