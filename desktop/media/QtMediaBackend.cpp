// The media module: Qt Multimedia's camera and sound effect behind desktop::MediaBackend. Only
// this module links Qt Multimedia (and through it PulseAudio and the codecs); the program loads it
// when scanning first starts or a sound first plays.

#include <QAudioDevice>
#include <QCamera>
#include <QCameraDevice>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>

#include "desktop/MediaBackend.h"

namespace desktop {

namespace {

// The luminance of planar and packed YUV formats shared as is, other formats converted once.
GreyFrame toGrey(const QVideoFrame& in) {
    using platform::capture::PixelFormat;
    GreyFrame out;
    out.micros = in.startTime() > 0 ? in.startTime() : 0;
    switch (in.pixelFormat()) {
        case QVideoFrameFormat::Format_NV12:
        case QVideoFrameFormat::Format_NV21:
        case QVideoFrameFormat::Format_YUV420P:
        case QVideoFrameFormat::Format_YV12:
        case QVideoFrameFormat::Format_Y8:
        case QVideoFrameFormat::Format_YUYV:
        case QVideoFrameFormat::Format_UYVY: {
            auto frame = std::make_shared<QVideoFrame>(in);
            if (frame->map(QVideoFrame::ReadOnly)) {
                out.format = in.pixelFormat() == QVideoFrameFormat::Format_YUYV   ? PixelFormat::YUYV
                             : in.pixelFormat() == QVideoFrameFormat::Format_UYVY ? PixelFormat::UYVY
                                                                                  : PixelFormat::Gray8;
                out.width = frame->width();
                out.height = frame->height();
                out.stride = frame->bytesPerLine(0);
                out.data = frame->bits(0);
                // The mapping lives as long as the frame handed on.
                out.owner = std::shared_ptr<const void>(frame.get(), [frame](const void*) { frame->unmap(); });
                return out;
            }
            break;
        }
        default:
            break;
    }
    const QImage img = in.toImage().convertToFormat(QImage::Format_Grayscale8);
    if (img.isNull()) return out;
    out.width = out.stride = img.width();
    out.height = img.height();
    out.pixels.resize(static_cast<std::size_t>(img.width()) * static_cast<std::size_t>(img.height()));
    for (int y = 0; y < img.height(); ++y)
        std::copy_n(img.constScanLine(y), img.width(), out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * img.width());
    return out;
}

class QtLiveCamera : public LiveCamera {
public:
    QtLiveCamera(std::function<void(GreyFrame&&)> frame, std::function<void(const QString&)> error)
        : camera_(QMediaDevices::defaultVideoInput()) {
        session_.setCamera(&camera_);
        session_.setVideoSink(&sink_);
        // Frames arrive on the camera's thread; they go straight on.
        QObject::connect(&sink_, &QVideoSink::videoFrameChanged, &sink_, [frame = std::move(frame)](const QVideoFrame& f) {
            if (f.isValid()) frame(toGrey(f));
        }, Qt::DirectConnection);
        QObject::connect(&camera_, &QCamera::errorOccurred, &camera_,
                         [error = std::move(error)](QCamera::Error, const QString& text) { error(text); });
        camera_.start();
    }
    ~QtLiveCamera() override { camera_.stop(); }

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
