#pragma once
// What a real camera and a real scene do to a picture beyond blur and noise, for the hard and the
// photo-like corpora: motion blur, JPEG's blocks, glare, a finger over the code, exposure far off,
// and backgrounds that tempt a recognizer (busy textures, code-like decoys, a test pattern).

#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/QrFrames.h"

namespace benchcorpus {

using testsupport::GrayImage;

// Smeared along a line of `length` pixels at `degrees` (a hand that moved while the shutter was open).
void motionBlur(GrayImage& image, double length, double degrees);
// Through a baseline JPEG coder's 8x8 DCT and quantisation at `quality` (1-100), as a phone saves photos.
void jpegArtefacts(GrayImage& image, int quality);
// A soft bright highlight of `radius` pixels at (x, y) washing the picture out towards white by `strength` (0-1).
void glare(GrayImage& image, double x, double y, double radius, double strength);
// An ellipse of grey `level` (a fingertip, a sticker) with radii rx, ry, turned by `degrees`.
void occlude(GrayImage& image, double x, double y, double rx, double ry, double degrees, double level);
// Exposure: every value v becomes offset + gain * v, clamped (gain 0.15: a dark cab at night).
void expose(GrayImage& image, double gain, double offset);
void addNoise(GrayImage& image, double sigma, std::mt19937& rng);

// Backgrounds of width x height.
// Patches of fine gratings, checks, woven dots and speckle over the whole picture (seat fabric, a map).
std::vector<std::uint8_t> busyTexture(int width, int height, std::mt19937& rng);
// What looks like parts of codes: lone finder patterns (some three at a code's corners), blocks of
// random modules, a checkerboard, lines of text.
std::vector<std::uint8_t> decoys(int width, int height, std::mt19937& rng);
// Colour bars as luminance, with the row of castellations, a black-level set and a ramp below.
std::vector<std::uint8_t> colourBars(int width, int height, std::mt19937& rng);

}  // namespace benchcorpus
