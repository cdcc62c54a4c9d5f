#pragma once
// The clips the test camera (tests/livecamera/plugin/) plays: a code sliding into a cluttered
// scene from the left edge and then held still, as a hand brings a printed code before a webcam.

#include <filesystem>
#include <string>

namespace livecamera {

enum class Look { Plain, Inverted, Mirrored };

struct ClipSpec {
    int width = 640, height = 480;
    Look look = Look::Plain;
    std::string text = "T4821_1";
};

constexpr int kSlideFrames = 30;  // the code's centre reaches the middle of the picture at this frame
constexpr int kClipFrames = 45;   // the last stays on
constexpr int kFramesPerSecond = 30;

// Writes the clip under `root`/WIDTHxHEIGHT/ (the camera offers that size) and points the camera
// at `root` (FAREPAY_TEST_CAMERA_CLIP), before Qt Multimedia lists the cameras.
void writeClip(const std::filesystem::path& root, const ClipSpec& clip);

// The first frame in which the whole code, with its quiet zone, is in the picture.
int firstWholeFrame(const ClipSpec& clip);

// Whether the test camera plugin was built and GStreamer lists it as the default camera; the
// reason when not.
bool testCameraListed(std::string& why);

}  // namespace livecamera
