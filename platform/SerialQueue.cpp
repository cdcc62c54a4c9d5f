/*
 * Runs tasks one at a time, in the order queued, on a worker thread that lasts as long as the
 * queue.
 */
#include "platform/SerialQueue.h"

namespace platform {

namespace {
// Set only on worker threads; elsewhere it stays null and currentLabel() returns an empty string.
thread_local const std::string* tCurrentLabel = nullptr;
}

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), worker_([this] { loop(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Tasks already queued still run before the join returns, so a task that blocks holds up
    // destruction.
    worker_.join();
}

void SerialQueue::async(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
}

void SerialQueue::waitIdle() {
    std::unique_lock lock(mutex_);
    // A task leaves tasks_ before it runs, so an empty queue alone does not mean idle.
    idle_.wait(lock, [&] { return tasks_.empty() && !running_; });
}

std::string SerialQueue::currentLabel() { return tCurrentLabel ? *tCurrentLabel : std::string(); }

void SerialQueue::loop() {
    tCurrentLabel = &label_;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !tasks_.empty(); });
        if (tasks_.empty()) break;  // stop_ with nothing left
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        running_ = true;
        lock.unlock();
        task();
        lock.lock();
        running_ = false;
        if (tasks_.empty()) idle_.notify_all();
    }
    idle_.notify_all();
}

}  // namespace platform
