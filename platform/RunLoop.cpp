/*
 * Runs queued tasks on the thread that calls runPending(), runUntil() or run(), taking ready tasks
 * before delayed ones that have fallen due. One mutex guards the queues, the virtual clock, the
 * sleeper count and the quit flag. It is released while a task runs, so tasks can post more work.
 */
#include "platform/RunLoop.h"

namespace platform {

RunLoop::RunLoop(ClockKind clock)
    : clock_(clock), mainThread_(std::this_thread::get_id()), virtualNow_(Clock::now()) {}

void RunLoop::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(task));
        // sleepers_ changes under this same mutex, so zero means that the loop will look at ready_
        // again before it waits, and no wake-up is lost.
        if (sleepers_ == 0) return;
    }
    wake_.notify_all();
}

void RunLoop::postDelayed(Duration delay, Task task) {
    {
        std::lock_guard lock(mutex_);
        TimePoint base = clock_ == ClockKind::Virtual ? virtualNow_ : Clock::now();
        // multimap keeps insertion order among equal keys, so equal due times run in post order.
        delayed_.emplace(base + (delay < Duration::zero() ? Duration::zero() : delay), std::move(task));
        if (sleepers_ == 0) return;
    }
    wake_.notify_all();
}

TimePoint RunLoop::now() const {
    if (clock_ == ClockKind::Real) return Clock::now();
    std::lock_guard lock(mutex_);
    return virtualNow_;
}

bool RunLoop::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

bool RunLoop::takeDue(Task& out) {
    // Caller holds the lock.
    if (!ready_.empty()) {
        // A due delayed task waits until ready_ is empty, even if it fell due before those tasks
        // were posted.
        out = std::move(ready_.front());
        ready_.pop_front();
        return true;
    }
    TimePoint current = clock_ == ClockKind::Virtual ? virtualNow_ : Clock::now();
    if (!delayed_.empty() && delayed_.begin()->first <= current) {
        out = std::move(delayed_.begin()->second);
        delayed_.erase(delayed_.begin());
        return true;
    }
    return false;
}

std::size_t RunLoop::runPending() {
    std::size_t count = 0;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (!takeDue(task)) break;
        }
        task();
        ++count;
    }
    return count;
}

// With tasks due in 2 s and 5 s, advance(3 s) sets the clock to 2 s, runs the first, then sets it
// to 3 s and leaves the second queued.
void RunLoop::advance(Duration by) {
    TimePoint target;
    {
        std::lock_guard lock(mutex_);
        target = virtualNow_ + by;
    }
    // Ready tasks run before the clock moves, so delays they ask for count from the old time.
    runPending();
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (delayed_.empty() || delayed_.begin()->first > target) {
                virtualNow_ = target;
                break;
            }
            // Step the clock to the next due task so it sees its own time as now().
            if (delayed_.begin()->first > virtualNow_) virtualNow_ = delayed_.begin()->first;
        }
        runPending();
    }
    runPending();
}

bool RunLoop::runUntil(const std::function<bool()>& done, Duration realTimeout) {
    const auto deadline = Clock::now() + realTimeout;
    for (;;) {
        runPending();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        auto wakeAt = deadline;
        // Only a real clock can make a delayed task due during the wait; a virtual one stands
        // still here.
        if (clock_ == ClockKind::Real && !delayed_.empty() && delayed_.begin()->first < wakeAt)
            wakeAt = delayed_.begin()->first;
        if (ready_.empty()) {
            ++sleepers_;
            wake_.wait_until(lock, wakeAt, [&] { return !ready_.empty(); });
            --sleepers_;
        }
        if (Clock::now() >= deadline && ready_.empty()) {
            lock.unlock();
            // One last pass and check, so work that fell due right at the deadline still counts.
            runPending();
            return done();
        }
    }
}

void RunLoop::run() {
    for (;;) {
        runPending();
        std::unique_lock lock(mutex_);
        if (quit_) {
            // Cleared on the way out so that run() can be called again. A quit() made before run()
            // still ends it, after one pass over the due tasks.
            quit_ = false;
            return;
        }
        if (!ready_.empty()) continue;
        ++sleepers_;
        if (delayed_.empty()) {
            // With no due time to wait for, the first delayed task must also end this wait, so
            // that the next round can sleep until it is due.
            wake_.wait(lock, [&] { return !ready_.empty() || quit_ || !delayed_.empty(); });
        } else {
            wake_.wait_until(lock, delayed_.begin()->first, [&] { return !ready_.empty() || quit_; });
        }
        --sleepers_;
    }
}

void RunLoop::quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        if (sleepers_ == 0) return;
    }
    wake_.notify_all();
}

std::size_t RunLoop::pendingDelayed() const {
    std::lock_guard lock(mutex_);
    return delayed_.size();
}

}  // namespace platform
