#include "platform/capture/MemoryFrameSource.h"

namespace platform::capture {

bool MemoryFrameSource::push(Frame frame) {
    // The lock is held while the sink works so that stop() cannot return in the middle of a call.
    std::lock_guard lock(mutex_);
    return sink_ ? sink_->offer(std::move(frame)) : false;
}

void MemoryFrameSource::pushStill(Frame frame) {
    frame.still = true;
    std::lock_guard lock(mutex_);
    if (sink_) sink_->enqueue(std::move(frame));
    else waiting_.push_back(std::move(frame));
}

bool MemoryFrameSource::isStarted() const {
    std::lock_guard lock(mutex_);
    return sink_ != nullptr;
}

std::optional<CaptureError> MemoryFrameSource::start(FrameSink& sink) {
    std::lock_guard lock(mutex_);
    sink_ = &sink;
    while (!waiting_.empty()) {
        sink_->enqueue(std::move(waiting_.front()));
        waiting_.pop_front();
    }
    return std::nullopt;
}

void MemoryFrameSource::stop() {
    std::lock_guard lock(mutex_);
    sink_ = nullptr;
}

}  // namespace platform::capture
