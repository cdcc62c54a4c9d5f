#include "platform/capture/QrRecognizer.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/QrFrames.h"

using platform::capture::CodeType;
using platform::capture::QrRecognizer;
using platform::capture::RecognizedCode;
using testsupport::QrPlacement;
using testsupport::QrScene;

namespace {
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
    QrRecognizer recognizer;
    for (const auto& text : cases) {
        auto codes = recognizer.recognize(testsupport::qrFrame(1280, 720, text, 360).toFrame());
        ASSERT_EQ(codes.size(), 1u) << text;
        EXPECT_EQ(codes[0].type, CodeType::QR);
        EXPECT_EQ(codes[0].stringValue, text);
    }
}

TEST(QrRecognition, ColourAndGreyFramesGiveTheSameCode) {
    const auto image = testsupport::qrFrame(640, 480, "98765_1", 240);
    QrRecognizer recognizer;
    EXPECT_EQ(texts(recognizer.recognize(image.toFrame())), (std::vector<std::string>{"98765_1"}));
    EXPECT_EQ(texts(recognizer.recognize(image.toRgbFrame())), (std::vector<std::string>{"98765_1"}));
}

TEST(QrRecognition, CornersLieOnTheCode) {
    QrRecognizer recognizer;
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
    QrRecognizer recognizer;
    EXPECT_EQ(texts(recognizer.recognize(renderQrScene(scene).toFrame())),
              (std::vector<std::string>{"top-left", "top-right", "bottom-left", "bottom-middle", "bottom-right"}));
}

TEST(QrRecognition, NoCodeGivesNoObjects) {
    QrRecognizer recognizer;
    EXPECT_TRUE(recognizer.recognize(testsupport::sceneWithoutCode(1280, 720).toFrame()).empty());
    EXPECT_TRUE(recognizer.recognize(testsupport::sceneWithoutCode(1920, 1080, 7).toFrame()).empty());
    EXPECT_TRUE(recognizer.recognize(platform::capture::Frame{}).empty());
}

TEST(QrRecognition, ReadsTiltedTurnedBlurredNoisyCodes) {
    // Camera-like distortions within what a phone over a printed code sees; each must be read.
    struct Case {
        double rotation, tilt, blur, noise;
    };
    const std::vector<Case> cases = {{0, 0, 0, 0}, {37, 0, 0, 0}, {180, 0, 0, 0}, {0, 0.25, 0, 0},
                                     {120, 0.2, 1.5, 6}, {290, 0.1, 2, 10}};
    QrRecognizer recognizer;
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
