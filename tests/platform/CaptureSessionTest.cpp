/*
 * Drives a capture session from an in-memory frame source through recognition to a delegate on its
 * own serial queue, and checks which batches arrive, which must not, and what the preview and the
 * errors show. Frames are pushed on the test's thread while recognition and delivery run apart
 * from it, so the tests hold a stage at a known point with gates and wait for the session before
 * they look at results. The fixture installs the environment that supplies the default camera, the
 * main loop and the log.
 */
#include "platform/capture/CaptureSession.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "platform/SerialQueue.h"
#include "platform/capture/MemoryFrameSource.h"
#include "platform/capture/PreviewLayer.h"
#include "platform/capture/QrRecognizer.h"
#include "tests/support/QrFrames.h"

using namespace platform::capture;
using platform::SerialQueue;

namespace {

// What a screen's delegate saw: each batch's texts and the queue it was called on.
class RecordingDelegate : public CodeOutputDelegate {
public:
    struct Batch {
        std::vector<std::string> texts;
        std::string queueLabel;
        CaptureConnection connection;
    };
    // Set it before frames are pushed: it is read without the lock.
    std::function<void()> onCall;  // runs inside the call, after recording

    void captureOutput(const CodeOutput&, const std::vector<RecognizedCode>& objects,
                       const CaptureConnection& connection) override {
        // The label is taken inside the call, so it names the queue that really made the call.
        Batch b{{}, SerialQueue::currentLabel(), connection};
        for (const auto& o : objects) b.texts.push_back(o.stringValue);
        {
            // The lock ends with this block, before onCall runs, so a hook may call batches()
            // without locking the same mutex twice.
            std::lock_guard lock(mutex_);
            batches_.push_back(std::move(b));
        }
        if (onCall) onCall();
    }
    // Returns a copy, so a test can examine it while later calls still append.
    std::vector<Batch> batches() const {
        std::lock_guard lock(mutex_);
        return batches_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Batch> batches_;
};

// A gate that a test opens: lets it hold a worker at a known point.
class Gate {
public:
    // There is no way to close it again: once open, later calls of pass() return at once.
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex_);
        // The predicate covers a gate opened before anyone waits, as well as spurious wake-ups.
        cv_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// QR recognition that waits at its gate before each frame, and says when it got there.
class GatedRecognizer : public CodeRecognizer {
public:
    Gate gate;
    // The arrival is counted before the wait at the gate, so waitEntered(1) returns while the
    // first frame is still held here. The lock is released first, as waitEntered needs it while
    // this call is blocked.
    std::vector<RecognizedCode> recognize(const Frame& frame) override {
        {
            std::lock_guard lock(mutex_);
            ++entered_;
        }
        cv_.notify_all();
        gate.pass();
        return inner_.recognize(frame);
    }
    // n is the total number of frames that have arrived since construction, not a number of new
    // ones. The ten seconds keep a broken session from hanging the suite. A failed ASSERT leaves
    // only this helper, and the test goes on with the failure recorded.
    void waitEntered(int n) {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(cv_.wait_for(lock, std::chrono::seconds(10), [&] { return entered_ >= n; }));
    }

private:
    QrRecognizer inner_;
    std::mutex mutex_;
    std::condition_variable cv_;
    int entered_ = 0;
};

// Holds one set of collaborators per test. Tests push into source_, the session made by
// makeSession() reads from it through the default camera, and delegate_ records what output_
// delivers on queue_.
class CaptureSessionTest : public ::testing::Test {
protected:
    CaptureSessionTest() : scope_(makeEnvironment()) {}

    platform::Environment makeEnvironment() {
        platform::Environment env;
        env.mainQueue = loop_;
        env.log = log_;
        env.camera = std::make_shared<FixedCamera>(VideoDevice::over("Test camera", source_));
        return env;
    }

