// The media module: Qt Multimedia's camera and sound effect behind desktop::MediaBackend. Only
// this module links Qt Multimedia (and through it PulseAudio and the codecs); the program loads it
// when scanning first starts or a sound first plays.

#include <QAudioDevice>
#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#include <QVideoSink>

#include "desktop/MediaBackend.h"
#include "desktop/media/CameraFormat.h"
#include "desktop/media/VideoFrameLuma.h"

namespace desktop {

namespace {

CameraMode::Encoding encodingOf(QVideoFrameFormat::PixelFormat format) {
    if (hasLuminanceBytes(format)) return CameraMode::Encoding::Luminance;
    return format == QVideoFrameFormat::Format_Jpeg ? CameraMode::Encoding::Compressed : CameraMode::Encoding::Converted;
}

// The camera's format best for reading codes (left to Qt, a webcam's largest MJPEG or its
// smallest raw size is taken).
void chooseFormat(QCamera& camera) {
    const auto formats = camera.cameraDevice().videoFormats();
    std::vector<CameraMode> modes;
    for (const auto& f : formats)
        modes.push_back({f.resolution().width(), f.resolution().height(), encodingOf(f.pixelFormat()), f.maxFrameRate()});
    const int chosen = chooseCameraMode(modes);
    if (chosen < 0) return;
    camera.setCameraFormat(formats[chosen]);
}

class QtLiveCamera : public LiveCamera {
public:
    QtLiveCamera(std::function<void(GreyFrame&&)> frame, std::function<void(const QString&)> error)
        : camera_(QMediaDevices::defaultVideoInput()) {
        chooseFormat(camera_);
        session_.setCamera(&camera_);
        session_.setVideoSink(&sink_);
        // Frames arrive on the camera's thread; they go straight on.
        QObject::connect(&sink_, &QVideoSink::videoFrameChanged, &sink_, [frame = std::move(frame)](const QVideoFrame& f) {
            if (f.isValid()) frame(lumaOf(f));
        }, Qt::DirectConnection);
        QObject::connect(&camera_, &QCamera::errorOccurred, &camera_,
                         [error = std::move(error)](QCamera::Error, const QString& text) { error(text); });
        camera_.start();
    }
    // The video output leaves the session first: stopped with it still there, the pipeline
    // pauses, its sink waits to preroll, and taking the camera's source out then waits on that
    // source's thread, which waits on the sink (Qt 6.4's GStreamer backend hangs there).
    ~QtLiveCamera() override {
        session_.setVideoSink(nullptr);
        camera_.stop();
        session_.setCamera(nullptr);
    }

private:
    QCamera camera_;
    QVideoSink sink_;
    QMediaCaptureSession session_;
};

class QtSoundClip : public SoundClip {
public:
    QtSoundClip(const QString& file, float volume) {
        effect_.setSource(QUrl::fromLocalFile(file));
        effect_.setVolume(volume);
    }
    void play() override { effect_.play(); }

private:
    QSoundEffect effect_;
};

class QtMediaBackend : public MediaBackend {
public:
    bool hasCamera() override { return !QMediaDevices::videoInputs().isEmpty(); }
    std::unique_ptr<LiveCamera> startCamera(std::function<void(GreyFrame&&)> frame,
                                            std::function<void(const QString&)> error) override {
        return std::make_unique<QtLiveCamera>(std::move(frame), std::move(error));
    }
    bool hasAudioOutput() override { return !QMediaDevices::audioOutputs().isEmpty(); }
    std::unique_ptr<SoundClip> loadSound(const QString& file, float volume) override {
        return std::make_unique<QtSoundClip>(file, volume);
    }
};

}  // namespace

}  // namespace desktop

extern "C" __attribute__((visibility("default"))) desktop::MediaBackend* farepay_media_backend() {
    static desktop::QtMediaBackend backend;
    return &backend;
}
