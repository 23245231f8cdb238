#pragma once
// Waiting on real time for a web page or another Qt-driven result, with a deadline: processes
// Qt's events until the condition holds.

#include <QApplication>
#include <QDeadlineTimer>

#include <functional>

namespace qzn::testing {

inline bool waitUntil(const std::function<bool()>& done, int ms = 15000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace qzn::testing
