// The desktop main queue's idle tasks: run once a shown window has been drawn, in the order
// posted, from any thread.

#include <gtest/gtest.h>

#include <QEvent>
#include <QWidget>

#include <thread>
#include <vector>

#include "tests/desktop/QtFixture.h"

namespace {

using desktoptest::QtTest;
using desktoptest::waitFor;

// Posts tasks with postWhenIdle(), waits until they have run, and then looks at what they
// recorded. PaintSpy notes a paint event as it passes by, so the first test can tell whether the
// window was drawn before the task; the second collects the number and the thread of three tasks.
class PaintSpy : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted = true;
        // The event is passed on, so the watched window still draws itself.
        return QObject::eventFilter(o, e);
    }
};

using IdleTasks = QtTest;

TEST_F(IdleTasks, RunAfterTheShownWindowIsDrawn) {
    QWidget window;
    window.resize(120, 200);
    PaintSpy spy;
    window.installEventFilter(&spy);
    window.show();
    bool ran = false;
    bool paintedFirst = false;
    queue->postWhenIdle([&] {
        ran = true;
        // Copied at the moment the task runs; read after the wait, the spy's flag could come from
        // a later paint.
        paintedFirst = spy.painted;
    });
    ASSERT_TRUE(waitFor([&] { return ran; }));
    EXPECT_TRUE(paintedFirst);
}

TEST_F(IdleTasks, RunInTheOrderPostedFromAnyThreadOnTheMainThread) {
    std::vector<int> order;
    std::vector<bool> onMain;
    auto task = [&](int n) {
        // n is copied because the parameter is gone by the time the task runs.
        return [&, n] {
            order.push_back(n);
            onMain.push_back(queue->isMainThread());
        };
    };
    queue->postWhenIdle(task(1));
    // join() returns before the third task is posted, which fixes the order of posting across the
    // two threads.
    std::thread([&] { queue->postWhenIdle(task(2)); }).join();
    queue->postWhenIdle(task(3));
    ASSERT_TRUE(waitFor([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(onMain, (std::vector<bool>{true, true, true}));
}

}  // namespace
