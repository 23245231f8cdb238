#include "platform/loop/QtLoop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <thread>

namespace qzn::loop {

namespace {
// As Windows raises shorter timer intervals to USER_TIMER_MINIMUM.
constexpr int kMinimumIntervalMs = 10;
} // namespace

QtLoop::QtLoop() {
    m_clock.start();
}

QtLoop::~QtLoop() {
    for (auto& [id, timer] : m_timers)
        delete timer;
}

std::int64_t QtLoop::nowMs() const {
    return m_clock.elapsed();
}

std::int64_t QtLoop::epochMs() const {
    const QDateTime now = QDateTime::currentDateTime();
    return now.toMSecsSinceEpoch() + static_cast<std::int64_t>(now.offsetFromUtc()) * 1000;
}

LocalTime QtLoop::localNow() const {
    return localTimeFromEpochMs(epochMs());
}

void QtLoop::post(std::function<void()> task) {
    QMetaObject::invokeMethod(&m_context, std::move(task), Qt::QueuedConnection);
}

TimerId QtLoop::startTimer(int intervalMs, std::function<void()> onTick, bool singleShot) {
    const TimerId id = m_nextTimerId++;
    auto* timer = new QTimer(&m_context);
    timer->setInterval(std::max(intervalMs, kMinimumIntervalMs));
    timer->setSingleShot(singleShot);
    // Qt never re-enters a timer's own slot; the tick is posted instead, so that, as a window
    // timer, it can come again inside a pumping wait of its handler. As WM_TIMER, at most one tick
    // of a timer waits in the queue.
    auto pending = std::make_shared<bool>(false);
    auto tick = std::make_shared<std::function<void()>>(std::move(onTick));
    QObject::connect(timer, &QTimer::timeout, &m_context, [this, id, tick, pending, singleShot] {
        if (singleShot)
            killTimer(id);
        if (*pending)
            return;
        *pending = true;
        QMetaObject::invokeMethod(
            &m_context,
            [this, id, tick, pending, singleShot] {
                *pending = false;
                if (singleShot || m_timers.count(id))
                    (*tick)();
            },
            Qt::QueuedConnection);
    });
    m_timers[id] = timer;
    timer->start();
    return id;
}

void QtLoop::killTimer(TimerId id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    it->second->stop();
    it->second->deleteLater();
    m_timers.erase(it);
}

void QtLoop::doEvents() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtLoop::waitPumping(int ms) {
    if (!QCoreApplication::instance()) {
        sleepNoPump(ms);
        return;
    }
    if (ms <= 0) {
        doEvents();
        return;
    }
    // A nested wait that outlasts this one lets this one return as soon as it ends.
    QEventLoop wait;
    QTimer::singleShot(ms, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::AllEvents);
}

void QtLoop::sleepNoPump(int ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace qzn::loop