    // The scanning screen's set-up: input from the default camera, a QR output on "myQueue".
    std::shared_ptr<CaptureSession> makeSession(std::shared_ptr<CodeRecognizer> recognizer = nullptr) {
        // The default device comes from the environment installed by scope_, so this works only
        // while that is in place. Without a recognizer argument the session gets a null pointer
        // and still reads QR codes, as the first test shows.
        auto input = DeviceInput::make(defaultVideoDevice());
        EXPECT_TRUE(input.ok());
        auto session = std::make_shared<CaptureSession>(std::move(recognizer));
        EXPECT_TRUE(session->addInput(input.value()));
        EXPECT_TRUE(session->addOutput(output_));
        EXPECT_TRUE(output_->setDelegate(delegate_, queue_));
        EXPECT_TRUE(output_->setCodeTypes({CodeType::QR}));
        return session;
    }

    static Frame codeFrame(const std::string& text) { return testsupport::qrFrame(640, 480, text, 220).toFrame(); }
    static Frame blankFrame() { return testsupport::sceneWithoutCode(640, 480).toFrame(); }

    std::shared_ptr<platform::RunLoop> loop_ = std::make_shared<platform::RunLoop>();
    std::shared_ptr<platform::MemoryLogSink> log_ = std::make_shared<platform::MemoryLogSink>();
    std::shared_ptr<MemoryFrameSource> source_ = std::make_shared<MemoryFrameSource>();
    // Must stay below loop_, log_ and source_: members are built in declaration order, and the
    // constructor calls makeEnvironment(), which copies those three pointers. Declared earlier, it
    // would read them before they exist.
    platform::ScopedEnvironment scope_;
    std::shared_ptr<CodeOutput> output_ = std::make_shared<CodeOutput>();
    // The only lasting owner of the delegate, which lets a test destroy it with reset().
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
    std::shared_ptr<SerialQueue> queue_ = std::make_shared<SerialQueue>("myQueue");
};

}  // namespace

TEST_F(CaptureSessionTest, RecognisedCodesReachTheDelegateOnItsQueue) {
    auto session = makeSession();
    session->startRunning();
    ASSERT_TRUE(session->isRunning());
    Frame frame = codeFrame("T4821_1");
    // An arbitrary value that must come back unchanged in the connection given to the delegate.
    frame.timestamp = std::chrono::milliseconds(40);
    EXPECT_TRUE(source_->push(frame));
    // Needed before the batches are read: recognition and the delegate's call happen on other
    // threads after push() returns.
    session->waitUntilIdle();

    auto batches = delegate_->batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].texts, (std::vector<std::string>{"T4821_1"}));
    EXPECT_EQ(batches[0].queueLabel, "myQueue");
    EXPECT_EQ(batches[0].connection.deviceName, "Test camera");
    EXPECT_EQ(batches[0].connection.frameTimestamp, std::chrono::milliseconds(40));
    EXPECT_EQ(session->statistics().batchesDelivered, 1u);
}

TEST_F(CaptureSessionTest, OnlyStillPicturesReportThatNothingWasFound) {
    auto session = makeSession();
    session->startRunning();
    EXPECT_TRUE(source_->push(blankFrame()));  // aiming: not reported
    session->waitUntilIdle();
    EXPECT_TRUE(delegate_->batches().empty());
    // Shows that the frame was really read, so the missing batch comes from the reporting rule and
    // not from a skipped frame.
    EXPECT_EQ(session->statistics().framesRecognised, 1u);

    source_->pushStill(blankFrame());  // a picked picture without a code: an empty batch
    source_->pushStill(codeFrame("123456789"));
    session->waitUntilIdle();
    auto batches = delegate_->batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_TRUE(batches[0].texts.empty());
    EXPECT_EQ(batches[1].texts, (std::vector<std::string>{"123456789"}));
}

