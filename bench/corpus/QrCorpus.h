#pragma once
// A corpus of hard camera frames for QR recognition, the same for a given seed on every machine:
// four fifths hold one code under one chief degradation (small modules, blur, noise, low contrast
// in uneven light, turned 20-45 degrees, strong tilt, light on dark, mirrored, or several hard
// ones at once) on top of milder random ones; the rest hold no code, only a cluttered scene.

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/QrFrames.h"

namespace benchcorpus {

struct CorpusFrame {
    testsupport::GrayImage image;
    std::string text;  // empty: the frame holds no code
    std::vector<std::string> otherTexts;  // the frame's further codes, if any
    std::string kind;  // the chief degradation, or "none" (or what an empty scene shows)
    testsupport::QrScene scene;  // what was painted
    bool still = false;  // a photo the user picked rather than a camera frame
};

// How one frame is painted: its scene (over `background` when given), then `after` on the
// painted picture, then sensor noise of `noise` grey levels; each from a generator seeded by the
// scene's seed, so a frame comes out the same whichever thread paints it.
struct Recipe {
    testsupport::QrScene scene;
    std::function<std::vector<std::uint8_t>(std::mt19937&)> background;
    std::function<void(testsupport::GrayImage&, std::mt19937&)> after;
    double noise = 0;
};
// Paints frames[i] from recipes[i] on a few threads.
void paintFrames(std::vector<CorpusFrame>& frames, const std::vector<Recipe>& recipes);

// What a taxi's code says, the i-th of a corpus: one-time codes, card serials, longer payment texts.
std::string codeText(std::mt19937& rng, int i);

// `count` frames of width x height, in an order that mixes the kinds.
std::vector<CorpusFrame> makeQrCorpus(int width, int height, int count, std::uint32_t seed);

// What makes a frame's code hard, in a line: module size, turn, tilt, blur, noise, contrast.
std::string describe(const CorpusFrame& frame);

// The kinds in the order makeQrCorpus cycles through them ("none" last).
const std::vector<std::string>& corpusKinds();

}  // namespace benchcorpus
