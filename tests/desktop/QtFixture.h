#pragma once
// The Qt side of the front end's tests: one QApplication for the process (offscreen unless a
// platform is chosen), the desktop main queue installed, and waiting on conditions while Qt's
// event loop runs, with a deadline.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

#include "desktop/QtMainQueue.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "tests/support/CallsInFlight.h"

namespace desktoptest {

using namespace std::chrono_literals;

// Runs Qt's events until `done` holds or `timeout` passes; returns whether it held.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = testsupport::kPatience) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeout.count()) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Deferred deletions wait for the outer loop otherwise.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Lets everything due within `span` run (animations, fades), without a condition to wait for.
inline void runFor(std::chrono::milliseconds span) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < span.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Types any text (QTest::keyClicks knows ASCII only): one key event per character.
void typeText(QWidget* widget, const QString& text);

// A test with the desktop main queue, a memory log and a 390 × 780 screen.
class QtTest : public ::testing::Test {
protected:
    QtTest();
    ~QtTest() override;

    std::shared_ptr<desktop::QtMainQueue> queue;
    std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();

private:
    std::unique_ptr<platform::ScopedEnvironment> env_;
};

}  // namespace desktoptest
