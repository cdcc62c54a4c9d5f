#define ZX_USE_UTF8 1
#include "platform/capture/QrRecognizer.h"

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "platform/capture/FinderScan.h"


namespace platform::capture {

// Where a picture that zxing read lies in the frame: its scale, its origin, and whether it was
// read mirrored (x counted from its right edge, `width` wide).
struct QrRecognizer::Placement {
    double scale = 1, left = 0, top = 0;
    int mirroredWidth = 0;
};

// One frame's way through the zxing calls.
struct QrRecognizer::Pass {
    bool limited = false;  // a live frame, held to the budget
    std::chrono::nanoseconds start{0}, budget{0}, look{0};  // look: what the finder look took
    int index = 0;          // the calls this frame has come to
    int skip = 0;           // the first calls, made in vain on the frames before
    int stoppedAt = -1;     // the call that did not fit, where the next frame goes on
    int calls = 0;          // made on this frame
};

// Nanoseconds a pixel costs each kind of zxing call on a desktop core (tryHarder, fast,
// region-wide and fixed threshold): where the measured costs start.
constexpr std::array<double, 4> kDesktopCostPerPixel{8, 4, 4, 4};

struct QrRecognizer::Hints {
    ZXing::DecodeHints zx;    // the configured search
    ZXing::DecodeHints fast;  // without tryHarder, a fraction of the cost
    // The regions' other binarizers: one threshold for the whole region (it is small, so light
    // barely changes across it), and a fixed one for the stretched small modules.
    ZXing::DecodeHints global, fixed;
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

// `at`: where the picture read lies in the frame (a QrRecognizer::Placement).
template <typename Placement>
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

bool overlaps(const CodeRegion& a, const CodeRegion& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A grey picture of our own: a region cut out of the frame, resampled, stretched.
struct Grey {
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    void resize(int w, int h) {
        width = w, height = h;
        pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    }
    std::uint8_t* row(int y) { return pixels.data() + static_cast<std::ptrdiff_t>(y) * width; }
    const std::uint8_t* row(int y) const { return pixels.data() + static_cast<std::ptrdiff_t>(y) * width; }
};

// The frame's luminance in a rectangle, at full size, whatever its pixel format.
void cutOut(const Frame& frame, int left, int top, int width, int height, Grey& out) {
    out.resize(width, height);
    const int bpp = bytesPerPixel(frame.format);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = frame.data + static_cast<std::ptrdiff_t>(top + y) * frame.rowStride + left * bpp;
        std::uint8_t* dst = out.row(y);
        for (int x = 0; x < width; ++x, p += bpp) dst[x] = static_cast<std::uint8_t>(luminance(p, frame.format));
    }
}

// A rectangle of a grey picture, each pixel the mean of a k x k block: large modules come down
// to a few pixels each (zxing's time grows with the pixels) with their noise averaged out.
void shrink(const std::uint8_t* src, int rowStride, int width, int height, int k, Grey& out) {
    out.resize(width / k, height / k);
    if (k == 1) {
        for (int y = 0; y < out.height; ++y) std::copy_n(src + static_cast<std::ptrdiff_t>(y) * rowStride, width, out.row(y));
        return;
    }
    const unsigned reciprocal = (1u << 16) / static_cast<unsigned>(k * k) + 1;  // a multiply, not a division, a pixel
    for (int y = 0; y < out.height; ++y) {
        std::uint8_t* dst = out.row(y);
        for (int x = 0; x < out.width; ++x) {
            unsigned sum = 0;
            for (int dy = 0; dy < k; ++dy) {
                const std::uint8_t* p = src + static_cast<std::ptrdiff_t>(k * y + dy) * rowStride + k * x;
                for (int dx = 0; dx < k; ++dx) sum += p[dx];
            }
            dst[x] = static_cast<std::uint8_t>(std::min(255u, ((sum + static_cast<unsigned>(k * k / 2)) * reciprocal) >> 16));
        }
    }
}

// Enlarged by `factor`, bilinear: modules of three or four pixels, a little blurred, are sampled
// better by zxing at five or more.
void enlarge(const Grey& in, double factor, Grey& out, std::vector<int>& columns) {
    out.resize(static_cast<int>(in.width * factor), static_cast<int>(in.height * factor));
    if (in.width < 2 || in.height < 2) return out.resize(0, 0);
    constexpr int kOne = 256;  // fixed-point weights
    // Where each column samples, and its weight, once for all rows.
    auto source = [&](int i, int size) {
        const double s = std::clamp((i + 0.5) / factor - 0.5, 0.0, size - 1.001);
        const int at = static_cast<int>(s);
        return std::pair{at, static_cast<int>((s - at) * kOne)};
    };
    columns.resize(static_cast<std::size_t>(2 * out.width));
    for (int x = 0; x < out.width; ++x) std::tie(columns[static_cast<std::size_t>(2 * x)], columns[static_cast<std::size_t>(2 * x + 1)]) = source(x, in.width);
    for (int y = 0; y < out.height; ++y) {
        const auto [y0, fy] = source(y, in.height);
        const std::uint8_t *r0 = in.row(y0), *r1 = in.row(y0 + 1);
        std::uint8_t* dst = out.row(y);
        for (int x = 0; x < out.width; ++x) {
            const int x0 = columns[static_cast<std::size_t>(2 * x)], fx = columns[static_cast<std::size_t>(2 * x + 1)];
            const int top = r0[x0] * (kOne - fx) + r0[x0 + 1] * fx, bottom = r1[x0] * (kOne - fx) + r1[x0 + 1] * fx;
            dst[x] = static_cast<std::uint8_t>((top * (kOne - fy) + bottom * fy + kOne * kOne / 2) / (kOne * kOne));
        }
    }
}

// The picture's darkest and lightest 2 % stretched to black and white (and turned round for
// light-on-dark codes): local contrast that zxing's binarizers take for flat otherwise.
bool stretch(Grey& g, bool invert) {
    std::array<int, 256> histogram{};
    int samples = 0;
    for (int y = 0; y < g.height; y += 2)
        for (int x = 0; x < g.width; x += 2, ++samples) ++histogram[g.row(y)[x]];
    const int cut = samples / 50;
    int lo = 0, hi = 255;
    for (int seen = 0; lo < 255 && (seen += histogram[static_cast<std::size_t>(lo)]) <= cut;) ++lo;
    for (int seen = 0; hi > 0 && (seen += histogram[static_cast<std::size_t>(hi)]) <= cut;) --hi;
    if (hi - lo < 8) return false;  // nothing there but noise
    std::array<std::uint8_t, 256> map{};
    for (int v = 0; v < 256; ++v) {
        const int s = std::clamp((v - lo) * 255 / (hi - lo), 0, 255);
        map[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(invert ? 255 - s : s);
    }
    for (auto& v : g.pixels) v = map[v];
    return true;
}

}  // namespace

// Reused from frame to frame: a region cut out, and that enlarged.
struct QrRecognizer::Pictures {
    Grey cut, enlarged;
    std::vector<int> columns;
};

QrRecognizer::QrRecognizer() : QrRecognizer(Options{}) {}

QrRecognizer::QrRecognizer(Options options)
    : options_(std::move(options)),
      hints_(std::make_unique<Hints>()),
      pictures_(std::make_unique<Pictures>()),
      pass_(std::make_unique<Pass>()),
      costPerPixel_{kDesktopCostPerPixel} {
    for (auto* h : {&hints_->zx, &hints_->fast, &hints_->global, &hints_->fixed})
        h->setFormats(ZXing::BarcodeFormat::QRCode)
            .setTryRotate(options_.tryRotate)
            .setTryDownscale(false)  // our own half-size pass, measured to be cheaper
            .setTryHarder(false)
            .setBinarizer(ZXing::Binarizer::LocalAverage);
    hints_->zx.setTryHarder(options_.tryHarder);
    hints_->global.setBinarizer(ZXing::Binarizer::GlobalHistogram);
    hints_->fixed.setBinarizer(ZXing::Binarizer::FixedThreshold);
}

QrRecognizer::~QrRecognizer() = default;

std::chrono::nanoseconds QrRecognizer::now() const {
    if (options_.clock) return options_.clock();
    return std::chrono::steady_clock::now().time_since_epoch();
}

std::chrono::nanoseconds QrRecognizer::budgetFor(int width, int height) const {
    const double share = static_cast<double>(width) * height / (1920.0 * 1080.0);
    const auto scaled = std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(options_.frameBudget.count()) * share));
    return std::max(scaled, options_.minimumBudget);
}

