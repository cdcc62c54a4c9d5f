#include "desktop/QtMainQueue.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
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

void QtMainQueue::postWhenIdle(Task task) {
    post([this, task = std::move(task)]() mutable {
        idle_.push_back(std::move(task));
        if (idle_.size() > 1) return;
        idleSince_ = now();
        drawn_ = false;
        QTimer::singleShot(0, this, &QtMainQueue::runIdleTasks);
    });
}

void QtMainQueue::runIdleTasks() {
    const auto windows = QGuiApplication::topLevelWindows();
    const bool undrawn = std::any_of(windows.begin(), windows.end(),
                                     [](const QWindow* w) { return w->isVisible() && !w->isExposed(); });
    const bool late = now() - idleSince_ >= kIdleDeadline;
    if (!late && (undrawn || !drawn_)) {
        // A shown window is drawn when its expose arrives: look again shortly. Once none waits,
        // one more turn of the loop lets what the drawing queued run first.
        drawn_ = !undrawn;
        QTimer::singleShot(undrawn ? 5 : 0, this, &QtMainQueue::runIdleTasks);
        return;
    }
    std::vector<Task> due;
    due.swap(idle_);
    for (auto& task : due) task();
}

platform::TimePoint QtMainQueue::now() const { return platform::Clock::now(); }

bool QtMainQueue::isMainThread() const { return QThread::currentThread() == thread(); }

}  // namespace desktop
