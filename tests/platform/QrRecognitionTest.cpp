#include "platform/capture/QrRecognizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>

#include "tests/support/QrFrames.h"

using platform::capture::CodeType;
using platform::capture::QrRecognizer;
using platform::capture::RecognizedCode;
using testsupport::QrPlacement;
using testsupport::QrScene;

namespace {
// A camera's picture of a car's interior, with a little sensor noise; the codes are added.
QrScene cameraScene(int width, int height, double noise) {
    QrScene scene;
    scene.width = width;
    scene.height = height;
    scene.clutter = true;
    scene.noise = noise;
    return scene;
}

// What a recognizer reads, not how its frame budget spreads it: no budget, so that a loaded
// machine reads what an idle one does. (The budget has tests of its own, on a stepping clock.)
QrRecognizer::Options unbudgeted() {
    QrRecognizer::Options o;
    o.frameBudget = std::chrono::nanoseconds(0);
    return o;
}

std::vector<std::string> texts(const std::vector<RecognizedCode>& codes) {
    std::vector<std::string> out;
    for (const auto& c : codes) out.push_back(c.stringValue);
    return out;
}
}  // namespace

TEST(QrRecognition, TextsComeBackExactly) {
    const std::vector<std::string> cases = {
        "T4821_1", "A_1B_1", "X_10", "123456789", "_1",
        "Thanh toán qua QR Code",  // UTF-8 survives
        std::string(300, 'Z') + "_1",
    };
    QrRecognizer recognizer(unbudgeted());
    for (const auto& text : cases) {
        auto codes = recognizer.recognize(testsupport::qrFrame(1280, 720, text, 360).toFrame());
        ASSERT_EQ(codes.size(), 1u) << text;
        EXPECT_EQ(codes[0].type, CodeType::QR);
        EXPECT_EQ(codes[0].stringValue, text);
    }
}

TEST(QrRecognition, ColourAndGreyFramesGiveTheSameCode) {
    const auto image = testsupport::qrFrame(640, 480, "98765_1", 240);
    QrRecognizer recognizer(unbudgeted());
    EXPECT_EQ(texts(recognizer.recognize(image.toFrame())), (std::vector<std::string>{"98765_1"}));
    EXPECT_EQ(texts(recognizer.recognize(image.toRgbFrame())), (std::vector<std::string>{"98765_1"}));
}

TEST(QrRecognition, CornersLieOnTheCode) {
    QrRecognizer recognizer(unbudgeted());
    auto codes = recognizer.recognize(testsupport::qrFrame(1920, 1080, "SERIAL-42", 400).toFrame());
    ASSERT_EQ(codes.size(), 1u);
    const auto c = codes[0].center();
    EXPECT_NEAR(c.x, 960, 20);
    EXPECT_NEAR(c.y, 540, 20);
    EXPECT_LT(codes[0].corners[0].x, codes[0].corners[1].x);  // top-left is left of top-right
    EXPECT_LT(codes[0].corners[1].y, codes[0].corners[2].y);  // top-right is above bottom-right
}

TEST(QrRecognition, SeveralCodesComeInReadingOrder) {
    QrScene scene;
    scene.width = 1280;
    scene.height = 720;
    // Given out of order; the bottom row is slightly uneven, as codes held by hand are.
    scene.codes = {
        QrPlacement{"bottom-right", 1000, 530, 180},
        QrPlacement{"top-left", 250, 180, 180},
        QrPlacement{"bottom-left", 250, 545, 180},
        QrPlacement{"top-right", 1000, 190, 180},
        QrPlacement{"bottom-middle", 640, 520, 180},
    };
    QrRecognizer recognizer(unbudgeted());
    EXPECT_EQ(texts(recognizer.recognize(renderQrScene(scene).toFrame())),
              (std::vector<std::string>{"top-left", "top-right", "bottom-left", "bottom-middle", "bottom-right"}));
}

TEST(QrRecognition, NoCodeGivesNoObjects) {
    QrRecognizer recognizer(unbudgeted());
    EXPECT_TRUE(recognizer.recognize(testsupport::sceneWithoutCode(1280, 720).toFrame()).empty());
    EXPECT_TRUE(recognizer.recognize(testsupport::sceneWithoutCode(1920, 1080, 7).toFrame()).empty());
    EXPECT_TRUE(recognizer.recognize(platform::capture::Frame{}).empty());
    // A still picture gets every pass, and still finds nothing.
    auto still = testsupport::sceneWithoutCode(1280, 720, 3).toFrame();
    still.still = true;
    EXPECT_TRUE(recognizer.recognize(still).empty());
}

