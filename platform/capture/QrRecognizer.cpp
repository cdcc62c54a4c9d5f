#define ZX_USE_UTF8 1
#include "platform/capture/QrRecognizer.h"

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/capture/FinderScan.h"


namespace platform::capture {

struct QrRecognizer::Hints {
    ZXing::DecodeHints zx;    // the configured search
    ZXing::DecodeHints fast;  // the full-size retry: without tryHarder, a fraction of the cost
};

namespace {

// The frame's luminance as zxing reads it: grey and packed YUV in place (every other byte),
// colour reduced by zxing itself.
ZXing::ImageView viewOf(const Frame& frame) {
    const int luma = lumaOffset(frame.format);
    if (luma >= 0)
        return {frame.data + luma, frame.width, frame.height, ZXing::ImageFormat::Lum, frame.rowStride,
                bytesPerPixel(frame.format)};
    const auto format = frame.format == PixelFormat::RGB24    ? ZXing::ImageFormat::RGB
                        : frame.format == PixelFormat::RGBX32 ? ZXing::ImageFormat::RGBX
                                                              : ZXing::ImageFormat::BGRX;
    return {frame.data, frame.width, frame.height, format, frame.rowStride};
}

// Luminance of one pixel, the weights zxing itself uses.
inline unsigned luminance(const std::uint8_t* p, PixelFormat format) {
    switch (format) {
    case PixelFormat::Gray8:
    case PixelFormat::YUYV: return p[0];
    case PixelFormat::UYVY: return p[1];
    case PixelFormat::RGB24:
    case PixelFormat::RGBX32: return (306u * p[0] + 601u * p[1] + 117u * p[2] + 0x200u) >> 10;
    case PixelFormat::BGRX32: return (306u * p[2] + 601u * p[1] + 117u * p[0] + 0x200u) >> 10;
    }
    return p[0];
}

// Half-size luminance, each pixel the mean of a 2x2 block: averaging (rather than skipping
// pixels) keeps thin modules and fights sensor noise.
void halve(const Frame& frame, std::vector<std::uint8_t>& out, std::vector<std::uint16_t>& rows) {
    const int w = frame.width / 2, h = frame.height / 2;
    out.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const int bpp = bytesPerPixel(frame.format);
    std::uint8_t* dst = out.data();
    if (const int luma = lumaOffset(frame.format); luma >= 0) {
        // Grey and packed YUV: two rows' luminance bytes added first, then neighbouring pairs;
        // both loops vectorise (grey) or nearly so (packed, every other byte).
        rows.resize(static_cast<std::size_t>(2 * w));
        std::uint16_t* sum = rows.data();
        for (int y = 0; y < h; ++y, dst += w) {
            const std::uint8_t* r0 = frame.data + static_cast<std::ptrdiff_t>(2 * y) * frame.rowStride + luma;
            const std::uint8_t* r1 = r0 + frame.rowStride;
            if (bpp == 1) {
                for (int x = 0; x < 2 * w; ++x) sum[x] = static_cast<std::uint16_t>(r0[x] + r1[x]);
            } else {
                for (int x = 0; x < 2 * w; ++x) sum[x] = static_cast<std::uint16_t>(r0[2 * x] + r1[2 * x]);
            }
            for (int x = 0; x < w; ++x) dst[x] = static_cast<std::uint8_t>((sum[2 * x] + sum[2 * x + 1] + 2u) >> 2);
        }
        return;
    }
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* r0 = frame.data + static_cast<std::ptrdiff_t>(2 * y) * frame.rowStride;
        const std::uint8_t* r1 = r0 + frame.rowStride;
        for (int x = 0; x < w; ++x, r0 += 2 * bpp, r1 += 2 * bpp)
            *dst++ = static_cast<std::uint8_t>((luminance(r0, frame.format) + luminance(r0 + bpp, frame.format) +
                                                luminance(r1, frame.format) + luminance(r1 + bpp, frame.format) + 2u) >> 2);
    }
}

// Where a picture that zxing read lies in the frame: its scale, its origin, and whether it was
// read mirrored (x counted from its right edge, `width` wide).
struct Placement {
    double scale = 1, left = 0, top = 0;
    int mirroredWidth = 0;
};

std::vector<RecognizedCode> toCodes(const ZXing::Results& results, const Placement& at) {
    std::vector<RecognizedCode> codes;
    for (const auto& r : results) {
        if (!r.isValid() || r.format() != ZXing::BarcodeFormat::QRCode) continue;
        RecognizedCode code;
        code.type = CodeType::QR;
        code.stringValue = r.text();
        const auto& pos = r.position();
        const ZXing::PointI points[4] = {pos.topLeft(), pos.topRight(), pos.bottomRight(), pos.bottomLeft()};
        for (int i = 0; i < 4; ++i) {
            const int x = at.mirroredWidth ? at.mirroredWidth - 1 - points[i].x : points[i].x;
            code.corners[static_cast<std::size_t>(i)] = {at.left + x * at.scale, at.top + points[i].y * at.scale};
        }
        codes.push_back(std::move(code));
    }
    sortInReadingOrder(codes);
    return codes;
}

// The region's luminance, its darkest and lightest 2 % stretched to black and white (and turned
// round for light-on-dark codes): local contrast that zxing's binarizer takes for flat otherwise.
bool stretchInto(const std::uint8_t* src, int width, int height, int rowStride, int pixStride, bool invert,
                 std::vector<std::uint8_t>& out) {
    std::array<int, 256> histogram{};
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2) ++histogram[src[static_cast<std::ptrdiff_t>(y) * rowStride + x * pixStride]];
    const int samples = ((height + 1) / 2) * ((width + 1) / 2), cut = samples / 50;
    int lo = 0, hi = 255;
    for (int seen = 0; lo < 255 && (seen += histogram[static_cast<std::size_t>(lo)]) <= cut;) ++lo;
    for (int seen = 0; hi > 0 && (seen += histogram[static_cast<std::size_t>(hi)]) <= cut;) --hi;
    if (hi - lo < 8) return false;  // nothing there but noise
    std::array<std::uint8_t, 256> map{};
    for (int v = 0; v < 256; ++v) {
        const int s = std::clamp((v - lo) * 255 / (hi - lo), 0, 255);
        map[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(invert ? 255 - s : s);
    }
    out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::uint8_t* dst = out.data();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = src + static_cast<std::ptrdiff_t>(y) * rowStride;
        for (int x = 0; x < width; ++x) *dst++ = map[row[x * pixStride]];
    }
    return true;
}

