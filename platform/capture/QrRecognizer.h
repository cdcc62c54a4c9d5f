#pragma once
// QR recognition with zxing-cpp, tuned for camera frames: QR only (no 1D or other 2D readers),
// the frame's own pixels viewed in place, large frames read at half size, and a cheap look for
// finder patterns that decides whether a live frame is worth decoding at all.

#include <memory>

#include "platform/capture/CodeRecognizer.h"

namespace platform::capture {

struct CodeRegion;
struct FinderCandidate;

class QrRecognizer : public CodeRecognizer {
public:
    struct Options {
        // zxing's closer search for finder patterns: little extra time, and it reads some tilted
        // or blurred codes that are missed without it.
        bool tryHarder = true;
        // QR finder patterns are found at any angle, so the rotated passes only cost time.
        bool tryRotate = false;
        // Frames whose shorter side is at least this are read at half size. Averaging 2x2
        // blocks takes out noise and makes blurred modules sharp again relative to their size:
        // at 720p and above it reads more camera frames, and faster. 0 turns it off.
        int downscaleFrom = 720;
        // A live frame in which the half-size picture shows no finder pattern is not decoded:
        // most camera frames hold no code, and decoding them is most of the cost. Still
        // pictures always get every pass.
        bool finderCheck = true;
        // The regions around the patterns found, cut out with their contrast stretched (and
        // turned round for light-on-dark codes), read before the whole picture: low contrast and
        // uneven light read there, and a small region costs little. Each is brought to a few
        // pixels a module (large modules averaged down, small ones cut from the full-size frame
        // and enlarged) and read with a local and a region-wide threshold, and mirrored.
        bool regionPasses = true;
        // Frames of 1080 rows and more also get a coarse look at full size for small patterns,
        // whose modules of three pixels the half-size picture blurs away.
        bool smallModuleLook = true;
        // Last, the whole frame at full size, when the patterns found show a whole code or small
        // modules and no cheaper pass read it (costly, and rare: what the plain call reads).
        bool fullSizeRetry = true;
    };

    QrRecognizer();
    explicit QrRecognizer(Options options);
    ~QrRecognizer() override;

    std::vector<RecognizedCode> recognize(const Frame& frame) override;

    const Options& options() const { return options_; }

private:
    struct Hints;
    struct Pictures;
    std::vector<RecognizedCode> readHalfSize(const Frame& frame);
    // `noise`: that of the full-size frame.
    void addSmallPatterns(const Frame& frame, double noise, std::vector<FinderCandidate>& found) const;
    std::vector<RecognizedCode> readRegions(const Frame& frame, const std::vector<CodeRegion>& regions);
    std::vector<RecognizedCode> readRegion(const Frame& frame, const CodeRegion& region);

    Options options_;
    std::unique_ptr<Hints> hints_;
    std::unique_ptr<Pictures> pictures_;
    // Reused from frame to frame: the half-size picture and its negative.
    std::vector<std::uint8_t> half_, inverted_;
    std::vector<std::uint16_t> rowSums_;
};

}  // namespace platform::capture
