#pragma once
// What the front end asks of Qt Multimedia, behind an interface that the media module
// (desktop/media/, loaded on first use) implements: the first camera's frames as grey pixels and
// a sound file played as a short effect.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/capture/Frame.h"

class QObject;

namespace desktop {

// A camera frame's luminance: either `data` borrowed while `owner` lives, or `pixels` owned.
// `format` is Gray8 (a luminance plane) or a packed YUV format read in place.
struct GreyFrame {
    platform::capture::PixelFormat format = platform::capture::PixelFormat::Gray8;
    int width = 0;
    int height = 0;
    int stride = 0;
    const std::uint8_t* data = nullptr;
    std::shared_ptr<const void> owner;
    std::vector<std::uint8_t> pixels;
    std::int64_t micros = 0;
};

class LiveCamera {
public:
    virtual ~LiveCamera() = default;
};

class SoundClip {
public:
    virtual ~SoundClip() = default;
    virtual void play() = 0;
};

class MediaBackend {
public:
    virtual ~MediaBackend() = default;
    virtual bool hasCamera() = 0;
    // Starts the default camera. `frame` runs on the camera's thread, `error` on the main thread.
    virtual std::unique_ptr<LiveCamera> startCamera(std::function<void(GreyFrame&&)> frame,
                                                    std::function<void(const QString&)> error) = 0;
    virtual bool hasAudioOutput() = 0;
    virtual std::unique_ptr<SoundClip> loadSound(const QString& file, float volume) = 0;
};

// The media module, loaded on the first call; null when it cannot be (logged).
MediaBackend* mediaBackend();

}  // namespace desktop

// The module's entry point.
extern "C" desktop::MediaBackend* farepay_media_backend();
