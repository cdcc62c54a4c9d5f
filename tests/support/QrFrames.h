#pragma once
// Grey pictures holding QR codes, as a camera would see them: placed, scaled, turned and tilted
// codes on a background, with optional blur and sensor noise. Codes are made with zxing's writer.

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/capture/Frame.h"

namespace testsupport {

struct QrPlacement {
    std::string text;
    double centerX = 0, centerY = 0;  // pixels
    double size = 200;                // side of the symbol without its quiet zone, pixels
    double rotationDegrees = 0;       // clockwise
    // Tilt away from the camera: the far edge is this fraction narrower than the near one
    // (0 none, 0.3 strong). The far edge is the top one turned by tiltDirectionDegrees.
    double tilt = 0;
    double tiltDirectionDegrees = 0;
    // Grey levels of dark modules and of the paper; a screen in dark mode shows light modules
    // on a dark ground (the quiet zone dark too). Mirrored: seen through the back of a window.
    double ink = 35, paper = 230;
    bool lightOnDark = false;
    bool mirrored = false;
    char errorCorrection = 'L';  // 'L', 'M', 'Q' or 'H': more recovery makes a denser code
};

struct QrScene {
    int width = 640, height = 480;
    std::vector<QrPlacement> codes;
    bool clutter = false;   // shapes and stripes on the background, like a car's interior
    double blurRadius = 0;  // pixels of a two-pass box blur (about a Gaussian of that sigma)
    double noise = 0;       // standard deviation of Gaussian sensor noise, grey levels
    // Uneven light: brightness falls by this fraction (0 even, 0.6 deep shadow) across the
    // picture towards lightDirectionDegrees, with a soft lit spot on the other side.
    double shading = 0;
    double lightDirectionDegrees = 0;
    std::uint32_t seed = 1;
    // A picture of width x height to paint the codes on, in place of the plain (or cluttered)
    // background; empty: none.
    std::vector<std::uint8_t> background;
};

struct GrayImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;

    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
    platform::capture::Frame toFrame() const;     // Gray8, sharing a copy of the pixels
    platform::capture::Frame toRgbFrame() const;  // RGB24 with equal channels
};

GrayImage renderQrScene(const QrScene& scene);

// One upright code of `text` centred in a picture of width x height, `size` pixels wide.
GrayImage qrFrame(int width, int height, const std::string& text, double size = 200);

// A picture without any code: the cluttered background with noise.
GrayImage sceneWithoutCode(int width, int height, std::uint32_t seed = 1);

// Modules on a side of the code of `text` (without its quiet zone).
int qrModules(const std::string& text, char errorCorrection = 'L');

// A random camera-like scene of one code: size, position, rotation, tilt, blur and noise drawn
// from `rng` within what a phone held over a printed code sees. The text is returned in the scene.
QrScene randomCameraScene(std::mt19937& rng, int width, int height, const std::string& text);

// Files for the image-file sources. False when the file cannot be written.
bool writePgm(const std::filesystem::path& path, const GrayImage& image);
bool writePpm(const std::filesystem::path& path, const GrayImage& image);  // grey as RGB
bool writePng(const std::filesystem::path& path, const GrayImage& image);

}  // namespace testsupport
