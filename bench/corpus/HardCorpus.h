#pragma once
// Two more corpora, the same for a given seed on every machine.
//
// Hard camera frames: each holds one code under one chief difficulty (light on dark, mirrored,
// strong tilt, dense codes of versions 10-25 at level L or H, modules of 2-3 pixels, motion blur,
// JPEG artefacts, glare, a finger over it, two codes, a busy texture around it, very dark, very
// bright) on top of milder random ones; a fifth hold no code but scenes that tempt a recognizer
// (busy textures, code-like decoys, colour bars).
//
// Photo-like pictures: what a user picks from the phone's gallery, a printed code photographed
// close up: pictures 66 to 781 pixels on a side, the code filling much of them, in perspective,
// under uneven light and glare, saved as JPEG. Still pictures, all with a code.

#include "bench/corpus/QrCorpus.h"

namespace benchcorpus {

std::vector<CorpusFrame> makeHardCorpus(int width, int height, int count, std::uint32_t seed);
const std::vector<std::string>& hardKinds();  // the code kinds, then the empty ones

std::vector<CorpusFrame> makePhotoCorpus(int count, std::uint32_t seed);
const std::vector<std::string>& photoKinds();

}  // namespace benchcorpus
