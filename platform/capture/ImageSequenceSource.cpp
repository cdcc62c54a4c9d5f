/*
 * Loads a list or folder of pictures into memory and later hands them all to a sink. fromFolder()
 * filters and sorts the paths, then leaves the loading to fromFiles(), which stamps and marks each
 * frame. start() enqueues copies and keeps frames_, so it can run again; mutex_ makes start() and
 * stop() exclude each other.
 */
#include "platform/capture/ImageSequenceSource.h"

#include <algorithm>
#include <system_error>

#include "platform/capture/ImageFile.h"
#include "platform/Text.h"

namespace platform::capture {

Expected<std::shared_ptr<ImageSequenceSource>> ImageSequenceSource::fromFiles(
    const std::vector<std::filesystem::path>& files, Kind kind, std::chrono::nanoseconds frameInterval) {
    if (files.empty()) return CaptureError{CaptureError::Code::BadImage, "No image files were given."};
    std::vector<Frame> frames;
    frames.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto loaded = loadImageFile(files[i]);
        // One unreadable file fails the whole call, and the frames loaded so far are discarded.
        if (!loaded) return loaded.error();
        Frame f = std::move(loaded.value());
        // At the default interval, frame 3 gets 99,999,999 ns.
        f.timestamp = frameInterval * static_cast<long>(i);
        f.still = kind == Kind::Pictures;
        frames.push_back(std::move(f));
    }
    // Uses new because the constructor is private and std::make_shared could not call it.
    return std::shared_ptr<ImageSequenceSource>(new ImageSequenceSource(std::move(frames)));
}

Expected<std::shared_ptr<ImageSequenceSource>> ImageSequenceSource::fromFolder(
    const std::filesystem::path& folder, Kind kind, std::chrono::nanoseconds frameInterval) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    // A listing error ends the loop instead of throwing, so ec is tested afterwards.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto ext = platform::asciiLower(it->path().extension().string());
        if (it->is_regular_file() && (ext == ".pgm" || ext == ".ppm" || ext == ".png")) files.push_back(it->path());
    }
    if (ec)
        return CaptureError{CaptureError::Code::BadImage,
                            "Cannot list the folder \"" + folder.string() + "\": " + ec.message() + "."};
    if (files.empty())
        return CaptureError{CaptureError::Code::BadImage,
                            "The folder \"" + folder.string() + "\" holds no PGM, PPM or PNG pictures."};
    // Directory order is unspecified. Paths compare as text, so frame10.png comes before
    // frame2.png unless the numbers are zero-padded.
    std::sort(files.begin(), files.end());
    return fromFiles(files, kind, frameInterval);
}

std::optional<CaptureError> ImageSequenceSource::start(FrameSink& sink) {
    // Held through all the enqueue() calls, so the sink must not call start() or stop() on this
    // source from inside them: the mutex is not recursive.
    std::lock_guard lock(mutex_);
    for (const auto& f : frames_) sink.enqueue(f);  // frames share their pixels: no copy
    return std::nullopt;
}

void ImageSequenceSource::stop() {
    // Every frame was handed over in start(); the lock waits for a start() still under way.
    std::lock_guard lock(mutex_);
}

}  // namespace platform::capture