std::vector<RecognizedCode> QrRecognizer::recognize(const Frame& frame) {
    if (frame.empty()) return {};
    Pass& p = *pass_;
    p = Pass{};
    p.limited = !frame.still && options_.frameBudget.count() > 0;
    p.start = now();
    p.budget = budgetFor(frame.width, frame.height);
    p.skip = p.limited ? resumeAt_ : 0;
    auto codes = read(frame);
    // A frame that stopped for the budget leaves the next one where it stopped; one that read a
    // code, tried everything or saw no pattern lets the next start afresh.
    if (p.limited) resumeAt_ = codes.empty() && p.stoppedAt >= 0 ? p.stoppedAt : 0;
    return codes;
}

QrRecognizer::Admission QrRecognizer::admit(double pixels, std::size_t kind) {
    Pass& p = *pass_;
    if (p.stoppedAt >= 0) return Admission::Later;
    if (p.index < p.skip) return Admission::Never;
    if (!p.limited) return Admission::Now;
    // A call that costs a desktop core more than a whole frame's budget is left to still
    // pictures: judged by its size alone, so that what live frames try is the same on any machine.
    if (std::chrono::nanoseconds(static_cast<std::int64_t>(kDesktopCostPerPixel[kind] * pixels)) > p.budget) return Admission::Never;
    // The first call of a frame runs however late the look ended: every frame moves on.
    if (p.calls == 0) return Admission::Now;
    // With a quarter to spare: a call costs more on some pictures than on most.
    const auto estimate = std::chrono::nanoseconds(static_cast<std::int64_t>(1.25 * costPerPixel_[kind] * pixels));
    if (now() - p.start + estimate > p.budget) {
        p.stoppedAt = p.index;
        return Admission::Later;
    }
    return Admission::Now;
}

