/*
 * Alters grey pictures in place (blur, JPEG loss, glare, covering, exposure, noise) and paints
 * whole synthetic backgrounds. The alterations work on GrayImage pixels stored row by row and keep
 * no state between calls, so the caller decides the order in which they are stacked. The
 * backgrounds are drawn in a buffer of doubles, where values may leave 0-255, and become bytes
 * once at the end. Randomness comes from the caller's generator, so the number and order of draws
 * here shape what is drawn from it later.
 */
#include "bench/corpus/Degradations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace benchcorpus {

namespace {

// Rounds to the nearest integer, then limits: 254.5 gives 255, -3.2 gives 0. Limiting has to come
// before the cast, since 260 would otherwise wrap to 4. The limits are long because std::lround
// returns long and std::clamp wants one type.
std::uint8_t clampByte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// There is no bounds check, so callers clip x and y to the picture first. Both factors are widened
// before multiplying, which keeps the index out of int arithmetic.
double& at(std::vector<double>& img, int width, int x, int y) {
    return img[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
}

std::vector<std::uint8_t> toBytes(const std::vector<double>& img) {
    std::vector<std::uint8_t> out(img.size());
    std::transform(img.begin(), img.end(), out.begin(), clampByte);
    return out;
}

// A filled rectangle turned by `degrees` about its centre.
void fillTurnedRect(std::vector<double>& img, int width, int height, double cx, double cy, double w, double h,
                    double degrees, double level) {
    // Each pixel centre is turned back by the angle into the rectangle's own axes, where being
    // inside is a plain comparison with half the width and half the height.
    const double r = degrees * std::numbers::pi / 180, c = std::cos(r), s = std::sin(r);
    // Half the diagonal bounds the rectangle at any angle: 30 by 40 reaches 25 pixels from the
    // centre. The loops visit that box cut to the picture, so a shape hanging over an edge is
    // clipped.
    const double reach = std::hypot(w, h) / 2;
    for (int y = std::max(0, static_cast<int>(cy - reach)); y < std::min(height, static_cast<int>(cy + reach) + 1); ++y)
        for (int x = std::max(0, static_cast<int>(cx - reach)); x < std::min(width, static_cast<int>(cx + reach) + 1); ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double u = dx * c + dy * s, v = -dx * s + dy * c;
            if (std::abs(u) <= w / 2 && std::abs(v) <= h / 2) at(img, width, x, y) = level;
        }
}

// A finder pattern: 7 modules, dark ring, light ring, dark 3x3 centre, on a light square of 9.
void finderPattern(std::vector<double>& img, int width, int height, double cx, double cy, double module, double degrees,
                   double ink, double paper) {
    // Painted from the largest square to the smallest, each covering the middle of the one before;
    // another order would bury the inner ones. The sides shrink by two modules, which leaves rings
    // one module wide.
    fillTurnedRect(img, width, height, cx, cy, 9 * module, 9 * module, degrees, paper);
    fillTurnedRect(img, width, height, cx, cy, 7 * module, 7 * module, degrees, ink);
    fillTurnedRect(img, width, height, cx, cy, 5 * module, 5 * module, degrees, paper);
    fillTurnedRect(img, width, height, cx, cy, 3 * module, 3 * module, degrees, ink);
}

}  // namespace

void motionBlur(GrayImage& image, double length, double degrees) {
    // About one sample per pixel of length, both ends included: length 4 takes 5 samples at -2,
    // -1, 0, 1 and 2. The minimum of 2 keeps taps - 1, a divisor below, from being zero.
    const int taps = std::max(2, static_cast<int>(std::lround(length)) + 1);
    const double r = degrees * std::numbers::pi / 180, dx = std::cos(r), dy = std::sin(r);
    // Samples come from a copy, because the picture is overwritten as the loop goes and later
    // pixels would otherwise average values already blurred.
    const std::vector<std::uint8_t> src = image.pixels;
    const int w = image.width, h = image.height;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int t = 0; t < taps; ++t) {
                const double along = (t / static_cast<double>(taps - 1) - 0.5) * length;
                // Samples beyond the border take the nearest edge pixel, so the divisor stays the
                // same and edges do not darken.
                const int sx = std::clamp(static_cast<int>(std::lround(x + along * dx)), 0, w - 1);
                const int sy = std::clamp(static_cast<int>(std::lround(y + along * dy)), 0, h - 1);
                sum += src[static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(sx)];
            }
            image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = clampByte(sum / taps);
        }
}