TEST(QrRecognition, ReadsLightOnDarkAndMirroredCodes) {
    // A phone in dark mode shows light modules on a dark ground; a code seen through the back of
    // a window is mirrored. Both as camera frames and as still pictures of a smaller size.
    struct Case {
        bool lightOnDark, mirrored;
        int width, height;
        bool still;
    };
    const std::vector<Case> cases = {{true, false, 1280, 720, false}, {false, true, 1280, 720, false},
                                     {true, true, 1920, 1080, false}, {true, false, 640, 480, true},
                                     {false, true, 640, 480, true},   {true, false, 640, 480, false},
                                     {false, true, 640, 480, false},  {true, true, 320, 240, false}};
    QrRecognizer recognizer(unbudgeted());
    for (const auto& c : cases) {
        auto scene = cameraScene(c.width, c.height, 3);
        QrPlacement code{"T4821_1", c.width * 0.45, c.height * 0.5, c.height * 0.4, 17};
        code.lightOnDark = c.lightOnDark;
        code.mirrored = c.mirrored;
        if (c.lightOnDark) code.ink = 30, code.paper = 220;
        scene.codes = {code};
        auto frame = renderQrScene(scene).toFrame();
        frame.still = c.still;
        const auto codes = recognizer.recognize(frame);
        ASSERT_EQ(texts(codes), (std::vector<std::string>{"T4821_1"}))
            << "light on dark " << c.lightOnDark << " mirrored " << c.mirrored << " " << c.width << "x" << c.height;
        // The corners are the frame's own, wherever the pass that read the code looked.
        EXPECT_NEAR(codes[0].center().x, code.centerX, c.height * 0.05);
        EXPECT_NEAR(codes[0].center().y, code.centerY, c.height * 0.05);
    }
}

TEST(QrRecognition, PackedYuvFramesAreReadInPlace) {
    // YUYV and UYVY as webcams deliver them: the luminance bytes are read where they lie, the
    // chroma bytes between them (here as far from grey as they go) change nothing.
    const auto image = testsupport::qrFrame(1280, 720, "CARD-5521", 300);
    QrRecognizer recognizer(unbudgeted());
    const auto grey = recognizer.recognize(image.toFrame());
    ASSERT_EQ(texts(grey), (std::vector<std::string>{"CARD-5521"}));
    for (auto format : {platform::capture::PixelFormat::YUYV, platform::capture::PixelFormat::UYVY}) {
        const int luma = platform::capture::lumaOffset(format);
        std::vector<std::uint8_t> packed(image.pixels.size() * 2);
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            packed[2 * i + static_cast<std::size_t>(luma)] = image.pixels[i];
            packed[2 * i + static_cast<std::size_t>(1 - luma)] = (i / 2) % 2 ? 0 : 255;  // U, V
        }
        const auto codes = recognizer.recognize(platform::capture::Frame::adopt(format, image.width, image.height, std::move(packed)));
        ASSERT_EQ(texts(codes), texts(grey)) << luma;
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(codes[0].corners[k].x, grey[0].corners[k].x, 2);
            EXPECT_NEAR(codes[0].corners[k].y, grey[0].corners[k].y, 2);
        }
    }
}

TEST(QrRecognition, ReadsTiltedTurnedBlurredNoisyCodes) {
    // Camera-like distortions within what a phone over a printed code sees; each must be read.
    struct Case {
        double rotation, tilt, blur, noise;
    };
    const std::vector<Case> cases = {{0, 0, 0, 0}, {37, 0, 0, 0}, {180, 0, 0, 0}, {0, 0.25, 0, 0},
                                     {120, 0.2, 1.5, 6}, {290, 0.1, 2, 10}};
    QrRecognizer recognizer(unbudgeted());
    for (const auto& c : cases) {
        QrScene scene;
        scene.width = 1280;
        scene.height = 720;
        scene.clutter = true;
        scene.codes = {QrPlacement{"T4821_1", 640, 360, 300, c.rotation, c.tilt, 30}};
        scene.blurRadius = c.blur;
        scene.noise = c.noise;
        EXPECT_EQ(texts(recognizer.recognize(renderQrScene(scene).toFrame())), (std::vector<std::string>{"T4821_1"}))
            << "rotation " << c.rotation << " tilt " << c.tilt << " blur " << c.blur << " noise " << c.noise;
    }
}

