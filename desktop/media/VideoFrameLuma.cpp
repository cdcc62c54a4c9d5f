/*
 * Gives a video frame's brightness as a GreyFrame, by one of two paths. lumaOf maps a frame whose
 * format passes hasLuminanceBytes and points the result into the mapped memory. Other formats, and
 * frames that fail to map, go to convertedLumaOf, which copies grey pixels into the result.
 */
#include "desktop/media/VideoFrameLuma.h"

#include <QImage>

#include <algorithm>

namespace desktop {

bool hasLuminanceBytes(QVideoFrameFormat::PixelFormat format) {
    switch (format) {
        case QVideoFrameFormat::Format_NV12:
        case QVideoFrameFormat::Format_NV21:
        case QVideoFrameFormat::Format_YUV420P:
        case QVideoFrameFormat::Format_YV12:
        case QVideoFrameFormat::Format_Y8:
        case QVideoFrameFormat::Format_YUYV:
        case QVideoFrameFormat::Format_UYVY: return true;
        default: return false;
    }
}

GreyFrame lumaOf(const QVideoFrame& in) {
    using platform::capture::PixelFormat;
    if (hasLuminanceBytes(in.pixelFormat())) {
        // Shared so that the deleter in out.owner can hold this copy: out.data stays valid until
        // the last owner goes, which unmaps it.
        auto frame = std::make_shared<QVideoFrame>(in);
        if (frame->map(QVideoFrame::ReadOnly)) {
            GreyFrame out;
            // A negative start time, as Qt gives when none is set, becomes 0.
            out.micros = in.startTime() > 0 ? in.startTime() : 0;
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
    }
    return convertedLumaOf(in);
}

GreyFrame convertedLumaOf(const QVideoFrame& in) {
    GreyFrame out;
    out.micros = in.startTime() > 0 ? in.startTime() : 0;
    const QImage img = in.toImage().convertToFormat(QImage::Format_Grayscale8);
    if (img.isNull()) return out;
    out.width = out.stride = img.width();
    out.height = img.height();
    out.pixels.resize(static_cast<std::size_t>(img.width()) * static_cast<std::size_t>(img.height()));
    // Copied row by row because QImage pads scan lines to four bytes: width 5 takes 8 there but 5
    // in out.pixels.
    for (int y = 0; y < img.height(); ++y)
        std::copy_n(img.constScanLine(y), img.width(), out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * img.width());
    return out;
}

}  // namespace desktop
