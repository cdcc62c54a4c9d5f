#pragma once
// The desktop's camera: one device that scans from the first Qt Multimedia camera (the media
// module, loaded when scanning first starts; frames handed to the capture session as they come) and,
// with or without a camera, from pictures the user picks from the picture folder. Without a
// camera the preview stays empty and picking a picture is the way to scan.

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

#include "platform/capture/Camera.h"
#include "platform/capture/FrameSource.h"

class QImage;
class QWidget;

namespace desktop {

class LiveCamera;
struct GreyFrame;

class QtCameraSource : public QObject, public platform::capture::FrameSource {
    Q_OBJECT

public:
    QtCameraSource();
    ~QtCameraSource() override;

    std::optional<platform::capture::CaptureError> start(platform::capture::FrameSink& sink) override;
    void stop() override;
    bool isStarted() const;
    bool hasCamera() const { return camera_ != nullptr; }

    // A picture to scan (always recognised; an empty batch when it holds no code). False when
    // no scan is running or the picture cannot be read.
    bool scanImage(const QImage& image);
    bool scanFile(const QString& path);

    // Called on the main thread whenever scanning starts or stops (the previews look again).
    std::function<void()> onRunningChanged;

private:
    void frameArrived(GreyFrame&& frame);

    mutable std::mutex mutex_;
    platform::capture::FrameSink* sink_ = nullptr;
    std::unique_ptr<LiveCamera> camera_;
};

class QtCamera : public platform::Camera {
public:
    QtCamera();
    std::shared_ptr<platform::capture::VideoDevice> defaultVideoDevice() override { return device_; }
    const std::shared_ptr<QtCameraSource>& source() const { return source_; }
    // Lists the picture folder's pictures over `parent` (the phone's screen) and scans the one
    // chosen; nothing while no scan runs.
    void pickImageFile(QWidget* parent);
    // Scans the picture file at `path` while scanning runs; one that cannot be read is told in
    // the application's notice alert.
    void scanPickedFile(const QString& path);

private:
    std::shared_ptr<QtCameraSource> source_;
    std::shared_ptr<platform::capture::VideoDevice> device_;
};

}  // namespace desktop
