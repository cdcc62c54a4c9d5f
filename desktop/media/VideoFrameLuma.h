#pragma once
// A camera frame's luminance as the recognizer takes it. Planar YUV (its Y plane) and packed
// YUYV/UYVY (every other byte) are handed on in place, mapped for as long as the frame lives;
// any other format is converted to grey once.

#include <QVideoFrame>

#include "desktop/MediaBackend.h"

namespace desktop {

GreyFrame lumaOf(const QVideoFrame& frame);
// Whether frames of that format hold their luminance as bytes of their own (read in place).
bool hasLuminanceBytes(QVideoFrameFormat::PixelFormat format);
// The conversion that formats without a luminance plane go through.
GreyFrame convertedLumaOf(const QVideoFrame& frame);

}  // namespace desktop
