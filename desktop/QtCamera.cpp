/*
 * Routes two inputs, live grey frames and picked pictures, into the one FrameSink given to
 * start(). The sink pointer doubles as the running flag: start() sets it, stop() clears it, and
 * both inputs test it and hand over their frame under the same mutex, so none reaches the sink
 * once stop() has cleared it. Live frames are offered, pictures are enqueued as stills. QtCamera
 * wraps the source in a video device and adds the picture picker, whose choice goes through
 * scanFile() and scanImage().
 */
#include "desktop/QtCamera.h"

#include <QImage>

#include <chrono>

#include "desktop/MediaBackend.h"
#include "desktop/PictureFolder.h"
#include "desktop/PicturePickerPanel.h"
#include "platform/Log.h"
#include "toolkit/AlertView.h"

namespace desktop {

using platform::capture::Frame;
using platform::capture::PixelFormat;

QtCameraSource::QtCameraSource() = default;

QtCameraSource::~QtCameraSource() { stop(); }

std::optional<platform::capture::CaptureError> QtCameraSource::start(platform::capture::FrameSink& sink) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sink_ = &sink;
    }
    // The lock is already released here, because frameArrived() takes the same non-recursive mutex
    // from the camera's callback.
    MediaBackend* media = mediaBackend();
    if (media && media->hasCamera() && !camera_) {
        camera_ = media->startCamera([this](GreyFrame&& f) { frameArrived(std::move(f)); },
                                     [](const QString& text) { platform::log("camera: %@", {text.toStdString()}); });
    } else if (!camera_) {
        platform::log("no camera: scan a picture from a file instead");
    }
    if (onRunningChanged) QMetaObject::invokeMethod(this, [this] { onRunningChanged(); }, Qt::QueuedConnection);
    // Having no camera is no error: the sink is set, so pictures can still be scanned.
    return std::nullopt;
}

void QtCameraSource::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A repeated stop(), such as the destructor's after an explicit one, ends here and
        // announces nothing.
        if (!sink_) return;
        sink_ = nullptr;
    }
    // Reset outside the lock, so a frame callback waiting for the mutex can get it, find no sink
    // and return.
    camera_.reset();
    if (onRunningChanged) QMetaObject::invokeMethod(this, [this] { onRunningChanged(); }, Qt::QueuedConnection);
}

bool QtCameraSource::isStarted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sink_ != nullptr;
}

void QtCameraSource::frameArrived(GreyFrame&& g) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!sink_ || g.width <= 0 || g.height <= 0) return;
    const auto ts = std::chrono::microseconds(g.micros);
    // With g.data set, the frame refers to that memory and takes its owner along; otherwise it
    // takes over the pixel vector.
    Frame f = g.data ? Frame::wrap(g.format, g.width, g.height, g.stride, g.data, std::move(g.owner), ts)
                     : Frame::adopt(PixelFormat::Gray8, g.width, g.height, std::move(g.pixels), ts);
    if (!f.empty()) sink_->offer(std::move(f));
}

bool QtCameraSource::scanImage(const QImage& image) {
    if (image.isNull()) return false;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(grey.width()) * static_cast<std::size_t>(grey.height()));
    // QImage pads each line to a multiple of 4 bytes, so rows are copied singly: a picture 101
    // wide has 104-byte lines, packed here to 101.
    for (int y = 0; y < grey.height(); ++y)
        std::copy_n(grey.constScanLine(y), grey.width(), pixels.begin() + static_cast<std::ptrdiff_t>(y) * grey.width());
    Frame f = Frame::adopt(PixelFormat::Gray8, grey.width(), grey.height(), std::move(pixels));
    f.still = true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!sink_) return false;
    sink_->enqueue(std::move(f));
    return true;
}

bool QtCameraSource::scanFile(const QString& path) {
    QImage img(path);
    if (img.isNull()) {
        platform::log("not a picture: %@", {path.toStdString()});
        return false;
    }
    return scanImage(img);
}

QtCamera::QtCamera() : source_(std::make_shared<QtCameraSource>()) {
    // The cameras are looked up when scanning starts: loading Qt Multimedia now would slow every
    // start of the application.
    device_ = platform::capture::VideoDevice::over("Camera", source_);
}

namespace {

// Scans the picture file while scanning runs; one that cannot be read is told in the notice alert.
void scanOrTell(QtCameraSource& source, const QString& path) {
    // scanFile() also fails when no scan runs, so isStarted() keeps that case silent.
    if (source.scanFile(path) || !source.isStarted()) return;
    auto alert = std::make_shared<ui::AlertView>("Thông báo", "Không đọc được ảnh này.",
                                                 std::weak_ptr<ui::AlertViewDelegate>(), "OK");
    alert->show();
}

}  // namespace

void QtCamera::pickImageFile(QWidget* parent) {
    if (!source_->isStarted() || !parent) return;
    // Held weakly because the panel belongs to `parent` and may outlive the source.
    std::weak_ptr<QtCameraSource> weak = source_;
    auto* panel = new PicturePickerPanel(pictureFolder(), [weak](const QString& path) {
        if (auto source = weak.lock()) scanOrTell(*source, path);
    }, parent);
    panel->show();
    panel->raise();
}

void QtCamera::scanPickedFile(const QString& path) { scanOrTell(*source_, path); }

}  // namespace desktop
