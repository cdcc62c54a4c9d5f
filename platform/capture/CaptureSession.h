#pragma once
// A capture session joins a camera input to code outputs and previews. Frames come from the
// input's source on any thread; recognition runs on the session's own worker, one frame at a
// time; each output's delegate hears of the codes on the output's queue.
//
//   auto input = DeviceInput::make(defaultVideoDevice());        // or log input.error()
//   auto session = std::make_shared<CaptureSession>();
//   session->addInput(input.value());
//   auto output = std::make_shared<CodeOutput>();
//   session->addOutput(output);
//   output->setDelegate(screen, std::make_shared<SerialQueue>("myQueue"));
//   output->setCodeTypes({CodeType::QR});
//   auto preview = PreviewLayer::create(session);
//   session->startRunning();

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/capture/Camera.h"
#include "platform/capture/CodeOutput.h"
#include "platform/capture/CodeRecognizer.h"
#include "platform/capture/FrameSource.h"

namespace platform {
class SerialQueue;
}

namespace platform::capture {

class PreviewLayer;

class CaptureSession : private FrameSink {
public:
    struct Statistics {
        std::uint64_t framesReceived = 0;    // every non-empty frame while running
        std::uint64_t framesRecognised = 0;  // frames that went through recognition
        std::uint64_t framesSkipped = 0;     // live frames that arrived while recognition was busy
        std::uint64_t batchesDelivered = 0;  // delegate calls made
    };

    // Recognition with `recognizer`; by default QR recognition tuned for camera frames.
    explicit CaptureSession(std::shared_ptr<CodeRecognizer> recognizer = nullptr);
    ~CaptureSession() override;  // stops the session
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    // One input per session; false (logged) when the session has one already.
    bool addInput(std::shared_ptr<DeviceInput> input);
    // False (logged) when the output was added already.
    bool addOutput(std::shared_ptr<CodeOutput> output);
    std::shared_ptr<DeviceInput> input() const;

    // Starts the input's source. Without an input, or when the source cannot start, the session
    // stays stopped and the reason is logged (see lastError()).
    void startRunning();
    // Stops the source. When stopRunning() returns no delegate is being called for the run that
    // ended and none will be (a delegate that stops the session from its own call is the one
    // exception: its call is under way). Frames still waiting are dropped.
    void stopRunning();
    bool isRunning() const;
    std::optional<CaptureError> lastError() const;

    // Blocks until every frame taken so far is recognised and its batches are on the delegate
    // queues. Tests, benchmarks.
    void waitForRecognition();
    // Also until those batches have been handled on the delegate queues (a queue the caller is
    // running on is not waited for).
    void waitUntilIdle();
    Statistics statistics() const;

    // PreviewLayer::create registers itself here.
    void addPreview(const std::shared_ptr<PreviewLayer>& preview);

private:
    // What delegate calls share with the session; they may outlive it on their queues.
    struct RunState {
        std::mutex mutex;
        std::condition_variable changed;
        bool running = false;
        std::uint64_t run = 0;
        int delegatesInFlight = 0;
        std::uint64_t batchesDelivered = 0;
    };

    bool offer(Frame frame) override;
    void enqueue(Frame frame) override;
    bool take(Frame frame, bool live);
    void recognise(const Frame& frame, std::uint64_t run);
    void deliver(const std::shared_ptr<CodeOutput>& output, std::vector<RecognizedCode> codes,
                 const Frame& frame, std::uint64_t run);
    void showInPreviews(const Frame& frame);
    void setPreviewsLive(bool live);
    std::vector<std::shared_ptr<PreviewLayer>> previews();

    const std::shared_ptr<CodeRecognizer> recognizer_;
    const std::shared_ptr<RunState> state_ = std::make_shared<RunState>();

    mutable std::mutex mutex_;  // input, outputs, previews, error
    std::shared_ptr<DeviceInput> input_;
    std::vector<std::shared_ptr<CodeOutput>> outputs_;
    std::vector<std::weak_ptr<PreviewLayer>> previews_;
    std::optional<CaptureError> lastError_;

    std::atomic<int> pending_{0};  // frames handed to the worker and not yet recognised
    std::atomic<std::uint64_t> framesReceived_{0}, framesRecognised_{0}, framesSkipped_{0};

    std::unique_ptr<SerialQueue> worker_;  // last: joined first on destruction
};

}  // namespace platform::capture
