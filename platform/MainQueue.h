#pragma once
// The main queue: every piece of application logic runs on it. Other threads (the HTTP transport,
// the camera's serial queue, the address book) hand work to it with post().

#include <chrono>
#include <functional>

namespace platform {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Duration = Clock::duration;

class MainQueue {
public:
    using Task = std::function<void()>;
    virtual ~MainQueue() = default;

    // Both are safe to call from any thread; tasks run on the main thread in the order posted
    // (delayed tasks in the order they fall due).
    virtual void post(Task task) = 0;
    virtual void postDelayed(Duration delay, Task task) = 0;
    // Runs `task` once the queue has nothing else to do, so that it never holds up what is being
    // drawn (the first screen above all). A queue without that notion runs it as post() does.
    virtual void postWhenIdle(Task task) { post(std::move(task)); }

    // The queue's clock: real time in the application, a virtual clock in tests.
    virtual TimePoint now() const = 0;
    virtual bool isMainThread() const = 0;
};

}  // namespace platform