// Twice the size, bilinear: modules of three or four pixels, a little blurred, are sampled
// better by zxing at six or eight.
void enlarge(const std::vector<std::uint8_t>& in, int width, int height, std::vector<std::uint8_t>& out) {
    out.resize(in.size() * 4);
    auto at = [&](int x, int y) {
        return static_cast<unsigned>(in[static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * static_cast<std::size_t>(width) +
                                        static_cast<std::size_t>(std::clamp(x, 0, width - 1))]);
    };
    for (int y = 0; y < 2 * height; ++y) {
        const int sy = y / 2, ny = sy + (y % 2 ? 1 : -1);
        std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(2 * width);
        for (int x = 0; x < 2 * width; ++x) {
            const int sx = x / 2, nx = sx + (x % 2 ? 1 : -1);
            row[x] = static_cast<std::uint8_t>((9 * at(sx, sy) + 3 * at(nx, sy) + 3 * at(sx, ny) + at(nx, ny) + 8) / 16);
        }
    }
}

}  // namespace

QrRecognizer::QrRecognizer() : QrRecognizer(Options{}) {}

QrRecognizer::QrRecognizer(Options options) : options_(options), hints_(std::make_unique<Hints>()) {
    for (auto* h : {&hints_->zx, &hints_->fast})
        h->setFormats(ZXing::BarcodeFormat::QRCode)
            .setTryRotate(options_.tryRotate)
            .setTryDownscale(false)  // our own half-size pass, measured to be cheaper
            .setBinarizer(ZXing::Binarizer::LocalAverage);
    hints_->zx.setTryHarder(options_.tryHarder);
    hints_->fast.setTryHarder(false);
}

QrRecognizer::~QrRecognizer() = default;

std::vector<RecognizedCode> QrRecognizer::recognize(const Frame& frame) {
    if (frame.empty()) return {};
    if (options_.downscaleFrom > 0 && std::min(frame.width, frame.height) >= options_.downscaleFrom) return readHalfSize(frame);
    auto codes = toCodes(ZXing::ReadBarcodes(viewOf(frame), hints_->zx), {});
    if (!codes.empty() || !frame.still) return codes;
    // A still picture may show a code light on dark.
    const int bpp = bytesPerPixel(frame.format);
    inverted_.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
    std::uint8_t* dst = inverted_.data();
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* p = frame.data + static_cast<std::ptrdiff_t>(y) * frame.rowStride;
        for (int x = 0; x < frame.width; ++x, p += bpp) *dst++ = static_cast<std::uint8_t>(255 - luminance(p, frame.format));
    }
    return toCodes(ZXing::ReadBarcodes(ZXing::ImageView(inverted_.data(), frame.width, frame.height, ZXing::ImageFormat::Lum), hints_->zx), {});
}