void jpegArtefacts(GrayImage& image, int quality) {
    // The luminance table of the JPEG standard (Annex K), scaled as libjpeg scales it.
    static constexpr std::array<int, 64> kLuminance = {
        16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40,  57,  69,  56,
        14, 17, 22, 29, 51,  87,  80,  62,  18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
        49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    // The lower limit also keeps the division by quality on the next line defined.
    quality = std::clamp(quality, 1, 100);
    // A percentage applied to the table: quality 25 gives 200 (steps doubled), 50 gives 100 (table
    // as it stands), 100 gives 0.
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::array<double, 64> q{};
    // Integer arithmetic with rounding: at quality 25 the first entry becomes (16 * 200 + 50) /
    // 100 = 32. The lower limit of 1 matters at quality 100, where steps of 0 would later be
    // divided by.
    for (int i = 0; i < 64; ++i) q[static_cast<std::size_t>(i)] = std::clamp((kLuminance[static_cast<std::size_t>(i)] * scale + 50) / 100, 1, 255);
    // With these factors the eight rows are orthonormal, so the way back uses the same table with
    // its indices swapped and needs no further scaling.
    std::array<double, 64> basis{};  // basis[u * 8 + x] = C(u) cos((2x + 1) u pi / 16)
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x)
            basis[static_cast<std::size_t>(u * 8 + x)] = (u == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * u * std::numbers::pi / 16);
    const int w = image.width, h = image.height;
    std::array<double, 64> block{}, tmp{}, coef{};
    // Whole blocks only: at width 66 eight blocks cover 64 columns, and the last two keep their
    // values. Blocks do not overlap, so writing results back in place cannot disturb a block still
    // to come.
    for (int by = 0; by + 8 <= h; by += 8)
        for (int bx = 0; bx + 8 <= w; bx += 8) {
            // Subtracting 128 centres the values on zero (-128 to 127) before the transform; it is
            // added back when the pixels are written.
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    block[static_cast<std::size_t>(y * 8 + x)] = image.at(bx + x, by + y) - 128.0;
            // Rows then columns, forward; quantised; then back.
            for (int y = 0; y < 8; ++y)
                for (int u = 0; u < 8; ++u) {
                    // After this pass tmp holds horizontal frequency u for each pixel row y; the
                    // next pass turns the rows into vertical frequencies v.
                    double s = 0;
                    for (int x = 0; x < 8; ++x) s += basis[static_cast<std::size_t>(u * 8 + x)] * block[static_cast<std::size_t>(y * 8 + x)];
                    tmp[static_cast<std::size_t>(y * 8 + u)] = s;
                }
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) {
                    double s = 0;
                    for (int y = 0; y < 8; ++y) s += basis[static_cast<std::size_t>(v * 8 + y)] * tmp[static_cast<std::size_t>(y * 8 + u)];
                    // The loss happens here: with a step of 32 a coefficient of 70 becomes 2 * 32
                    // = 64, and one of 15 becomes 0. Without it the two transforms would cancel
                    // out.
                    const double step = q[static_cast<std::size_t>(v * 8 + u)];
                    coef[static_cast<std::size_t>(v * 8 + u)] = std::round(s / step) * step;
                }
            for (int y = 0; y < 8; ++y)
                for (int u = 0; u < 8; ++u) {
                    // tmp can be reused, as the forward values it held are already in coef.
                    // Columns are undone here, rows in the last pass.
                    double s = 0;
                    for (int v = 0; v < 8; ++v) s += basis[static_cast<std::size_t>(v * 8 + y)] * coef[static_cast<std::size_t>(v * 8 + u)];
                    tmp[static_cast<std::size_t>(y * 8 + u)] = s;
                }
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    double s = 0;
                    for (int u = 0; u < 8; ++u) s += basis[static_cast<std::size_t>(u * 8 + x)] * tmp[static_cast<std::size_t>(y * 8 + u)];
                    // Quantising can push values past black or white, so the sum is clamped as
                    // well as rounded.
                    image.pixels[static_cast<std::size_t>(by + y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(bx + x)] = clampByte(s + 128);
                }
        }
}