bool QrRecognizer::worth(double pixels, const ZXing::DecodeHints& hints, int calls) {
    // Calls made on the frames before are passed over one by one, in decode().
    if (pass_->stoppedAt < 0 && pass_->index < pass_->skip) {
        if (pass_->index + calls > pass_->skip) return true;
        pass_->index += calls;
        return false;
    }
    switch (admit(pixels, kindOf(hints))) {
    case Admission::Now: return true;
    case Admission::Never: pass_->index += calls; return false;
    case Admission::Later: return false;
    }
    return false;
}

std::size_t QrRecognizer::kindOf(const ZXing::DecodeHints& hints) const {
    return &hints == &hints_->zx ? 0 : &hints == &hints_->fast ? 1 : &hints == &hints_->global ? 2 : 3;
}

std::vector<RecognizedCode> QrRecognizer::decode(const ZXing::ImageView& view, const ZXing::DecodeHints& hints, const Placement& at) {
    if (view.width() < 21 || view.height() < 21) return {};
    const double pixels = static_cast<double>(view.width()) * view.height();
    const std::size_t kind = kindOf(hints);
    const auto admission = admit(pixels, kind);
    if (admission != Admission::Later) ++pass_->index;
    if (admission != Admission::Now) return {};
    ++pass_->calls;
    const auto begin = now();
    auto codes = toCodes(ZXing::ReadBarcodes(view, hints), at);
    // The worst lately: a slower call raises the cost at once, faster ones lower it slowly.
    const double spent = static_cast<double>((now() - begin).count()) / pixels;
    double& cost = costPerPixel_[kind];
    cost = std::max(spent, 0.9 * cost + 0.1 * spent);
    return codes;
}

void QrRecognizer::makeWorkPicture(const Frame& frame) {
    if (options_.downscaleFrom > 0 && std::min(frame.width, frame.height) >= options_.downscaleFrom) {
        halve(frame, work_, rowSums_);
        workWidth_ = frame.width / 2, workHeight_ = frame.height / 2, scale_ = 2;
        return;
    }
    workWidth_ = frame.width, workHeight_ = frame.height, scale_ = 1;
    work_.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
    const int bpp = bytesPerPixel(frame.format);
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* p = frame.data + static_cast<std::ptrdiff_t>(y) * frame.rowStride;
        std::uint8_t* dst = work_.data() + static_cast<std::ptrdiff_t>(y) * frame.width;
        if (bpp == 1) std::copy_n(p, frame.width, dst);
        else
            for (int x = 0; x < frame.width; ++x, p += bpp) dst[x] = static_cast<std::uint8_t>(luminance(p, frame.format));
    }
}

