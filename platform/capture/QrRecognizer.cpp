#define ZX_USE_UTF8 1
#include "platform/capture/QrRecognizer.h"

#include <ZXing/ReadBarcode.h>

namespace platform::capture {

struct QrRecognizer::Hints {
    ZXing::DecodeHints zx;
};

namespace {

ZXing::ImageFormat zxingFormat(PixelFormat format) {
    switch (format) {
    case PixelFormat::Gray8: return ZXing::ImageFormat::Lum;
    case PixelFormat::RGB24: return ZXing::ImageFormat::RGB;
    case PixelFormat::RGBX32: return ZXing::ImageFormat::RGBX;
    case PixelFormat::BGRX32: return ZXing::ImageFormat::BGRX;
    }
    return ZXing::ImageFormat::Lum;
}

// Luminance of one pixel, the weights zxing itself uses.
inline unsigned luminance(const std::uint8_t* p, PixelFormat format) {
    switch (format) {
    case PixelFormat::Gray8: return p[0];
    case PixelFormat::RGB24:
    case PixelFormat::RGBX32: return (306u * p[0] + 601u * p[1] + 117u * p[2] + 0x200u) >> 10;
    case PixelFormat::BGRX32: return (306u * p[2] + 601u * p[1] + 117u * p[0] + 0x200u) >> 10;
    }
    return p[0];
}

// Half-size luminance, each pixel the mean of a 2x2 block: averaging (rather than skipping
// pixels) keeps thin modules and fights sensor noise.
void halve(const Frame& frame, std::vector<std::uint8_t>& out, int& w, int& h) {
    w = frame.width / 2;
    h = frame.height / 2;
    out.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const int bpp = bytesPerPixel(frame.format);
    std::uint8_t* dst = out.data();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* r0 = frame.data + static_cast<std::ptrdiff_t>(2 * y) * frame.rowStride;
        const std::uint8_t* r1 = r0 + frame.rowStride;
        if (frame.format == PixelFormat::Gray8) {
            for (int x = 0; x < w; ++x, r0 += 2, r1 += 2)
                *dst++ = static_cast<std::uint8_t>((r0[0] + r0[1] + r1[0] + r1[1] + 2u) >> 2);
        } else {
            for (int x = 0; x < w; ++x, r0 += 2 * bpp, r1 += 2 * bpp)
                *dst++ = static_cast<std::uint8_t>((luminance(r0, frame.format) + luminance(r0 + bpp, frame.format) +
                                                    luminance(r1, frame.format) + luminance(r1 + bpp, frame.format) + 2u) >> 2);
        }
    }
}

std::vector<RecognizedCode> toCodes(const ZXing::Results& results, double scale) {
    std::vector<RecognizedCode> codes;
    for (const auto& r : results) {
        if (!r.isValid() || r.format() != ZXing::BarcodeFormat::QRCode) continue;
        RecognizedCode code;
        code.type = CodeType::QR;
        code.stringValue = r.text();
        const auto& pos = r.position();
        const ZXing::PointI points[4] = {pos.topLeft(), pos.topRight(), pos.bottomRight(), pos.bottomLeft()};
        for (int i = 0; i < 4; ++i) code.corners[static_cast<std::size_t>(i)] = {points[i].x * scale, points[i].y * scale};
        codes.push_back(std::move(code));
    }
    sortInReadingOrder(codes);
    return codes;
}

}  // namespace

QrRecognizer::QrRecognizer() : QrRecognizer(Options{}) {}

QrRecognizer::QrRecognizer(Options options) : options_(options), hints_(std::make_unique<Hints>()) {
    hints_->zx.setFormats(ZXing::BarcodeFormat::QRCode)
        .setTryHarder(options_.tryHarder)
        .setTryRotate(options_.tryRotate)
        .setTryDownscale(false)  // our own half-size pass, measured to be cheaper
        .setBinarizer(ZXing::Binarizer::LocalAverage);
}

QrRecognizer::~QrRecognizer() = default;

std::vector<RecognizedCode> QrRecognizer::recognize(const Frame& frame) {
    if (frame.empty()) return {};
    if (options_.downscaleFrom > 0 && std::min(frame.width, frame.height) >= options_.downscaleFrom) {
        int w = 0, h = 0;
        halve(frame, scratch_, w, h);
        auto codes = toCodes(ZXing::ReadBarcodes(ZXing::ImageView(scratch_.data(), w, h, ZXing::ImageFormat::Lum), hints_->zx), 2.0);
        if (!codes.empty() || !options_.fullSizeRetry) return codes;
    }
    // In place: zxing reads the frame's own memory (colour frames it reduces to luminance itself).
    const ZXing::ImageView view(frame.data, frame.width, frame.height, zxingFormat(frame.format), frame.rowStride);
    return toCodes(ZXing::ReadBarcodes(view, hints_->zx), 1.0);
}

}  // namespace platform::capture