// A Gaussian highlight: the wash is the full strength at the centre, about 0.37 of it at one
// radius and 0.02 at two, where the loops stop. The radius must not be zero, as distances are
// divided by it.
void glare(GrayImage& image, double x0, double y0, double radius, double strength) {
    for (int y = std::max(0, static_cast<int>(y0 - 2 * radius)); y < std::min(image.height, static_cast<int>(y0 + 2 * radius) + 1); ++y)
        for (int x = std::max(0, static_cast<int>(x0 - 2 * radius)); x < std::min(image.width, static_cast<int>(x0 + 2 * radius) + 1); ++x) {
            const double d2 = (std::pow(x - x0, 2) + std::pow(y - y0, 2)) / (radius * radius);
            const double wash = strength * std::exp(-d2);
            auto& v = image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)];
            // Moves the pixel a fraction of its way to white: 100 with a wash of 0.6 becomes 100 +
            // 155 * 0.6 = 193. Dark pixels rise more than light ones, so contrast shrinks.
            v = clampByte(v + (255 - v) * wash);
        }
}

void occlude(GrayImage& image, double x0, double y0, double rx, double ry, double degrees, double level) {
    const double r = degrees * std::numbers::pi / 180, c = std::cos(r), s = std::sin(r);
    // The longer radius bounds the ellipse at any angle.
    const double reach = std::max(rx, ry);
    for (int y = std::max(0, static_cast<int>(y0 - reach)); y < std::min(image.height, static_cast<int>(y0 + reach) + 1); ++y)
        for (int x = std::max(0, static_cast<int>(x0 - reach)); x < std::min(image.width, static_cast<int>(x0 + reach) + 1); ++x) {
            // Offsets are turned into the ellipse's axes and divided by its radii, so the rim lies
            // at u * u + v * v = 1. Both radii must be non-zero. The shading below takes 15 % off
            // at the rim: level 200 falls to 170.
            const double dx = x - x0, dy = y - y0, u = (dx * c + dy * s) / rx, v = (-dx * s + dy * c) / ry;
            if (u * u + v * v <= 1)
                image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)] =
                    clampByte(level * (1 - 0.15 * (u * u + v * v)));  // a little shading, as skin has
        }
}

// Results past either end are clamped to 0 or 255, so differences between such pixels are gone for
// any later step.
void expose(GrayImage& image, double gain, double offset) {
    for (auto& v : image.pixels) v = clampByte(offset + gain * v);
}

void addNoise(GrayImage& image, double sigma, std::mt19937& rng) {
    // std::normal_distribution requires a positive deviation. Returning here also leaves the
    // generator where it was.
    if (sigma <= 0) return;
    std::normal_distribution<double> noise(0, sigma);
    for (auto& v : image.pixels) v = clampByte(v + noise(rng));
}