std::vector<RecognizedCode> QrRecognizer::read(const Frame& frame) {
    makeWorkPicture(frame);
    const int w = workWidth_, h = workHeight_;
    const Placement whole{static_cast<double>(scale_)};
    const bool every = frame.still || !options_.finderCheck;
    std::vector<CodeRegion> regions;
    if (options_.finderCheck) {
        FinderScanOptions look;
        look.noise = noiseLevel({work_.data(), w, h, w});
        auto found = findFinderCandidates({work_.data(), w, h, w}, look);
        if (options_.smallModuleLook && scale_ == 2) addSmallPatterns(frame, 2 * look.noise, found);
        regions = codeRegions(std::move(found), w, h, 6);
    }
    pass_->look = now() - pass_->start;
    // The frames before tried their calls on the code seen where the strongest region lies; a
    // code elsewhere starts afresh.
    if (pass_->skip > 0 && (regions.empty() || !overlaps(regions.front(), lastRegion_))) pass_->skip = 0;
    if (!regions.empty() && pass_->limited) lastRegion_ = regions.front();
    if (!every && regions.empty()) return {};
    if (options_.regionPasses) {
        auto codes = readRegions(frame, regions);
        if (!codes.empty()) return codes;
    }
    // The whole picture, in the polarities seen (both for a still picture).
    const bool dark = every || std::any_of(regions.begin(), regions.end(), [](const auto& r) { return !r.lightOnDark; });
    const bool light = every || std::any_of(regions.begin(), regions.end(), [](const auto& r) { return r.lightOnDark; });
    const ZXing::ImageView picture(work_.data(), w, h, ZXing::ImageFormat::Lum);
    if (!every) {
        // A live frame: zxing's closer search around each pattern seen, never over the whole
        // picture (a busy scene costs it many times what a plain one does).
        Pictures& p = *pictures_;
        for (const auto& r : regions) {
            const int rw = r.right - r.left, rh = r.bottom - r.top;
            if (!worth(static_cast<double>(rw) * rh, hints_->zx, 1)) continue;
            const Placement at{whole.scale, whole.scale * r.left, whole.scale * r.top};
            std::vector<RecognizedCode> codes;
            if (!r.lightOnDark) {
                codes = decode(picture.cropped(r.left, r.top, rw, rh), hints_->zx, at);
            } else {
                shrink(work_.data() + static_cast<std::ptrdiff_t>(r.top) * w + r.left, w, rw, rh, 1, p.cut);
                for (auto& v : p.cut.pixels) v = static_cast<std::uint8_t>(255 - v);
                codes = decode(ZXing::ImageView(p.cut.pixels.data(), p.cut.width, p.cut.height, ZXing::ImageFormat::Lum), hints_->zx, at);
            }
            if (!codes.empty()) return codes;
        }
    }
    if (dark && every)
        if (auto codes = decode(picture, hints_->zx, whole); !codes.empty()) return codes;
    if (light && every) {
        inverted_.resize(work_.size());
        std::transform(work_.begin(), work_.end(), inverted_.begin(), [](std::uint8_t v) { return static_cast<std::uint8_t>(255 - v); });
        if (auto codes = decode(ZXing::ImageView(inverted_.data(), w, h, ZXing::ImageFormat::Lum), hints_->zx, whole); !codes.empty())
            return codes;
    }
    if (frame.still) {
        // A picture the user chose gets what a live frame leaves to the frames after it: the
        // picture mirrored, in both polarities, and a small one enlarged (modules of two pixels).
        const ZXing::ImageView mirrored(work_.data() + w - 1, w, h, ZXing::ImageFormat::Lum, w, -1);
        if (auto codes = decode(mirrored, hints_->zx, {whole.scale, 0, 0, w}); !codes.empty()) return codes;
        const ZXing::ImageView mirroredNegative(inverted_.data() + w - 1, w, h, ZXing::ImageFormat::Lum, w, -1);
        if (auto codes = decode(mirroredNegative, hints_->zx, {whole.scale, 0, 0, w}); !codes.empty()) return codes;
        if (scale_ == 1 && std::min(w, h) < 400) {
            Pictures& p = *pictures_;
            p.cut.resize(w, h);
            std::copy(work_.begin(), work_.end(), p.cut.pixels.begin());
            for (const bool negative : {false, true}) {
                if (negative) std::transform(p.cut.pixels.begin(), p.cut.pixels.end(), p.cut.pixels.begin(),
                                             [](std::uint8_t v) { return static_cast<std::uint8_t>(255 - v); });
                enlarge(p.cut, 2, p.enlarged, p.columns);
                const ZXing::ImageView big(p.enlarged.pixels.data(), p.enlarged.width, p.enlarged.height, ZXing::ImageFormat::Lum);
                if (auto codes = decode(big, hints_->zx, {0.5}); !codes.empty()) return codes;
            }
        }
    }
    // Last, at full size, where the look found a whole code (or small modules) that no cheaper
    // pass could read: a live frame's region, a still picture whole.
    if (!options_.fullSizeRetry || scale_ == 1) return {};
    if (every) return decode(viewOf(frame), hints_->zx, {});
    for (const auto& r : regions) {
        if (r.patterns < 3 && r.moduleSize >= 2.5) continue;
        const ZXing::ImageView region = viewOf(frame).cropped(2 * r.left, 2 * r.top, 2 * (r.right - r.left), 2 * (r.bottom - r.top));
        if (auto codes = decode(region, hints_->zx, {1.0, 2.0 * r.left, 2.0 * r.top}); !codes.empty()) return codes;
    }
    return {};
}

