/*
 * Carries frames from a camera source to previews, recognition and delegates. The source pushes
 * them through offer() or enqueue() into take(), which shows them in the previews and hands them
 * to the worker; recognise() runs there, and deliver() posts the codes to the queue each output
 * holds. mutex_ guards the setup, while the running flag and run number sit in a shared RunState
 * under its own lock. Each start raises the run number, and frames and batches carry the number
 * they began with, so work left over from an ended run is dropped at its next check.
 */
#include "platform/capture/CaptureSession.h"

#include <algorithm>

#include "platform/Log.h"
#include "platform/SerialQueue.h"
#include "platform/capture/PreviewLayer.h"
#include "platform/capture/QrRecognizer.h"

namespace platform::capture {

namespace {
// The run whose delegate the calling thread is inside, so that stopRunning() from a delegate
// does not wait for its own call.
thread_local const void* tDeliveringFor = nullptr;

std::shared_ptr<CodeRecognizer> defaultRecognizer() {
    return std::make_shared<QrRecognizer>(QrRecognizer::Options{});
}
}  // namespace

CaptureSession::CaptureSession(std::shared_ptr<CodeRecognizer> recognizer)
    : recognizer_(recognizer ? std::move(recognizer) : defaultRecognizer()),
      worker_(std::make_unique<SerialQueue>("farepay.capture.recognition")) {}

// The worker's tasks hold a plain `this`, so they must be finished while the other members still
// exist. Stopping first makes the waiting ones return early.
CaptureSession::~CaptureSession() {
    stopRunning();
    worker_.reset();  // runs what is left (all of it dropped: the session is stopped), then joins
}

bool CaptureSession::addInput(std::shared_ptr<DeviceInput> input) {
    std::lock_guard lock(mutex_);
    if (!input || input_) {
        log(input ? "A capture session takes one input; the camera %@ was not added"
                  : "A capture session cannot take an empty input",
            {input ? input->device().name() : ""});
        return false;
    }
    input_ = std::move(input);
    return true;
}

bool CaptureSession::addOutput(std::shared_ptr<CodeOutput> output) {
    std::lock_guard lock(mutex_);
    if (!output || std::find(outputs_.begin(), outputs_.end(), output) != outputs_.end()) {
        log("A code output was not added to the capture session: it is empty or added already");
        return false;
    }
    outputs_.push_back(std::move(output));
    return true;
}

std::shared_ptr<DeviceInput> CaptureSession::input() const {
    std::lock_guard lock(mutex_);
    return input_;
}

void CaptureSession::addPreview(const std::shared_ptr<PreviewLayer>& preview) {
    bool live;
    {
        std::lock_guard lock(mutex_);
        previews_.push_back(preview);
        // The one place that holds both locks: mutex_ first, then the run state's. Code that nests
        // them the other way round could deadlock with this.
        std::lock_guard runLock(state_->mutex);
        live = state_->running;
    }
    preview->setLive(live);
}

void CaptureSession::startRunning() {
    std::shared_ptr<DeviceInput> input;
    {
        std::lock_guard lock(mutex_);
        input = input_;
        if (!input) {
            lastError_ = CaptureError{CaptureError::Code::InvalidSetup, "The capture session has no camera input."};
            log("%@", {lastError_->localizedDescription});
            return;
        }
    }
    {
        std::lock_guard runLock(state_->mutex);
        // Tested and set under one lock, so of two simultaneous calls only one starts the source.
        // A call during a run changes nothing.
        if (state_->running) return;
        state_->running = true;  // before the source starts: it may hand over frames at once
        ++state_->run;
    }
    setPreviewsLive(true);
    // Without any lock: the source calls back into offer()/enqueue() from start() or its threads.
    if (auto error = input->source().start(*this)) {
        {
            std::lock_guard runLock(state_->mutex);
            state_->running = false;
        }
        // The previews went live before the source was tried, so a failed start has to turn them
        // back.
        setPreviewsLive(false);
        log("%@", {error->localizedDescription});
        std::lock_guard lock(mutex_);
        lastError_ = std::move(error);
        return;
    }
    std::lock_guard lock(mutex_);
    lastError_.reset();
}

void CaptureSession::stopRunning() {
    {
        std::lock_guard runLock(state_->mutex);
        if (!state_->running) return;
        // Cleared before the source is stopped, so frames it still hands over are refused by
        // take() and queued batches are dropped.
        state_->running = false;
    }
    if (auto in = input()) in->source().stop();
    {
        // Wait for delegate calls of the ended run that are under way on other threads.
        std::unique_lock runLock(state_->mutex);
        // A delegate that stops its own session counts as one call in flight and cannot wait for
        // itself. With two outputs delivering at once, the count is 2 and the wait ends when it
        // falls to 1; from any other thread it must reach 0.
        const int own = tDeliveringFor == state_.get() ? 1 : 0;
        state_->changed.wait(runLock, [&] { return state_->delegatesInFlight <= own; });
    }
    setPreviewsLive(false);
}

bool CaptureSession::isRunning() const {
    std::lock_guard runLock(state_->mutex);
    return state_->running;
}

std::optional<CaptureError> CaptureSession::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

bool CaptureSession::offer(Frame frame) { return take(std::move(frame), true); }

void CaptureSession::enqueue(Frame frame) { take(std::move(frame), false); }

// Returns whether the frame went to the worker. A skipped live frame is still counted as received
// and shown in the previews, so the picture keeps moving while recognition is busy.
bool CaptureSession::take(Frame frame, bool live) {
    if (frame.empty()) return false;
    std::uint64_t run;
    {
        std::lock_guard runLock(state_->mutex);
        if (!state_->running) return false;
        // Remembered with the frame: if run 3 is stopped and run 4 started before the worker gets
        // to it, the session is running again but the numbers differ, and the frame is dropped.
        run = state_->run;
    }
    ++framesReceived_;
    showInPreviews(frame);
    if (live) {
        // Only one live frame at a time: a camera never queues up behind recognition.
        int idle = 0;
        // Succeeds only when pending_ is 0, so frames waiting from enqueue() hold back live ones
        // too. Those from enqueue() are counted without a limit and are not skipped.
        if (!pending_.compare_exchange_strong(idle, 1)) {
            ++framesSkipped_;
            return false;
        }
    } else {
        ++pending_;
    }
    worker_->async([this, frame = std::move(frame), run] {
        recognise(frame, run);
        // Lowered for dropped frames as well; a count left above 0 would shut out every later live
        // frame.
        --pending_;
    });
    return true;
}

void CaptureSession::recognise(const Frame& frame, std::uint64_t run) {
    {
        std::lock_guard runLock(state_->mutex);
        if (!state_->running || state_->run != run) return;  // stopped meanwhile: dropped
    }
    std::vector<std::shared_ptr<CodeOutput>> outputs;
    {
        std::lock_guard lock(mutex_);
        // Works on a copy, so mutex_ is not held during recognition and outputs can be added
        // meanwhile; a new one takes part from the next frame.
        outputs = outputs_;
    }
    const bool wanted = std::any_of(outputs.begin(), outputs.end(), [](const auto& o) {
        return o->wants(CodeType::QR) && o->delegateQueue();
    });
    if (!wanted) return;  // nobody listens: recognition would only burn the battery
    auto codes = recognizer_->recognize(frame);
    ++framesRecognised_;
    // A still picture goes on without codes, so that its delegate learns nothing was found.
    if (codes.empty() && !frame.still) return;
    for (const auto& output : outputs) {
        std::vector<RecognizedCode> mine;
        std::copy_if(codes.begin(), codes.end(), std::back_inserter(mine),
                     [&](const RecognizedCode& c) { return output->wants(c.type); });
        // An output without types gets nothing, not even the empty batch of a still picture.
        if (output->codeTypes().empty() || (mine.empty() && !frame.still)) continue;
        deliver(output, std::move(mine), frame, run);
    }
}

void CaptureSession::deliver(const std::shared_ptr<CodeOutput>& output, std::vector<RecognizedCode> codes,
                             const Frame& frame, std::uint64_t run) {
    // Asked for again because the delegate may have been changed or removed since recognise()
    // looked.
    auto queue = output->delegateQueue();
    if (!queue) return;
    CaptureConnection connection;
    if (auto in = input()) connection.deviceName = in->device().name();
    connection.frameTimestamp = frame.timestamp;
    // Captures the shared run state and not `this`, since the call may run after the session is
    // gone. The delegate stays weak while queued and is held only for the call itself.
    queue->async([state = state_, run, output, delegate = output->delegate(), codes = std::move(codes),
                  connection = std::move(connection)]() mutable {
        auto target = delegate.lock();
        if (!target) return;
        {
            std::lock_guard runLock(state->mutex);
            // Checking the run and raising the count under one lock leaves no gap: stopRunning()
            // either sees this call in the count and waits for it, or this call sees the run ended
            // and returns.
            if (!state->running || state->run != run) return;
            ++state->delegatesInFlight;
            ++state->batchesDelivered;
        }
        const void* outer = tDeliveringFor;
        tDeliveringFor = state.get();
        target->captureOutput(*output, codes, connection);
        // Puts back the earlier mark instead of clearing it, so a delivery nested in another
        // leaves the outer one recognisable.
        tDeliveringFor = outer;
        {
            std::lock_guard runLock(state->mutex);
            --state->delegatesInFlight;
        }
        state->changed.notify_all();
    });
}

void CaptureSession::waitForRecognition() { worker_->waitIdle(); }

void CaptureSession::waitUntilIdle() {
    // The worker comes first because its tasks are what put batches on the delegate queues.
    worker_->waitIdle();
    std::vector<std::shared_ptr<CodeOutput>> outputs;
    {
        std::lock_guard lock(mutex_);
        outputs = outputs_;
    }
    for (const auto& o : outputs)
        if (auto q = o->delegateQueue(); q && !q->isCurrent()) q->waitIdle();
}

CaptureSession::Statistics CaptureSession::statistics() const {
    std::lock_guard runLock(state_->mutex);
    // The lock covers only batchesDelivered; the frame counts are atomics and may move between the
    // loads.
    return {framesReceived_.load(), framesRecognised_.load(), framesSkipped_.load(), state_->batchesDelivered};
}

std::vector<std::shared_ptr<PreviewLayer>> CaptureSession::previews() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<PreviewLayer>> alive;
    // Drops expired previews in passing and returns strong references, so callers use the layers
    // without holding mutex_.
    std::erase_if(previews_, [&](const auto& weak) {
        auto p = weak.lock();
        if (!p) return true;
        alive.push_back(std::move(p));
        return false;
    });
    return alive;
}

void CaptureSession::showInPreviews(const Frame& frame) {
    for (const auto& p : previews()) p->show(frame);
}

void CaptureSession::setPreviewsLive(bool live) {
    for (const auto& p : previews()) p->setLive(live);
}

}  // namespace platform::capture