std::vector<std::uint8_t> busyTexture(int width, int height, std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> img(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 128);
    const double shorter = std::min(width, height);
    // Later patches paint over earlier ones, and the starting grey of 128 remains where none
    // falls.
    for (int p = 0; p < 36; ++p) {
        const double cx = unit(rng) * width, cy = unit(rng) * height;
        // These are half extents, 8 to 33 % of the shorter side, and the patches are upright
        // boxes; only the pattern inside is turned.
        const double rx = (0.08 + 0.25 * unit(rng)) * shorter, ry = (0.08 + 0.25 * unit(rng)) * shorter;
        const int kind = static_cast<int>(unit(rng) * 4);
        const double period = 2 + 10 * unit(rng), angle = unit(rng) * std::numbers::pi;
        const double mean = 50 + 150 * unit(rng), amplitude = 30 + 70 * unit(rng);
        const double ca = std::cos(angle), sa = std::sin(angle);
        std::uniform_int_distribution<int> bit(0, 1);
        for (int y = std::max(0, static_cast<int>(cy - ry)); y < std::min(height, static_cast<int>(cy + ry)); ++y)
            for (int x = std::max(0, static_cast<int>(cx - rx)); x < std::min(width, static_cast<int>(cx + rx)); ++x) {
                // Coordinates along and across the turned pattern, measured from the picture's
                // corner rather than the patch's. They can be negative.
                const double u = x * ca + y * sa, v = -x * sa + y * ca;
                double t = 0;
                switch (kind) {
                case 0: t = std::sin(2 * std::numbers::pi * u / period); break;                                  // grating
                // std::floor keeps the cells equal across zero: with period 4, u = -1 lies in cell
                // -1 and u = 1 in cell 0, while a bare cast would put both in cell 0.
                case 1: t = (static_cast<int>(std::floor(u / period) + std::floor(v / period)) & 1) ? 1 : -1; break;  // checks
                case 2: {  // woven dots: a grid of blobs
                    // Position within a grid cell, from -0.5 to 0.5 about its middle. The limit
                    // 0.09 is 0.3 squared, so a dot's radius is 0.3 of the period.
                    const double fu = std::fmod(std::abs(u), period) / period - 0.5, fv = std::fmod(std::abs(v), period) / period - 0.5;
                    t = fu * fu + fv * fv < 0.09 ? 1 : -1;
                    break;
                }
                // One draw per pixel, so the number of values taken from the generator depends on
                // the size of the speckled patches.
                default: t = bit(rng) ? 1 : -1;  // speckle
                }
                // With mean 50-200 and amplitude 30-100 this can leave 0-255; toBytes cuts it off,
                // which flattens the peaks.
                at(img, width, x, y) = mean + amplitude * t;
            }
    }
    return toBytes(img);
}

