#pragma once
// QR recognition with zxing-cpp, tuned for camera frames: QR only (no 1D or other 2D readers),
// the frame's own pixels viewed in place, and large frames read at half size first.

#include <memory>

#include "platform/capture/CodeRecognizer.h"

namespace platform::capture {

class QrRecognizer : public CodeRecognizer {
public:
    struct Options {
        // zxing's closer search for finder patterns: little extra time, and it reads some tilted
        // or blurred codes that are missed without it.
        bool tryHarder = true;
        // QR finder patterns are found at any angle, so the rotated passes only cost time.
        bool tryRotate = false;
        // Frames whose shorter side is at least this are read at half size first, and at full
        // size only when the half-size read found nothing. Averaging 2x2 blocks takes out noise
        // and makes blurred modules sharp again relative to their size: at 720p and above it
        // reads far more camera frames, and faster. 0 turns it off.
        int downscaleFrom = 720;
        // Whether a frame read at half size without result is read again at full size (small
        // codes far from the camera need it).
        bool fullSizeRetry = true;
    };

    QrRecognizer();
    explicit QrRecognizer(Options options);
    ~QrRecognizer() override;

    std::vector<RecognizedCode> recognize(const Frame& frame) override;

    const Options& options() const { return options_; }

private:
    struct Hints;
    Options options_;
    std::unique_ptr<Hints> hints_;
    std::vector<std::uint8_t> scratch_;  // the half-size picture, reused from frame to frame
};

}  // namespace platform::capture
