#pragma once
// A MainQueue that a thread drives itself: the headless application and every test use it.
// With a virtual clock, delayed tasks fall due only when advance() moves the clock, so tests
// of timing never sleep.

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/MainQueue.h"

namespace platform {

class RunLoop : public MainQueue {
public:
    enum class ClockKind { Real, Virtual };

    // The thread that constructs the loop is its main thread.
    explicit RunLoop(ClockKind clock = ClockKind::Virtual);

    void post(Task task) override;
    void postDelayed(Duration delay, Task task) override;
    TimePoint now() const override;
    bool isMainThread() const override;

    // Runs every task that is due now (also those that the tasks post); returns how many ran.
    std::size_t runPending();

    // Virtual clock only: moves the clock forward by `by`, running each delayed task at its time.
    void advance(Duration by);

    // Runs tasks as they arrive, from any thread, until `done` holds or `realTimeout` passes.
    // Returns whether `done` held. A virtual clock does not move while waiting.
    bool runUntil(const std::function<bool()>& done,
                  Duration realTimeout = std::chrono::seconds(10));

    // Real clock: runs until quit() is called (from any thread).
    void run();
    void quit();

    std::size_t pendingDelayed() const;

private:
    bool takeDue(Task& out);

    const ClockKind clock_;
    const std::thread::id mainThread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    int sleepers_ = 0;  // threads waiting on wake_: a post with none skips the notification
    std::deque<Task> ready_;
    std::multimap<TimePoint, Task> delayed_;
    TimePoint virtualNow_;
    bool quit_ = false;
};

}  // namespace platform