void QrRecognizer::addSmallPatterns(const Frame& frame, double noise, std::vector<FinderCandidate>& found) const {
    const int luma = lumaOffset(frame.format);
    if (luma < 0 || std::min(frame.width, frame.height) < 1080) return;
    // Every eighth row of the full-size frame, for patterns of modules under five pixels only
    // (the half-size look sees larger ones): a small pattern's centre is crossed by one or two,
    // and the rows around it are then read too.
    constexpr double kLargest = 2 * 2.5;
    FinderScanOptions coarse;
    coarse.rowStep = 8;
    coarse.noise = noise;
    coarse.rescanBelow = kLargest;
    coarse.maxModule = kLargest;
    for (auto c : findFinderCandidates({frame.data + luma, frame.width, frame.height, frame.rowStride, bytesPerPixel(frame.format)}, coarse)) {
        c.x /= 2, c.y /= 2, c.moduleSize /= 2;  // in the half-size picture's pixels
        const auto same = std::find_if(found.begin(), found.end(), [&](const FinderCandidate& f) {
            return f.lightOnDark == c.lightOnDark && std::hypot(f.x - c.x, f.y - c.y) < 2 * std::max(f.moduleSize, c.moduleSize);
        });
        if (same == found.end()) {
            found.push_back(c);
        } else {
            same->hits = std::max(same->hits, c.hits);
            same->diagonal = same->diagonal || c.diagonal;
        }
    }
}

std::vector<RecognizedCode> QrRecognizer::readRegions(const Frame& frame, const std::vector<CodeRegion>& regions) {
    std::vector<RecognizedCode> all;
    const int s = scale_;
    // A region holding a code read already (patterns of its modules, of its negative) is done.
    auto done = [&](const CodeRegion& r) {
        return std::any_of(all.begin(), all.end(), [&](const RecognizedCode& c) {
            const auto centre = c.center();
            return centre.x >= s * r.left && centre.x < s * r.right && centre.y >= s * r.top && centre.y < s * r.bottom;
        });
    };
    for (const auto& r : regions)
        if (!done(r))
            for (auto& c : readRegion(frame, r)) all.push_back(std::move(c));
    sortInReadingOrder(all);
    return all;
}

