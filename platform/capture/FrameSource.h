#pragma once
// Where frames come from: a live camera (pushed from the camera's own thread), a sequence of image
// files, or frames held in memory. A source hands its frames to a sink, the capture session.

#include <optional>

#include "platform/capture/CaptureError.h"
#include "platform/capture/Frame.h"

namespace platform::capture {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // A frame of a live picture, from any thread. While the previous frame is still being
    // recognised the new one only reaches the preview and is otherwise dropped, so a live camera
    // never queues up behind recognition. Returns whether the frame was taken for recognition.
    virtual bool offer(Frame frame) = 0;
    // A frame that must not be lost (a picked picture, a file of a sequence), from any thread:
    // it waits its turn and every such frame is recognised, in the order given.
    virtual void enqueue(Frame frame) = 0;
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Starts handing frames to `sink`, which stays valid until stop() returns. A source that
    // cannot start says why and never calls the sink.
    virtual std::optional<CaptureError> start(FrameSink& sink) = 0;
    // After stop() returns the source makes no more calls to the sink. Safe to call when stopped.
    virtual void stop() = 0;
};

}  // namespace platform::capture
