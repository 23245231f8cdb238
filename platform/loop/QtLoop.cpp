#include "platform/loop/QtLoop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include <thread>

namespace qzn::loop {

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
    timer->setInterval(std::max(intervalMs, 1));
    timer->setSingleShot(singleShot);
    QObject::connect(timer, &QTimer::timeout, &m_context, [this, id, onTick = std::move(onTick), singleShot] {
        if (singleShot)
            killTimer(id);
        // A copy: the tick may kill its own timer.
        auto tick = onTick;
        tick();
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
