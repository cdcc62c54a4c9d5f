/*
 * Paints the newest frame of the PreviewLayer attached to a model view's id, with an optional
 * button for picking an image on top. rebind() looks the layer up and observes it, so that a
 * change there causes a repaint; unbind() ends the observation before a switch and on destruction.
 * No frame is kept here: each paint asks the layer for the latest one and toImage() makes it
 * drawable for that paint only. A layer attached after construction is noticed at the next call of
 * rebind().
 */
#include "desktop/CameraPreview.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "desktop/Accessibility.h"
#include "desktop/Fonts.h"
#include "platform/capture/PreviewLayer.h"

namespace desktop {

namespace {

QImage toImage(const platform::capture::Frame& f) {
    using platform::capture::PixelFormat;
    if (f.format == PixelFormat::YUYV || f.format == PixelFormat::UYVY) {
        // Packed YUV has no QImage format: its luminance is shown, copied for the drawing only.
        QImage grey(f.width, f.height, QImage::Format_Grayscale8);
        // Packed 4:2:2 has two bytes per pixel, one of them luminance: the even bytes in YUYV, the
        // odd ones in UYVY. The offset selects which, and the loop then steps by two.
        const int luma = platform::capture::lumaOffset(f.format);
        for (int y = 0; y < f.height; ++y) {
            // Rows are found through the stride, which may be larger than the pixels need.
            // Widening first keeps the product from overflowing an int.
            const std::uint8_t* src = f.data + static_cast<std::ptrdiff_t>(y) * f.rowStride + luma;
            std::uint8_t* dst = grey.scanLine(y);
            for (int x = 0; x < f.width; ++x) dst[x] = src[2 * x];
        }
        return grey;
    }
    QImage::Format format = QImage::Format_Grayscale8;
    switch (f.format) {
        case PixelFormat::Gray8: format = QImage::Format_Grayscale8; break;
        case PixelFormat::RGB24: format = QImage::Format_RGB888; break;
        case PixelFormat::RGBX32: format = QImage::Format_RGBX8888; break;
        // Format_RGB32 is a native 32-bit value, which lies in memory as blue, green, red, unused
        // on a little-endian machine.
        case PixelFormat::BGRX32: format = QImage::Format_RGB32; break;
        // Already returned above; listed so that the switch names these formats too.
        case PixelFormat::YUYV:
        case PixelFormat::UYVY: break;
    }
    // Wraps the frame's pixels without copying; drawn before the frame goes.
    return QImage(f.data, f.width, f.height, f.rowStride, format);
}

}  // namespace

CameraPreview::CameraPreview(std::string hostViewId, std::function<void(QWidget*)> pickImage, QWidget* parent)
    : QWidget(parent), hostViewId_(std::move(hostViewId)) {
    setObjectName(QStringLiteral("cameraPreview"));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Without a callback there is no button, and resizeEvent() has nothing to place.
    if (pickImage) {
        pick_ = new QPushButton(QStringLiteral("Chọn ảnh mã QR"), this);
        pick_->setObjectName(QStringLiteral("pickImageButton"));
        pick_->setCursor(Qt::PointingHandCursor);
        // Tab focus is what lets keyboardChain() include the button; a click does not move the
        // focus to it.
        pick_->setFocusPolicy(Qt::TabFocus);
        pick_->setAutoDefault(true);  // Enter presses it when it has the focus, as Space does
        pick_->setFont(toQFont(ui::Font::named("HelveticaNeue-Medium", 15)));
        pick_->setStyleSheet(QStringLiteral(
            "QPushButton { color: white; background: rgba(0,0,0,150); border: 1px solid rgba(255,255,255,120);"
            " border-radius: 22px; padding: 0 16px; }"
            "QPushButton:pressed { background: rgba(0,105,92,220); }"
            "QPushButton:focus { border: 2px solid white; }"));
        // The callback is copied into the connection. window() is asked at the click, so it is
        // right even if the preview was given another parent since.
        connect(pick_, &QPushButton::clicked, this, [this, pickImage] { pickImage(window()); });
    }
    rebind();
}

CameraPreview::~CameraPreview() { unbind(); }

void CameraPreview::unbind() {
    if (layer_ && observer_) layer_->removeObserver(observer_);
    layer_.reset();
    observer_ = 0;
}

void CameraPreview::rebind() {
    auto now = platform::capture::PreviewLayer::attachedTo(hostViewId_);
    // The same layer keeps its one observer; going on would only remove and add it again.
    if (now == layer_) return;
    unbind();
    layer_ = std::move(now);
    if (layer_) {
        // The callback may outlive the widget in someone else's hands, so it checks a guarded
        // pointer instead of using `this`.
        QPointer<CameraPreview> self(this);
        observer_ = layer_->addObserver([self] {
            if (self) self->update();
        });
    }
    // Also needed when the layer has gone, so that its last picture gives way to the plain
    // background.
    update();
}

void CameraPreview::resizeEvent(QResizeEvent*) {
    if (!pick_) return;
    // At the top of the area: always on screen (the area may reach past the window's bottom),
    // and clear of the toasts near the bottom.
    const int w = std::min(200, width() - 40);
    pick_->setGeometry((width() - w) / 2, 16, w, kMinTapTarget);
}

void CameraPreview::paintEvent(QPaintEvent*) {
    using platform::capture::VideoGravity;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stays visible while there is no frame, and around a picture that does not fill the area.
    p.fillRect(rect(), QColor(0x12, 0x16, 0x16));
    if (layer_) {
        QRectF area = rect();
        const auto lf = layer_->frame();
        // Only the layer's size is used, placed at the widget's origin and cut to the widget. A
        // layer without a size gets the whole widget.
        if (lf.width() > 0 && lf.height() > 0) area = QRectF(0, 0, lf.width(), lf.height()) & QRectF(rect());
        // `frame` has to live through this block, because the image may point straight into its
        // pixels.
        if (auto frame = layer_->latestFrame(); frame && !frame->empty()) {
            const QImage img = toImage(*frame);
            QRectF target = area;
            const QSizeF natural(img.width(), img.height());
            switch (layer_->videoGravity()) {
                case VideoGravity::Resize: break;
                case VideoGravity::ResizeAspect:
                case VideoGravity::ResizeAspectFill: {
                    // For a 640 by 480 frame in an area of 300 by 400, ResizeAspect gives 300 by
                    // 225 with bands above and below. ResizeAspectFill gives about 533 by 400,
                    // centred, so some 117 is cut off on each side.
                    const QSizeF s = natural.scaled(area.size(), layer_->videoGravity() == VideoGravity::ResizeAspect
                                                                     ? Qt::KeepAspectRatio
                                                                     : Qt::KeepAspectRatioByExpanding);
                    target = QRectF(area.center().x() - s.width() / 2, area.center().y() - s.height() / 2,
                                    s.width(), s.height());
                    break;
                }
            }
            p.save();
            // Keeps a filling picture, which is larger than the area, from painting outside it.
            p.setClipRect(area);
            p.drawImage(target, img);
            p.restore();
            // When the layer is not live its last frame stays up, darkened.
            if (!layer_->isLive()) p.fillRect(area, QColor(0, 0, 0, 90));
        }
    }
}

}  // namespace desktop
