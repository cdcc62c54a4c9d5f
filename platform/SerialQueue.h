#pragma once
// A serial queue with a label: tasks run one after another on one worker thread of its own.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

class SerialQueue {
public:
    using Task = std::function<void()>;

    explicit SerialQueue(std::string label);
    ~SerialQueue();  // runs what is queued, then joins the worker
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    void async(Task task);
    // Blocks until everything queued before this call has run.
    void waitIdle();
    bool isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }

    // The label of the serial queue running the calling thread, or "" elsewhere.
    static std::string currentLabel();

private:
    void loop();

    const std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Task> tasks_;
    bool running_ = false;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace platform
