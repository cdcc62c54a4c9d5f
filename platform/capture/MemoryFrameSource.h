#pragma once
// Frames held in memory: tests, benchmarks, and "scan a picture" on a machine without a camera.
// Frames given before start are handed over when the session starts; afterwards, each push or
// pushStill goes to the running session at once (from whichever thread calls it).

#include <deque>
#include <mutex>

#include "platform/capture/FrameSource.h"

namespace platform::capture {

class MemoryFrameSource : public FrameSource {
public:
    // A frame of a live picture: dropped for recognition while the previous is being recognised.
    // Returns whether the running session took it for recognition (false when stopped).
    bool push(Frame frame);
    // A picture that is always recognised; when nothing is found in it, an empty batch is
    // delivered. Kept until the session starts if it is not running yet.
    void pushStill(Frame frame);

    bool isStarted() const;

    std::optional<CaptureError> start(FrameSink& sink) override;
    void stop() override;

private:
    mutable std::mutex mutex_;
    FrameSink* sink_ = nullptr;
    std::deque<Frame> waiting_;
};

}  // namespace platform::capture
