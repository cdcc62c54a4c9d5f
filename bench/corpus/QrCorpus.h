#pragma once
// A corpus of hard camera frames for QR recognition, the same for a given seed on every machine:
// four fifths hold one code under one chief degradation (small modules, blur, noise, low contrast
// in uneven light, turned 20-45 degrees, strong tilt, light on dark, mirrored, or several hard
// ones at once) on top of milder random ones; the rest hold no code, only a cluttered scene.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/QrFrames.h"

namespace benchcorpus {

struct CorpusFrame {
    testsupport::GrayImage image;
    std::string text;  // empty: the frame holds no code
    std::string kind;  // the chief degradation, or "none"
    testsupport::QrScene scene;  // what was painted
};

// `count` frames of width x height, in an order that mixes the kinds.
std::vector<CorpusFrame> makeQrCorpus(int width, int height, int count, std::uint32_t seed);

// What makes a frame's code hard, in a line: module size, turn, tilt, blur, noise, contrast.
std::string describe(const CorpusFrame& frame);

// The kinds in the order makeQrCorpus cycles through them ("none" last).
const std::vector<std::string>& corpusKinds();

}  // namespace benchcorpus
