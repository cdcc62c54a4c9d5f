#include "desktop/QtCamera.h"

#include <QCamera>
#include <QCameraDevice>
#include <QFileDialog>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMessageBox>
#include <QStandardPaths>
#include <QVideoFrame>
#include <QVideoSink>

#include <chrono>

#include "platform/Log.h"

namespace desktop {

using platform::capture::Frame;
using platform::capture::PixelFormat;

namespace {

// A camera frame for recognition: the luminance plane of planar formats shared as is, other
// formats converted once.
Frame toFrame(const QVideoFrame& in) {
    auto frame = std::make_shared<QVideoFrame>(in);
    const auto ts = std::chrono::microseconds(in.startTime() > 0 ? in.startTime() : 0);
    switch (in.pixelFormat()) {
        case QVideoFrameFormat::Format_NV12:
        case QVideoFrameFormat::Format_NV21:
        case QVideoFrameFormat::Format_YUV420P:
        case QVideoFrameFormat::Format_YV12:
        case QVideoFrameFormat::Format_Y8:
            if (frame->map(QVideoFrame::ReadOnly)) {
                // The mapping lives as long as the frame handed on.
                std::shared_ptr<const void> owner(frame.get(), [frame](const void*) { frame->unmap(); });
                return Frame::wrap(PixelFormat::Gray8, frame->width(), frame->height(), frame->bytesPerLine(0),
                                   frame->bits(0), owner, ts);
            }
            break;
        default:
            break;
    }
    QImage img = in.toImage().convertToFormat(QImage::Format_Grayscale8);
    if (img.isNull()) return {};
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(img.width()) * static_cast<std::size_t>(img.height()));
    for (int y = 0; y < img.height(); ++y)
        std::copy_n(img.constScanLine(y), img.width(), pixels.begin() + static_cast<std::ptrdiff_t>(y) * img.width());
    return Frame::adopt(PixelFormat::Gray8, img.width(), img.height(), std::move(pixels), ts);
}

}  // namespace

QtCameraSource::QtCameraSource() = default;

QtCameraSource::~QtCameraSource() { stop(); }

std::optional<platform::capture::CaptureError> QtCameraSource::start(platform::capture::FrameSink& sink) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sink_ = &sink;
    }
    const auto inputs = QMediaDevices::videoInputs();
    if (!inputs.isEmpty() && !camera_) {
        camera_ = new QCamera(QMediaDevices::defaultVideoInput(), this);
        session_ = new QMediaCaptureSession(this);
        videoSink_ = new QVideoSink(this);
        session_->setCamera(camera_);
        session_->setVideoSink(videoSink_);
        // Frames arrive on the camera's thread; they go straight to the capture session.
        connect(videoSink_, &QVideoSink::videoFrameChanged, this, &QtCameraSource::frameArrived, Qt::DirectConnection);
        connect(camera_, &QCamera::errorOccurred, this, [](QCamera::Error, const QString& text) {
            platform::log("camera: %@", {text.toStdString()});
        });
        camera_->start();
    } else if (inputs.isEmpty()) {
        platform::log("no camera: scan a picture from a file instead");
    }
    if (onRunningChanged) QMetaObject::invokeMethod(this, [this] { onRunningChanged(); }, Qt::QueuedConnection);
    return std::nullopt;
}

void QtCameraSource::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!sink_) return;
        sink_ = nullptr;
    }
    if (camera_) {
        camera_->stop();
        delete camera_.data();
        delete session_.data();
        delete videoSink_.data();
    }
    if (onRunningChanged) QMetaObject::invokeMethod(this, [this] { onRunningChanged(); }, Qt::QueuedConnection);
}

bool QtCameraSource::isStarted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sink_ != nullptr;
}

void QtCameraSource::frameArrived(const QVideoFrame& frame) {
    if (!frame.isValid()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!sink_) return;
    Frame f = toFrame(frame);
    if (!f.empty()) sink_->offer(std::move(f));
}

bool QtCameraSource::scanImage(const QImage& image) {
    if (image.isNull()) return false;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(grey.width()) * static_cast<std::size_t>(grey.height()));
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
    // The cameras are looked up when scanning starts: asking Qt Multimedia now would load its
    // backend at every start of the application.
    device_ = platform::capture::VideoDevice::over("Camera", source_);
}

void QtCamera::pickImageFile(QWidget* parent) {
    if (!source_->isStarted()) return;
    const QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Chọn ảnh mã QR"), start,
                                                      QStringLiteral("Ảnh (*.png *.jpg *.jpeg *.bmp *.gif *.pgm *.ppm)"));
    if (path.isEmpty()) return;
    if (!source_->scanFile(path))
        QMessageBox::warning(parent, QStringLiteral("Thông báo"), QStringLiteral("Không đọc được ảnh này."));
}

}  // namespace desktop