std::vector<RecognizedCode> QrRecognizer::readHalfSize(const Frame& frame) {
    halve(frame, half_, rowSums_);
    const int w = frame.width / 2, h = frame.height / 2;
    const Placement halfSize{2.0};
    const bool every = frame.still || !options_.finderCheck;
    std::vector<CodeRegion> regions;
    if (options_.finderCheck) regions = codeRegions(findFinderCandidates({half_.data(), w, h, w}), w, h, 6);
    if (!every && regions.empty()) return {};
    if (options_.regionPasses) {
        auto codes = readRegions(frame, regions);
        if (!codes.empty()) return codes;
    }
    // The whole half-size picture, in the polarities seen (both for a still picture).
    const bool dark = every || std::any_of(regions.begin(), regions.end(), [](const auto& r) { return !r.lightOnDark; });
    const bool light = every || std::any_of(regions.begin(), regions.end(), [](const auto& r) { return r.lightOnDark; });
    if (dark) {
        auto codes = toCodes(ZXing::ReadBarcodes(ZXing::ImageView(half_.data(), w, h, ZXing::ImageFormat::Lum), hints_->zx), halfSize);
        if (!codes.empty()) return codes;
    }
    if (light) {
        inverted_.resize(half_.size());
        std::transform(half_.begin(), half_.end(), inverted_.begin(), [](std::uint8_t v) { return static_cast<std::uint8_t>(255 - v); });
        auto codes = toCodes(ZXing::ReadBarcodes(ZXing::ImageView(inverted_.data(), w, h, ZXing::ImageFormat::Lum), hints_->zx), halfSize);
        if (!codes.empty()) return codes;
    }
    // Last, the whole frame at full size, where the look found a whole code (or small modules)
    // that no cheaper pass could read: what the plain zxing call reads is read here too.
    const bool promising = std::any_of(regions.begin(), regions.end(), [](const auto& r) { return r.patterns >= 3 || r.moduleSize < 2.5; });
    if (options_.fullSizeRetry && (every || promising))
        return toCodes(ZXing::ReadBarcodes(viewOf(frame), hints_->zx), {});
    return {};
}

std::vector<RecognizedCode> QrRecognizer::readRegions(const Frame& frame, const std::vector<CodeRegion>& regions) {
    const int w = frame.width / 2, h = frame.height / 2;
    const bool lumaInPlace = lumaOffset(frame.format) >= 0;
    std::vector<RecognizedCode> all;
    // A region holding a code read already (patterns of its modules, of its negative) is done.
    auto done = [&](const CodeRegion& r) {
        return std::any_of(all.begin(), all.end(), [&](const RecognizedCode& c) {
            const auto centre = c.center();
            return centre.x >= 2 * r.left && centre.x < 2 * r.right && centre.y >= 2 * r.top && centre.y < 2 * r.bottom;
        });
    };
    auto keep = [&](std::vector<RecognizedCode> codes) {
        for (auto& c : codes) all.push_back(std::move(c));
    };
    // Large modules are read from every n-th pixel of the half-size picture: zxing's time grows
    // with the pixels, and three or four per module read as well as more.
    for (const auto& r : regions) {
        if ((r.moduleSize < 3 && lumaInPlace) || done(r)) continue;
        const int skip = std::max(1, static_cast<int>(r.moduleSize / 3.5));
        keep(readRegion(ZXing::ImageView(half_.data(), w, h, ZXing::ImageFormat::Lum), r, 1, skip, 2.0 * skip));
    }
    // Small modules, and regions that gave nothing at half size, from the full-size frame.
    if (all.empty() && lumaInPlace)
        for (const auto& r : regions)
            if (!done(r)) keep(readRegion(viewOf(frame), r, 2, 1, 1.0));
    sortInReadingOrder(all);
    return all;
}

std::vector<RecognizedCode> QrRecognizer::readRegion(const ZXing::ImageView& source, const CodeRegion& r, int k, int skip, double scale) {
    const auto crop = source.cropped(k * r.left, k * r.top, k * (r.right - r.left), k * (r.bottom - r.top)).subsampled(skip);
    if (!stretchInto(crop.data(0, 0), crop.width(), crop.height(), crop.rowStride(), crop.pixStride(), r.lightOnDark, region_))
        return {};
    int width = crop.width(), height = crop.height();
    const std::uint8_t* pixels = region_.data();
    if (k == 2 && r.moduleSize < 2.5) {
        enlarge(region_, width, height, enlarged_);
        pixels = enlarged_.data(), width *= 2, height *= 2, scale /= 2;
    }
    const Placement at{scale, 2.0 * r.left, 2.0 * r.top};
    Placement mirroredAt = at;
    mirroredAt.mirroredWidth = width;
    const ZXing::ImageView stretched(pixels, width, height, ZXing::ImageFormat::Lum);
    // A code seen from behind (through a window, in a mirror) is read mirrored, when the region
    // shows the three patterns of a whole code.
    const ZXing::ImageView mirrored(pixels + width - 1, width, height, ZXing::ImageFormat::Lum, width, -1);
    // The quick search first: in a clean region it is enough, for a fraction of the cost.
    for (const auto* hints : {&hints_->fast, &hints_->zx}) {
        auto codes = toCodes(ZXing::ReadBarcodes(stretched, *hints), at);
        if (codes.empty() && r.patterns >= 3) codes = toCodes(ZXing::ReadBarcodes(mirrored, *hints), mirroredAt);
        if (!codes.empty()) return codes;
    }
    return {};
}

}  // namespace platform::capture
