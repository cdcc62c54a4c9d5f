#pragma once
// The main queue on Qt's event loop: tasks posted from any thread run on the GUI thread, in order.

#include <QObject>

#include <chrono>
#include <vector>

#include "platform/MainQueue.h"

namespace desktop {

class QtMainQueue : public QObject, public platform::MainQueue {
    Q_OBJECT

public:
    // Must be made on the GUI thread, after the QApplication.
    QtMainQueue();

    void post(Task task) override;
    void postDelayed(platform::Duration delay, Task task) override;
    // Once no shown window still waits to be drawn, and one more turn of the loop later (what
    // drawing queued runs first); at the latest kIdleDeadline after the first waiting task (a
    // window that is never exposed, minimised or on another desktop, holds nothing back).
    void postWhenIdle(Task task) override;
    static constexpr std::chrono::milliseconds kIdleDeadline{500};
    platform::TimePoint now() const override;
    bool isMainThread() const override;

private:
    void runIdleTasks();

    // Main thread only.
    std::vector<Task> idle_;
    platform::TimePoint idleSince_;
    bool drawn_ = false;
};

}  // namespace desktop