TEST_F(CaptureSessionTest, NothingIsDeliveredAfterStopRunning) {
    auto recognizer = std::make_shared<GatedRecognizer>();
    auto session = makeSession(recognizer);
    session->startRunning();
    // One frame in recognition, one batch of an earlier frame waiting on the delegate queue.
    Gate queueHeld;
    // Blocks the delegate queue, so that batches pile up behind this job. The job refers to the
    // local gate, which is why it has to finish before the test returns; opening the gate and
    // waiting until idle below see to that.
    queue_->async([&] { queueHeld.pass(); });
    // Opened before the first frame: this test holds back delivery, not recognition.
    recognizer->gate.open();
    source_->pushStill(codeFrame("first_1"));
    // waitUntilIdle() also covers delivery, so it could not return here while the delegate queue
    // is held.
    session->waitForRecognition();  // its batch now waits behind the held queue

    session->stopRunning();
    EXPECT_FALSE(session->isRunning());
    // A stopped session refuses the frame, which push() reports as false.
    EXPECT_FALSE(source_->push(codeFrame("late_1")));
    // Only now could the waiting batch run, and the session has already stopped, so it has to be
    // dropped at the moment of delivery.
    queueHeld.open();
    session->waitUntilIdle();
    EXPECT_TRUE(delegate_->batches().empty());
}

TEST_F(CaptureSessionTest, AFrameInRecognitionWhenStoppedIsNotDelivered) {
    auto recognizer = std::make_shared<GatedRecognizer>();
    auto session = makeSession(recognizer);
    session->startRunning();
    EXPECT_TRUE(source_->push(codeFrame("T4821_1")));
    // Without this wait the stop could come before recognition took the frame, and the test would
    // cover a different case.
    recognizer->waitEntered(1);
    session->stopRunning();
    // Opened after the stop, so the code is found for a session that no longer runs.
    recognizer->gate.open();
    session->waitUntilIdle();
    EXPECT_TRUE(delegate_->batches().empty());
}

TEST_F(CaptureSessionTest, LiveFramesAreSkippedWhileRecognitionIsBusyButStillsWait) {
    auto recognizer = std::make_shared<GatedRecognizer>();
    auto session = makeSession(recognizer);
    session->startRunning();
    EXPECT_TRUE(source_->push(codeFrame("A_1")));
    // Makes sure that recognition is occupied by A_1 when the next live frames arrive; otherwise
    // B_1 might be accepted.
    recognizer->waitEntered(1);
    EXPECT_FALSE(source_->push(codeFrame("B_1")));
    EXPECT_FALSE(source_->push(codeFrame("C_1")));
    source_->pushStill(codeFrame("D_1"));  // waits its turn
    recognizer->gate.open();
    session->waitUntilIdle();

    const auto stats = session->statistics();
    // All four pushes count as received: B_1 and C_1 were skipped, A_1 and D_1 recognised, so 2 +
    // 2 = 4.
    EXPECT_EQ(stats.framesReceived, 4u);
    EXPECT_EQ(stats.framesSkipped, 2u);
    EXPECT_EQ(stats.framesRecognised, 2u);
    auto batches = delegate_->batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].texts, (std::vector<std::string>{"A_1"}));
    EXPECT_EQ(batches[1].texts, (std::vector<std::string>{"D_1"}));
}

TEST_F(CaptureSessionTest, ADelegateMayStopTheSessionFromItsOwnCall) {
    auto session = makeSession();
    // Runs on the delegate queue during the batch for X_10. A stopRunning() that waited for that
    // queue to drain would wait for the very call it was made from.
    delegate_->onCall = [&] { session->stopRunning(); };  // must not wait for itself
    session->startRunning();
    source_->pushStill(codeFrame("X_10"));
    source_->pushStill(codeFrame("Y_10"));
    session->waitUntilIdle();
    auto batches = delegate_->batches();
    // Y_10 was pushed before the stop, but its batch could only follow X_10's on the serial queue,
    // and by then the session has stopped.
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].texts, (std::vector<std::string>{"X_10"}));
    EXPECT_FALSE(session->isRunning());
}

TEST_F(CaptureSessionTest, ARestartedSessionDeliversAgain) {
    auto session = makeSession();
    session->startRunning();
    source_->pushStill(codeFrame("one_1"));
    session->waitUntilIdle();
    session->stopRunning();
    session->startRunning();
    source_->pushStill(codeFrame("two_1"));
    session->waitUntilIdle();
    auto batches = delegate_->batches();
    // The delegate keeps the first run's batch at index 0, so the second run adds exactly one.
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[1].texts, (std::vector<std::string>{"two_1"}));
}

