#pragma once
// One picture from a frame source. The pixels are shared, never copied on the way to recognition
// or the preview: a frame keeps whatever owns its memory alive (a vector, a mapped camera buffer).

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::capture {

enum class PixelFormat {
    Gray8,   // one byte of luminance per pixel (also the Y plane of NV12/YUV420 camera frames)
    RGB24,   // R, G, B
    RGBX32,  // R, G, B, unused
    BGRX32,  // B, G, R, unused (little-endian 32-bit ARGB/XRGB)
    YUYV,    // packed 4:2:2, Y0 U Y1 V: what most USB webcams deliver; luminance read in place
    UYVY,    // packed 4:2:2, U Y0 V Y1
};

int bytesPerPixel(PixelFormat format);
// Where a pixel's luminance byte lies, for the formats that hold it as one byte of their own
// (grey and packed YUV); -1 for the RGB formats, whose luminance must be computed.
int lumaOffset(PixelFormat format);

struct Frame {
    PixelFormat format = PixelFormat::Gray8;
    int width = 0;
    int height = 0;
    int rowStride = 0;  // bytes from one row to the next, at least width * bytesPerPixel
    const std::uint8_t* data = nullptr;
    std::shared_ptr<const void> owner;  // keeps `data` alive as long as the frame lives
    // Time of capture on the source's own clock (from its start, for example).
    std::chrono::nanoseconds timestamp{0};
    // A still picture the user chose: when nothing is recognised in it, the outputs deliver an
    // empty batch so that the user learns the scan failed. Camera frames leave this false: a
    // live picture without a code is the normal case and is not reported.
    bool still = false;

    bool empty() const { return data == nullptr || width <= 0 || height <= 0; }

    // A frame that owns its pixels; rowStride is width * bytesPerPixel. Pixels that do not cover
    // width x height give an empty frame, which recognition and the preview ignore.
    static Frame adopt(PixelFormat format, int width, int height, std::vector<std::uint8_t> pixels,
                       std::chrono::nanoseconds timestamp = {});
    // A frame over memory that `owner` keeps alive (a camera buffer, a mapped file).
    static Frame wrap(PixelFormat format, int width, int height, int rowStride, const std::uint8_t* data,
                      std::shared_ptr<const void> owner, std::chrono::nanoseconds timestamp = {});
};

}  // namespace platform::capture
