#pragma once
// QR recognition with zxing-cpp, tuned for camera frames: QR only (no 1D or other 2D readers),
// large frames read at half size, a cheap look for finder patterns that decides whether a live
// frame is worth decoding at all and where, and a budget of time per live frame: the decoding
// passes that do not fit one frame go on in the following frames of the stream.

#include <array>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/capture/CodeRecognizer.h"
#include "platform/capture/FinderScan.h"

namespace ZXing {
class DecodeHints;
class ImageView;
}  // namespace ZXing

namespace platform::capture {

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
        // Last, at full size, when the patterns found show a whole code or small modules and no
        // cheaper pass read it: a live frame the code's region, a still picture all of it.
        bool fullSizeRetry = true;
        // The most a live frame may cost, for a 1920x1080 frame on one core; a smaller frame in
        // proportion to its pixels, never under minimumBudget. A pass that would not fit waits
        // for the next frame, which goes on from there (a camera's next frame shows much the
        // same); one that could never fit is left to still pictures. Zero: no budget.
        std::chrono::nanoseconds frameBudget = std::chrono::milliseconds(8);
        std::chrono::nanoseconds minimumBudget = std::chrono::microseconds(2500);
        // The clock the budget is kept by; empty: the steady clock. Tests drive their own.
        std::function<std::chrono::nanoseconds()> clock;
    };

    QrRecognizer();
    explicit QrRecognizer(Options options);
    ~QrRecognizer() override;

    std::vector<RecognizedCode> recognize(const Frame& frame) override;

    const Options& options() const { return options_; }
    // The budget of a live frame of that size.
    std::chrono::nanoseconds budgetFor(int width, int height) const;

private:
    struct Hints;
    struct Pictures;
    struct Pass;
    struct Placement;
    std::vector<RecognizedCode> read(const Frame& frame);
    void makeWorkPicture(const Frame& frame);
    // `noise`: that of the full-size frame.
    void addSmallPatterns(const Frame& frame, double noise, std::vector<FinderCandidate>& found) const;
    std::vector<RecognizedCode> readRegions(const Frame& frame, const std::vector<CodeRegion>& regions);
    std::vector<RecognizedCode> readRegion(const Frame& frame, const CodeRegion& region);
    // One zxing call, within the frame's budget: nothing when it does not fit, or was made on an
    // earlier frame of the stream.
    std::vector<RecognizedCode> decode(const ZXing::ImageView& view, const ZXing::DecodeHints& hints, const Placement& at);
    // Whether a call on that many pixels goes ahead now, never on this frame (made before, or
    // more than a live frame may cost), or later (it does not fit what is left: the frame stops).
    enum class Admission { Now, Never, Later };
    Admission admit(double pixels, std::size_t kind);
    // Before making a picture for `calls` calls: false when none of them would run.
    bool worth(double pixels, const ZXing::DecodeHints& hints, int calls);
    std::size_t kindOf(const ZXing::DecodeHints& hints) const;
    std::chrono::nanoseconds now() const;

    Options options_;
    std::unique_ptr<Hints> hints_;
    std::unique_ptr<Pictures> pictures_;
    std::unique_ptr<Pass> pass_;
    // Reused from frame to frame: the picture the look and most passes read (the frame's
    // luminance, at half size from downscaleFrom rows up: `scale_` frame pixels a pixel) and
    // its negative.
    std::vector<std::uint8_t> work_, inverted_;
    int workWidth_ = 0, workHeight_ = 0, scale_ = 1;
    std::vector<std::uint16_t> rowSums_;
    // Where the next live frame goes on: the zxing calls the frames before made in vain, on the
    // code seen in that region.
    int resumeAt_ = 0;
    CodeRegion lastRegion_;
    // Nanoseconds a pixel of each kind of zxing call has cost lately (its worst, slowly forgotten).
    std::array<double, 4> costPerPixel_{};
};

}  // namespace platform::capture
