/*
 * Gives the byte layout of the pixel formats and builds frames over shared pixel memory. adopt()
 * checks the size with bytesPerPixel(), moves the vector under shared ownership and goes through
 * wrap(), which fills in the fields without checking them.
 */
#include "platform/capture/Frame.h"

namespace platform::capture {

int bytesPerPixel(PixelFormat format) {
    switch (format) {
    case PixelFormat::Gray8: return 1;
    case PixelFormat::RGB24: return 3;
    case PixelFormat::RGBX32:
    case PixelFormat::BGRX32: return 4;
    case PixelFormat::YUYV:
    case PixelFormat::UYVY: return 2;
    }
    return 1;
}

int lumaOffset(PixelFormat format) {
    switch (format) {
    case PixelFormat::Gray8:
    case PixelFormat::YUYV: return 0;
    case PixelFormat::UYVY: return 1;
    case PixelFormat::RGB24:
    case PixelFormat::RGBX32:
    case PixelFormat::BGRX32: return -1;
    }
    return -1;
}

Frame Frame::adopt(PixelFormat format, int width, int height, std::vector<std::uint8_t> pixels,
                   std::chrono::nanoseconds timestamp) {
    // Each factor is widened before multiplying, so 40000 x 40000 x 4 = 6,400,000,000 does not
    // overflow an int. A negative side gives a meaningless product, which the next test rejects.
    const auto needed = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                        static_cast<std::size_t>(bytesPerPixel(format));
    if (width <= 0 || height <= 0 || pixels.size() < needed) return Frame{};
    auto buffer = std::make_shared<const std::vector<std::uint8_t>>(std::move(pixels));
    // The pointer stays valid because the vector is const and the frame shares its ownership.
    return wrap(format, width, height, width * bytesPerPixel(format), buffer->data(), buffer, timestamp);
}

Frame Frame::wrap(PixelFormat format, int width, int height, int rowStride, const std::uint8_t* data,
                  std::shared_ptr<const void> owner, std::chrono::nanoseconds timestamp) {
    Frame f;
    f.format = format;
    f.width = width;
    f.height = height;
    f.rowStride = rowStride;
    f.data = data;
    f.owner = std::move(owner);
    f.timestamp = timestamp;
    return f;
}

}  // namespace platform::capture
