#pragma once
// The metadata output of a capture session: which kinds of code to recognise and whom to tell.
// Its delegate is held weakly and called on a serial queue of the caller's choosing.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/capture/RecognizedCode.h"

namespace platform {
class SerialQueue;
}

namespace platform::capture {

class CodeOutput;

// The link from the session's input to the output that a batch came through.
struct CaptureConnection {
    std::string deviceName;
    std::chrono::nanoseconds frameTimestamp{0};  // the frame the batch was recognised in
};

class CodeOutputDelegate {
public:
    virtual ~CodeOutputDelegate() = default;
    // On the delegate queue. Called once for each frame in which codes of the requested types
    // were recognised (`objects` in reading order, never empty), and for a still picture (see
    // Frame::still) also when nothing was recognised in it (`objects` empty). Frames of a live
    // picture without a code are not reported: they are the normal case while aiming.
    virtual void captureOutput(const CodeOutput& output, const std::vector<RecognizedCode>& objects,
                               const CaptureConnection& connection) = 0;
};

class CodeOutput {
public:
    // The kinds this output can recognise: QR codes.
    static std::vector<CodeType> availableCodeTypes();

    // Nothing is recognised until the types are set. A type that is not available is refused:
    // the types stay as they were, the refusal is logged, and the result is false.
    bool setCodeTypes(std::vector<CodeType> types);
    std::vector<CodeType> codeTypes() const;
    bool wants(CodeType type) const;

    // The delegate is held weakly; `queue` (a serial queue, kept by the output) is where it is
    // called. A null queue is refused (logged, false) and leaves the output without a delegate.
    bool setDelegate(std::weak_ptr<CodeOutputDelegate> delegate, std::shared_ptr<SerialQueue> queue);
    std::weak_ptr<CodeOutputDelegate> delegate() const;
    std::shared_ptr<SerialQueue> delegateQueue() const;

private:
    mutable std::mutex mutex_;
    std::vector<CodeType> types_;
    std::weak_ptr<CodeOutputDelegate> delegate_;
    std::shared_ptr<SerialQueue> queue_;
};

}  // namespace platform::capture
