#include "desktop/QtMainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <chrono>

namespace desktop {

QtMainQueue::QtMainQueue() { moveToThread(QCoreApplication::instance()->thread()); }

void QtMainQueue::post(Task task) {
    // A queued call keeps the order of posting across threads.
    QMetaObject::invokeMethod(this, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

void QtMainQueue::postDelayed(platform::Duration delay, Task task) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
    auto arm = [this, ms, task = std::move(task)]() mutable {
        // Precise timers: animations step at frame intervals and toasts keep their timing.
        QTimer::singleShot(ms, Qt::PreciseTimer, this, std::move(task));
    };
    if (isMainThread()) arm();
    else QMetaObject::invokeMethod(this, std::move(arm), Qt::QueuedConnection);
}

platform::TimePoint QtMainQueue::now() const { return platform::Clock::now(); }

bool QtMainQueue::isMainThread() const { return QThread::currentThread() == thread(); }

}  // namespace desktop