TEST(QrRecognition, ReadsSmallModulesAndFaintCodesInUnevenLight) {
    // Live frames: modules of three pixels in a 1080p frame (a code far from the camera), and
    // codes with a few dozen grey levels between ink and paper under light that falls off across
    // the picture, with large and with middling modules.
    struct Case {
        int width, height;
        double moduleSize, rotation, blur, ink, paper, shading;
    };
    const std::vector<Case> cases = {{1920, 1080, 3.2, 25, 0.7, 35, 230, 0.2},  {1280, 720, 3.3, 40, 0.5, 35, 230, 0.1},
                                     {1280, 720, 16, 65, 0.3, 170, 215, 0.35},  {1920, 1080, 9, 40, 1, 85, 130, 0.35},
                                     {1280, 720, 6.5, 30, 0.5, 130, 170, 0.45}};
    QrRecognizer recognizer(unbudgeted());
    const std::string text = "CARD-482113905516";
    for (const auto& c : cases) {
        auto scene = cameraScene(c.width, c.height, 4);
        scene.blurRadius = c.blur;
        scene.shading = c.shading;
        scene.lightDirectionDegrees = 70;
        QrPlacement code{text, c.width * 0.4, c.height * 0.55, c.moduleSize * testsupport::qrModules(text), c.rotation};
        code.ink = c.ink, code.paper = c.paper;
        scene.codes = {code};
        EXPECT_EQ(texts(recognizer.recognize(renderQrScene(scene).toFrame())), (std::vector<std::string>{text}))
            << c.width << "x" << c.height << " modules " << c.moduleSize << " ink/paper " << c.ink << "/" << c.paper;
    }
}

namespace {
// A clock for the frame budget that moves on by `step` each time it is read: the recognizer's
// own measurements of what its passes cost come out the same on every run and machine.
struct SteppingClock {
    std::chrono::nanoseconds step, now{0};
    std::chrono::nanoseconds read() { return now += step; }
};

QrRecognizer::Options steppedBy(const std::shared_ptr<SteppingClock>& clock) {
    QrRecognizer::Options o;
    o.clock = [clock] { return clock->read(); };
    return o;
}

// A code that the first passes miss: faint, mirrored and turned, in a cluttered 720p scene
// under light that falls off across it.
QrScene lateCode() {
    auto scene = cameraScene(1280, 720, 4);
    scene.shading = 0.6;
    scene.lightDirectionDegrees = 70;
    const std::string text = "CARD-482113905516";
    QrPlacement code{text, 560, 380, 6.0 * testsupport::qrModules(text), 56};
    code.ink = 119, code.paper = 165;
    code.mirrored = true;
    scene.codes = {code};
    return scene;
}
}  // namespace

TEST(QrRecognitionBudget, ALiveFrameStopsAtItsBudgetAndTheFollowingFramesGoOn) {
    using namespace std::chrono_literals;
    const auto frame = renderQrScene(lateCode()).toFrame();
    // Without a budget a live frame reads it at once.
    ASSERT_EQ(texts(QrRecognizer(unbudgeted()).recognize(frame)), (std::vector<std::string>{"CARD-482113905516"}));

    auto framesToRead = [&](std::chrono::nanoseconds step, std::vector<std::chrono::nanoseconds>& spent) {
        auto clock = std::make_shared<SteppingClock>(SteppingClock{step});
        QrRecognizer recognizer(steppedBy(clock));
        for (int n = 1; n <= 60; ++n) {
            const auto before = clock->now;
            const auto codes = recognizer.recognize(frame);
            spent.push_back(clock->now - before);
            if (!codes.empty()) {
                EXPECT_EQ(texts(codes), (std::vector<std::string>{"CARD-482113905516"}));
                return n;
            }
        }
        return 0;
    };
    std::vector<std::chrono::nanoseconds> spent, again;
    const int frames = framesToRead(1ms, spent);
    EXPECT_GT(frames, 1) << "the passes that read it fit one frame: the test shows no budget";
    EXPECT_GT(frames, 0) << "the following frames never got to the passes that read it";
    const auto budget = QrRecognizer().budgetFor(1280, 720);
    // No call starts once the budget is spent; the last one started may cost more than it was
    // expected to (one step to start, one to end, one for the look that stops the frame).
    for (const auto& s : spent) EXPECT_LE(s, budget + 3 * 1ms) << "a frame went on past its budget";
    // The same clock gives the same frames.
    EXPECT_EQ(framesToRead(1ms, again), frames);
    EXPECT_EQ(again, spent);
}

TEST(QrRecognitionBudget, AStillPictureIsNotHeldToTheBudget) {
    using namespace std::chrono_literals;
    auto clock = std::make_shared<SteppingClock>(SteppingClock{400us});
    QrRecognizer recognizer(steppedBy(clock));
    auto frame = renderQrScene(lateCode()).toFrame();
    frame.still = true;
    EXPECT_EQ(texts(recognizer.recognize(frame)), (std::vector<std::string>{"CARD-482113905516"}));
}

TEST(QrRecognitionBudget, ScalesWithThePixelsDownToItsFloor) {
    using namespace std::chrono_literals;
    QrRecognizer::Options o;
    o.frameBudget = 12ms;
    o.minimumBudget = 4ms;
    const QrRecognizer recognizer(o);
    EXPECT_EQ(recognizer.budgetFor(1920, 1080), 12ms);
    EXPECT_EQ(recognizer.budgetFor(960, 1080), 6ms);
    EXPECT_EQ(recognizer.budgetFor(640, 480), 4ms);
}