TEST_F(CaptureSessionTest, AGoneDelegateIsNotCalled) {
    auto session = makeSession();
    session->startRunning();
    std::weak_ptr<RecordingDelegate> weak = delegate_;
    // Drops the fixture's reference, the last one if the output holds the delegate weakly.
    // Afterwards delegate_ is null, so the result is checked through the statistics instead of the
    // recorded batches.
    delegate_.reset();
    EXPECT_TRUE(weak.expired());  // the output did not keep it
    source_->pushStill(codeFrame("T4821_1"));
    session->waitUntilIdle();
    EXPECT_EQ(session->statistics().batchesDelivered, 0u);
}

TEST_F(CaptureSessionTest, OnlyQrCodesCanBeAskedForAndNothingIsReadBeforeTheyAre) {
    EXPECT_EQ(CodeOutput::availableCodeTypes(), (std::vector<CodeType>{CodeType::QR}));
    auto input = DeviceInput::make(defaultVideoDevice());
    auto session = std::make_shared<CaptureSession>();
    session->addInput(input.value());
    session->addOutput(output_);
    output_->setDelegate(delegate_, queue_);
    session->startRunning();
    source_->pushStill(codeFrame("T4821_1"));
    session->waitUntilIdle();
    EXPECT_TRUE(delegate_->batches().empty());
    // With no code type asked for, the still picture is not even given to recognition.
    EXPECT_EQ(session->statistics().framesRecognised, 0u);

    // A list with one unsupported type is refused as a whole: QR is not kept from it, so the types
    // stay empty.
    EXPECT_FALSE(output_->setCodeTypes({CodeType::QR, CodeType::EAN13}));
    EXPECT_TRUE(output_->codeTypes().empty());
    EXPECT_TRUE(log_->contains("EAN-13"));
    EXPECT_TRUE(output_->setCodeTypes({CodeType::QR}));
    source_->pushStill(codeFrame("T4821_1"));
    session->waitUntilIdle();
    // One batch, not two: the picture pushed before QR was asked for is not kept and read later.
    EXPECT_EQ(delegate_->batches().size(), 1u);
}

TEST_F(CaptureSessionTest, InputErrorsSayWhatIsWrong) {
    struct Case {
        std::string name;
        std::shared_ptr<VideoDevice> device;
        CaptureError::Code code;
        std::string mentions;
    };
    auto denied = VideoDevice::over("Front camera", source_);
    // The device stands on the working source_, so the refused access is all that can make it
    // fail.
    denied->setAccess(VideoDevice::Access::Denied);
    // The callback stands for opening the device. Its error must come out of DeviceInput::make
    // with code and text intact.
    auto broken = std::make_shared<VideoDevice>("USB camera", []() -> Expected<std::shared_ptr<FrameSource>> {
        return deviceUnavailableError("USB camera", "it is in use by another application");
    });
    const std::vector<Case> cases = {
        {"no camera", nullptr, CaptureError::Code::NoDevice, "No camera"},
        {"no access", denied, CaptureError::Code::AccessDenied, "Front camera"},
        {"cannot open", broken, CaptureError::Code::DeviceUnavailable, "in use"},
    };
    for (const auto& c : cases) {
        auto input = DeviceInput::make(c.device);
        // ASSERT, because the lines below read error(), which needs a failed result.
        ASSERT_FALSE(input.ok()) << c.name;
        EXPECT_EQ(input.error().code, c.code) << c.name;
        EXPECT_NE(input.error().localizedDescription.find(c.mentions), std::string::npos)
            << c.name << ": " << input.error().localizedDescription;
    }
}

