#pragma once
// The main queue on Qt's event loop: tasks posted from any thread run on the GUI thread, in order.

#include <QObject>

#include "platform/MainQueue.h"

namespace desktop {

class QtMainQueue : public QObject, public platform::MainQueue {
    Q_OBJECT

public:
    // Must be made on the GUI thread, after the QApplication.
    QtMainQueue();

    void post(Task task) override;
    void postDelayed(platform::Duration delay, Task task) override;
    platform::TimePoint now() const override;
    bool isMainThread() const override;
};

}  // namespace desktop