std::vector<RecognizedCode> QrRecognizer::readRegion(const Frame& frame, const CodeRegion& r) {
    if (pass_->stoppedAt >= 0) return {};  // out of time: the next frame goes on
    Pictures& p = *pictures_;
    const int w = workWidth_, s = scale_;
    const double left = s * r.left, top = s * r.top;
    auto cutFullSize = [&] { cutOut(frame, s * r.left, s * r.top, s * (r.right - r.left), s * (r.bottom - r.top), p.cut); };
    // Small modules are cut from the full-size frame (and enlarged); larger ones come from the
    // work picture, shrunk further to about four pixels a module.
    const bool small = r.moduleSize < 3;
    const int k = small ? 1 : std::max(1, static_cast<int>(r.moduleSize / 4));
    double scale = s * k;  // frame pixels per pixel of the picture read
    if (small) {
        cutFullSize();
        scale = 1;
    } else {
        shrink(work_.data() + static_cast<std::ptrdiff_t>(r.top) * w + r.left, w, r.right - r.left, r.bottom - r.top, k, p.cut);
    }
    if (!stretch(p.cut, r.lightOnDark)) return {};
    auto read = [&](const Grey& g, double gScale, const ZXing::DecodeHints& hints) {
        const ZXing::ImageView view(g.pixels.data(), g.width, g.height, ZXing::ImageFormat::Lum);
        auto codes = decode(view, hints, {gScale, left, top});
        // A code seen from behind (through a window, in a mirror) is read mirrored, when the
        // region shows the three patterns of a whole code.
        if (codes.empty() && r.patterns >= 3) {
            const ZXing::ImageView mirrored(g.pixels.data() + g.width - 1, g.width, g.height, ZXing::ImageFormat::Lum, g.width, -1);
            codes = decode(mirrored, hints, {gScale, left, top, g.width});
        }
        return codes;
    };
    const std::array<const ZXing::DecodeHints*, 2> binarizers{&hints_->fast, small ? &hints_->fixed : &hints_->global};
    if (!small) {
        for (const auto* hints : binarizers)
            if (auto codes = read(p.cut, scale, *hints); !codes.empty()) return codes;
        if (k > 1) {
            // Shrunk, the modules of a large code can lose a ring of a pattern: the work
            // picture's own pixels.
            shrink(work_.data() + static_cast<std::ptrdiff_t>(r.top) * w + r.left, w, r.right - r.left, r.bottom - r.top, 1, p.cut);
            if (!stretch(p.cut, r.lightOnDark)) return {};
            for (const auto* hints : binarizers)
                if (auto codes = read(p.cut, s, *hints); !codes.empty()) return codes;
        }
        const int calls = 2 * (r.patterns >= 3 ? 2 : 1);  // a picture's: two binarizers, mirrored too
        const double fullSize = static_cast<double>(s * (r.right - r.left)) * (s * (r.bottom - r.top));
        if (r.moduleSize >= 8 || !worth(2.25 * fullSize, hints_->fast, calls)) return {};
        // Modules of a few pixels that the work picture blurred: the frame's own pixels,
        // enlarged (zxing samples faint, blurred modules better with more pixels to them).
        cutFullSize();
        if (!stretch(p.cut, r.lightOnDark)) return {};
        enlarge(p.cut, 1.5, p.enlarged, p.columns);
        for (const auto* hints : binarizers)
            if (auto codes = read(p.enlarged, 1 / 1.5, *hints); !codes.empty()) return codes;
        return {};
    }
    // Modules of four pixels and more at full size (a dense code in a half-size picture) read
    // as they are; smaller ones enlarged.
    const bool fourPixels = s * r.moduleSize >= 4;
    for (const double factor : fourPixels ? std::array{1.0, 1.5} : std::array{1.5, 3.0}) {
        if (factor > 2 && p.cut.pixels.size() > 400 * 400) break;  // a small code's region is smaller
        const Grey* g = &p.cut;
        if (!worth(factor * factor * static_cast<double>(p.cut.pixels.size()), hints_->fast, 2 * (r.patterns >= 3 ? 2 : 1))) continue;
        if (factor != 1.0) {
            enlarge(p.cut, factor, p.enlarged, p.columns);
            g = &p.enlarged;
        }
        for (const auto* hints : binarizers)
            if (auto codes = read(*g, scale / factor, *hints); !codes.empty()) return codes;
    }
    return {};
}

}  // namespace platform::capture