TEST_F(CaptureSessionTest, ADeviceWithoutACameraHasNoDefaultDevice) {
    auto env = makeEnvironment();
    env.camera = nullptr;
    // Takes the place of the fixture's environment until the end of the test; only the camera
    // differs.
    platform::ScopedEnvironment noCamera(std::move(env));
    EXPECT_EQ(defaultVideoDevice(), nullptr);
    auto input = DeviceInput::make(defaultVideoDevice());
    ASSERT_FALSE(input.ok());
    EXPECT_EQ(input.error().code, CaptureError::Code::NoDevice);
}

TEST_F(CaptureSessionTest, ASessionThatCannotStartStaysStoppedAndSaysWhy) {
    CaptureSession empty;
    // A failed start returns nothing, so the reason has to be taken from lastError() or the log.
    empty.startRunning();
    EXPECT_FALSE(empty.isRunning());
    ASSERT_TRUE(empty.lastError().has_value());
    EXPECT_EQ(empty.lastError()->code, CaptureError::Code::InvalidSetup);
    EXPECT_TRUE(log_->contains("no camera input"));

    // Opens without trouble and fails only when started, so the input can be made and the error
    // first appears in startRunning().
    class Refusing : public FrameSource {
    public:
        std::optional<CaptureError> start(FrameSink&) override {
            return deviceUnavailableError("Back camera", "the driver stopped responding");
        }
        void stop() override {}
    };
    auto input = DeviceInput::make(VideoDevice::over("Back camera", std::make_shared<Refusing>()));
    // No output is added, yet the log names the driver's error: the source is started even when
    // nothing would receive codes.
    CaptureSession session;
    session.addInput(input.value());
    EXPECT_FALSE(session.addInput(input.value()));  // one input per session
    session.startRunning();
    EXPECT_FALSE(session.isRunning());
    EXPECT_TRUE(log_->contains("the driver stopped responding"));
}

TEST_F(CaptureSessionTest, ThePreviewShowsLiveFramesUntilTheSessionStops) {
    auto session = makeSession();
    auto preview = PreviewLayer::create(session);
    preview->setVideoGravity(VideoGravity::Resize);
    preview->setFrame(platform::makeRect(0, 64, 390, 780));
    preview->attachTo("viewPreview");
    // A plain int is enough, as the observer runs on the main queue, which this thread drives with
    // runUntil() below.
    int notified = 0;
    preview->addObserver([&] { ++notified; });
    EXPECT_FALSE(preview->isLive());

    session->startRunning();
    EXPECT_TRUE(preview->isLive());
    Frame first = blankFrame();
    Frame second = codeFrame("T4821_1");
    source_->push(first);
    // Lets recognition finish with the first frame, so that the second does not arrive while it is
    // busy.
    session->waitForRecognition();
    source_->push(second);
    session->waitUntilIdle();
    EXPECT_EQ(preview->framesShown(), 2u);
    ASSERT_TRUE(preview->latestFrame().has_value());
    EXPECT_EQ(preview->latestFrame()->data, second.data);  // the frame's own pixels, not a copy
    // Nothing else runs the main loop in this test, so the notification would stay queued without
    // this call.
    ASSERT_TRUE(loop_->runUntil([&] { return notified > 0; }));  // observers hear on the main queue

    session->stopRunning();
    EXPECT_FALSE(preview->isLive());
    source_->push(first);  // a stopped session shows nothing new
    EXPECT_EQ(preview->latestFrame()->data, second.data);
    // Stopping ends the live picture but leaves the layer's layout and its place in the view
    // alone.
    EXPECT_EQ(preview->videoGravity(), VideoGravity::Resize);
    EXPECT_EQ(preview->frame(), platform::makeRect(0, 64, 390, 780));
    EXPECT_EQ(PreviewLayer::attachedTo("viewPreview"), preview);

    // The preview of a new run takes the place of the earlier one in the view.
    auto next = PreviewLayer::create(std::make_shared<CaptureSession>());
    // A view id has one preview at a time: attaching this one also clears the earlier layer's
    // hostViewId().
    next->attachTo("viewPreview");
    EXPECT_EQ(PreviewLayer::attachedTo("viewPreview"), next);
    EXPECT_EQ(preview->hostViewId(), "");
}
