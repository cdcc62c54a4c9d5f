// The application's real camera path, run on the test camera (a GStreamer device provider that
// plays a clip): Qt Multimedia's GStreamer backend lists it, the media module picks its format and
// hands the frames on, the desktop camera source offers them to a capture session, and the
// session's recognizer reads the code as it slides into view. Each clip runs in a process of its
// own (ctest runs each test alone): Qt lists the cameras once a process.

#include <mutex>
#include <optional>

#include "desktop/QtCamera.h"
#include "platform/SerialQueue.h"
#include "platform/capture/CaptureSession.h"
#include "platform/capture/CodeOutput.h"
#include "tests/desktop/QtFixture.h"
#include "tests/livecamera/TestClip.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using livecamera::ClipSpec;
using livecamera::Look;

// The first code heard, and how many frames the session had had from the camera by then.
struct FirstRead : platform::capture::CodeOutputDelegate {
    std::weak_ptr<platform::capture::CaptureSession> session;
    std::mutex m;
    std::optional<std::string> text;
    std::uint64_t framesBefore = 0;
    void captureOutput(const platform::capture::CodeOutput&, const std::vector<platform::capture::RecognizedCode>& codes,
                       const platform::capture::CaptureConnection&) override {
        std::lock_guard<std::mutex> l(m);
        if (text || codes.empty()) return;
        text = codes.front().stringValue;
        if (auto s = session.lock()) framesBefore = s->statistics().framesReceived;
    }
};

struct Clip {
    int width, height;
    Look look;
    const char* name;
};
void PrintTo(const Clip& clip, std::ostream* out) { *out << clip.name; }

class LiveCamera : public desktoptest::QtTest, public ::testing::WithParamInterface<Clip> {
protected:
    testsupport::TempDir clips{"farepay-test-camera"};
};

TEST_P(LiveCamera, ACodeSlidingIntoViewIsReadThroughTheRealCameraPath) {
    const ClipSpec clip{GetParam().width, GetParam().height, GetParam().look, "T4821_1"};
    livecamera::writeClip(clips.path(), clip);
    std::string why;
    if (!livecamera::testCameraListed(why)) GTEST_SKIP() << why;

    desktop::QtCamera camera;
    auto input = platform::capture::DeviceInput::make(camera.defaultVideoDevice());
    ASSERT_TRUE(input.ok());
    auto session = std::make_shared<platform::capture::CaptureSession>();
    session->addInput(input.value());
    auto output = std::make_shared<platform::capture::CodeOutput>();
    session->addOutput(output);
    auto heard = std::make_shared<FirstRead>();
    heard->session = session;
    output->setDelegate(heard, std::make_shared<platform::SerialQueue>("myQueue"));
    output->setCodeTypes({platform::capture::CodeType::QR});
    session->startRunning();
    ASSERT_TRUE(camera.source()->hasCamera());
    const bool read = desktoptest::waitFor([&] {
        std::lock_guard<std::mutex> l(heard->m);
        return heard->text.has_value();
    }, 30s);
    const auto stats = session->statistics();
    session->stopRunning();
    ASSERT_GT(stats.framesReceived, 0u) << "the camera sent no frame";
    ASSERT_TRUE(read) << "not read in " << stats.framesReceived << " frames (" << stats.framesRecognised << " recognised)";
    std::lock_guard<std::mutex> l(heard->m);
    EXPECT_EQ(*heard->text, clip.text);
    // The camera sends the clip's frames in order from its first, a thirtieth of a second apart;
    // the session counts each that reaches it (those that come while it is busy as skipped). On
    // a loaded machine the pipeline may drop late ones, so the count is reported, not asserted.
    const auto frame = static_cast<int>(heard->framesBefore) - 1;
    std::printf("[ clip %s ] first read in clip frame %d (the whole code in view from frame %d): %d frames after; "
                "%llu frames received, %llu recognised by then\n",
                GetParam().name, frame, livecamera::firstWholeFrame(clip), frame - livecamera::firstWholeFrame(clip),
                static_cast<unsigned long long>(heard->framesBefore), static_cast<unsigned long long>(stats.framesRecognised));
    RecordProperty("framesToFirstRead", frame - livecamera::firstWholeFrame(clip));
}

INSTANTIATE_TEST_SUITE_P(Clips, LiveCamera,
                         ::testing::Values(Clip{640, 480, Look::Plain, "640x480"}, Clip{640, 480, Look::Inverted, "640x480_inverted"},
                                           Clip{640, 480, Look::Mirrored, "640x480_mirrored"}, Clip{1280, 720, Look::Plain, "1280x720"},
                                           Clip{1280, 720, Look::Inverted, "1280x720_inverted"},
                                           Clip{1280, 720, Look::Mirrored, "1280x720_mirrored"}),
                         [](const auto& clip) { return std::string(clip.param.name); });

}  // namespace