std::vector<std::uint8_t> decoys(int width, int height, std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> img(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) at(img, width, x, y) = 120 + 50.0 * x / width + 30.0 * y / height;
    const double shorter = std::min(width, height);
    // Blocks of random modules (a code with its finder patterns covered, a printed texture).
    for (int b = 0; b < 4; ++b) {
        // At most 44 modules of 0.018 make 0.79 of the shorter side, so the ranges for x0 and y0
        // below stay positive and the block fits. A module ends at the same truncated coordinate
        // where its neighbour starts, so fractional sizes leave no gaps.
        const double module = shorter * (0.006 + 0.012 * unit(rng));
        const int n = 15 + static_cast<int>(unit(rng) * 30);
        const double x0 = unit(rng) * (width - n * module), y0 = unit(rng) * (height - n * module);
        for (int my = 0; my < n; ++my)
            for (int mx = 0; mx < n; ++mx)
                if (unit(rng) < 0.5)
                    for (int y = static_cast<int>(y0 + my * module); y < std::min(height, static_cast<int>(y0 + (my + 1) * module)); ++y)
                        for (int x = static_cast<int>(x0 + mx * module); x < std::min(width, static_cast<int>(x0 + (mx + 1) * module)); ++x)
                            at(img, width, x, y) = 30;
    }
    // A checkerboard.
    {
        // The board's side is a quarter of the shorter side; starting within the first 70 % of
        // each axis keeps it in the picture.
        const double period = shorter * (0.01 + 0.02 * unit(rng)), x0 = unit(rng) * width * 0.7, y0 = unit(rng) * height * 0.7;
        for (int y = static_cast<int>(y0); y < std::min(height, static_cast<int>(y0 + shorter * 0.25)); ++y)
            for (int x = static_cast<int>(x0); x < std::min(width, static_cast<int>(x0 + shorter * 0.25)); ++x)
                if ((static_cast<int>((x - x0) / period) + static_cast<int>((y - y0) / period)) & 1) at(img, width, x, y) = 25;
    }
    // Lone finder patterns, and three at the corners of a code that is not there.
    for (int f = 0; f < 5; ++f) {
        // The centre stays five modules from the borders, while half the light square is 4.5. A
        // turned corner may still reach over, and is then clipped.
        const double module = shorter * (0.005 + 0.02 * unit(rng));
        finderPattern(img, width, height, 5 * module + unit(rng) * (width - 10 * module), 5 * module + unit(rng) * (height - 10 * module),
                      module, unit(rng) * 90, 30, 220);
    }
    {
        // The side is the distance between pattern centres, 20 to 40 modules. If it exceeds half
        // the width, the factor width - 2 * side turns negative and cx runs from side back to
        // width - side, still inside.
        const double module = shorter * (0.008 + 0.01 * unit(rng)), side = module * (20 + 20 * unit(rng));
        const double turn = unit(rng) * 90, r = turn * std::numbers::pi / 180;
        const double cx = side + unit(rng) * (width - 2 * side), cy = side + unit(rng) * (height - 2 * side);
        // The fourth corner, (0.5, 0.5), is left bare as in a real code. Offsets and patterns are
        // turned by the same angle, so the squares line up with the layout.
        for (auto [u, v] : {std::pair{-0.5, -0.5}, std::pair{0.5, -0.5}, std::pair{-0.5, 0.5}})
            finderPattern(img, width, height, cx + side * (u * std::cos(r) - v * std::sin(r)), cy + side * (u * std::sin(r) + v * std::cos(r)),
                          module, turn, 30, 220);
    }
    // Lines of text.
    for (int l = 0; l < 8; ++l) {
        // y0 is the middle of the line, since the bars are placed by their centre. Each step
        // forward exceeds the bar's width, which leaves gaps and ensures that the loop ends.
        const double size = shorter * (0.01 + 0.02 * unit(rng)), x0 = unit(rng) * width * 0.6, y0 = unit(rng) * height;
        for (double x = x0; x < std::min<double>(width, x0 + width * 0.3);) {
            const double glyph = size * (0.3 + 0.7 * unit(rng));
            fillTurnedRect(img, width, height, x + glyph / 2, y0, glyph * 0.7, size * (0.6 + 0.4 * unit(rng)), 0, 35);
            x += glyph + size * 0.3;
        }
    }
    return toBytes(img);
}

std::vector<std::uint8_t> colourBars(int width, int height, std::mt19937& rng) {
    // Luminance of 75 % bars: white, yellow, cyan, green, magenta, red, blue.
    static constexpr std::array<double, 7> kBars = {180, 162, 131, 112, 84, 65, 35};
    // Used for the narrow row under the main bars, indexed by the same seven columns.
    static constexpr std::array<double, 7> kCastellations = {35, 16, 84, 16, 131, 16, 180};
    std::uniform_real_distribution<double> unit(0, 1);
    const double gain = 0.85 + 0.3 * unit(rng);
    std::vector<double> img(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // x / width stays below 1, so the quotient is at most 6; the limit guards the array
            // index against rounding.
            const std::size_t bar = std::min<std::size_t>(6, static_cast<std::size_t>(7.0 * x / width));
            double v;
            if (y < height * 0.67) v = kBars[bar];
            else if (y < height * 0.75) v = kCastellations[bar];
            else if (x < width * 5 / 7) v = (x * 28 / width) % 4 < 2 ? 16 + 219.0 * x / (width * 5 / 7.0) : 16;  // ramp and black
            else v = ((x / 6) % 3 == 0) ? 7 : ((x / 6) % 3 == 1 ? 16 : 25);  // the black-level set
            // Rows above choose the band: bars to 67 % of the height, castellations to 75 %, then
            // ramp and black levels. At width 700 the ramp shows in 50 pixel stripes with black
            // between; x = 200 gives 16 + 219 * 200 / 500 = 103.6 before the gain.
            at(img, width, x, y) = v * gain;
        }
    return toBytes(img);
}

}  // namespace benchcorpus
