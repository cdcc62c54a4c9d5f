#pragma once
// Frames read from image files (PGM, PPM, PNG): a recorded sequence that plays like a camera, or
// pictures the user picked ("scan a picture"). Every file is read when the source is made, so a
// bad file is reported at once, by name, and a running source never fails half-way.

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/capture/FrameSource.h"

namespace platform::capture {

class ImageSequenceSource : public FrameSource {
public:
    enum class Kind {
        Recording,  // frames of a camera: a frame without a code is not reported
        Pictures,   // pictures: one without a code gives an empty batch
    };

    // The files in the order given. Frame i has the timestamp i * frameInterval.
    static Expected<std::shared_ptr<ImageSequenceSource>> fromFiles(
        const std::vector<std::filesystem::path>& files, Kind kind = Kind::Recording,
        std::chrono::nanoseconds frameInterval = std::chrono::nanoseconds(33'333'333));
    // The .pgm, .ppm and .png files of a folder, by name. A folder without any is an error.
    static Expected<std::shared_ptr<ImageSequenceSource>> fromFolder(
        const std::filesystem::path& folder, Kind kind = Kind::Recording,
        std::chrono::nanoseconds frameInterval = std::chrono::nanoseconds(33'333'333));

    std::size_t frameCount() const { return frames_.size(); }
    const Frame& frame(std::size_t index) const { return frames_.at(index); }

    // Hands every frame to the sink, in order; none is dropped. Each start plays them again.
    std::optional<CaptureError> start(FrameSink& sink) override;
    void stop() override;

private:
    explicit ImageSequenceSource(std::vector<Frame> frames) : frames_(std::move(frames)) {}

    std::vector<Frame> frames_;
    std::mutex mutex_;
};

}  // namespace platform::capture
