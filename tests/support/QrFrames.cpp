/*
 * Renders synthetic camera pictures of QR codes and writes them as PGM, PPM or PNG files.
 * renderQrScene fills a buffer of double grey levels with a background, paints the codes over it
 * in list order, then lets finish shade, blur, add noise and round to bytes. Until that last step
 * levels may pass 255 or hold fractions without loss. One generator, seeded from the scene, feeds
 * the clutter first and the noise after it, so the number and order of draws decide the picture.
 * The helpers below it build ready-made or random scenes for it.
 */
#include "tests/support/QrFrames.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <numbers>

namespace testsupport {

namespace {

// The writer is asked for no margin, so paintCode adds this border itself, on all four sides: 21
// modules become 29.
constexpr int kQuietZoneModules = 4;

struct Vec {
    double x, y;
};

// A plane projective map, 3x3 row-major.
using Homography = std::array<double, 9>;

// The map of the unit square onto the quadrilateral q (top-left, top-right, bottom-right, bottom-left).
Homography squareToQuad(const std::array<Vec, 4>& q) {
    // sx and sy measure how far q is from a parallelogram. For one, both are 0, so g and h are 0
    // and the map is affine. den is 0 when the last three corners lie on one line, so q must be a
    // real quadrilateral.
    const double dx1 = q[1].x - q[2].x, dx2 = q[3].x - q[2].x, sx = q[0].x - q[1].x + q[2].x - q[3].x;
    const double dy1 = q[1].y - q[2].y, dy2 = q[3].y - q[2].y, sy = q[0].y - q[1].y + q[2].y - q[3].y;
    const double den = dx1 * dy2 - dx2 * dy1;
    const double g = (sx * dy2 - dx2 * sy) / den, h = (dx1 * sy - sx * dy1) / den;
    return {q[1].x - q[0].x + g * q[1].x, q[3].x - q[0].x + h * q[3].x, q[0].x,
            q[1].y - q[0].y + g * q[1].y, q[3].y - q[0].y + h * q[3].y, q[0].y,
            g, h, 1};
}

Homography inverse(const Homography& m) {
    // The adjugate divided by the determinant, which must not be 0; a quadrilateral with area
    // gives such a map.
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double A = e * i - f * h, B = c * h - b * i, C = b * f - c * e;
    const double D = f * g - d * i, E = a * i - c * g, F = c * d - a * f;
    const double G = d * h - e * g, H = b * g - a * h, I = a * e - b * d;
    const double det = a * A + b * D + c * G;
    return {A / det, B / det, C / det, D / det, E / det, F / det, G / det, H / det, I / det};
}

Vec apply(const Homography& m, double x, double y) {
    // The division by w makes the perspective: equal steps on the paper become unequal steps in
    // the picture.
    const double w = m[6] * x + m[7] * y + m[8];
    return {(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
}

Vec rotate(Vec p, double degrees) {
    // With y pointing down, a positive angle turns clockwise on screen: (1, 0) turned by 90
    // degrees becomes (0, 1), from right to down.
    const double r = degrees * std::numbers::pi / 180, c = std::cos(r), s = std::sin(r);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

ZXing::BitMatrix qrMatrix(const std::string& text, char errorCorrection) {
    // The writer's levels run 0 to 8: two a letter, L first.
    const int level = errorCorrection == 'H' ? 7 : errorCorrection == 'Q' ? 5 : errorCorrection == 'M' ? 3 : 1;
    // Size 0 by 0 with no margin yields one matrix cell per module, so the matrix width is the
    // module count that paintCode and qrModules rely on.
    return ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(0).setEccLevel(level).encode(text, 0, 0);
}

void paintCode(std::vector<double>& img, int width, int height, const QrPlacement& code) {
    const auto matrix = qrMatrix(code.text, code.errorCorrection);
    const int modules = matrix.width();
    const int total = modules + 2 * kQuietZoneModules;
    // code.size covers the symbol alone. With 21 modules and size 210 a module is 10 pixels, so
    // the paper is 290 wide.
    const double side = code.size * total / modules;  // with the quiet zone

    // Corners of the paper around the centre, tilted, turned, then placed.
    std::array<Vec, 4> quad{Vec{-side / 2, -side / 2}, Vec{side / 2, -side / 2}, Vec{side / 2, side / 2}, Vec{-side / 2, side / 2}};
    // Each corner is turned back so that the far edge lies on top, squeezed there, and turned
    // forward again. With side 290, tilt 0.3 and direction 0, the top corners move from x = ±145
    // to ±101.5, the bottom ones keep ±145, and y shrinks from ±145 to ±123.25.
    for (auto& p : quad) {
        Vec t = rotate(p, -code.tiltDirectionDegrees);
        const double along = (t.y + side / 2) / side;  // 0 at the far (top) edge, 1 at the near one
        t.x *= 1 - code.tilt * (1 - along);
        t.y *= 1 - code.tilt / 2;  // a tilted plane also looks shorter
        // The code's own rotation comes after the tilt, so it turns the finished shape and the far
        // edge turns with it.
        p = rotate(rotate(t, code.tiltDirectionDegrees), code.rotationDegrees);
        p = {p.x + code.centerX, p.y + code.centerY};
    }
    // Mapping from picture to paper lets every pixel look up its own module, which leaves no holes
    // where the code is enlarged.
    const Homography toPaper = inverse(squareToQuad(quad));

    double minX = width, minY = height, maxX = 0, maxY = 0;
    for (const auto& p : quad) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // The bounding box is cut to the picture, so a code partly outside it is painted as far as it
    // shows and img is never indexed out of range.
    const int x0 = std::max(0, static_cast<int>(std::floor(minX))), x1 = std::min(width - 1, static_cast<int>(std::ceil(maxX)));
    const int y0 = std::max(0, static_cast<int>(std::floor(minY))), y1 = std::min(height - 1, static_cast<int>(std::ceil(maxY)));
    static constexpr double kSub[2] = {0.25, 0.75};  // 2x2 samples per pixel smooth the edges
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            double sum = 0;
            int inside = 0;
            for (double sy : kSub) {
                for (double sx : kSub) {
                    const Vec uv = apply(toPaper, x + sx, y + sy);
                    // Samples beside the paper are left out, since the bounding box of a turned
                    // code also covers background.
                    if (uv.x < 0 || uv.x >= 1 || uv.y < 0 || uv.y >= 1) continue;
                    ++inside;
                    // Subtracting the quiet zone makes its modules negative or at least `modules`;
                    // the range check below must come before matrix.get, which has no cell for
                    // them.
                    const int mx = static_cast<int>(uv.x * total) - kQuietZoneModules;
                    const int my = static_cast<int>(uv.y * total) - kQuietZoneModules;
                    const int col = code.mirrored ? modules - 1 - mx : mx;
                    const bool dark = mx >= 0 && my >= 0 && mx < modules && my < modules && matrix.get(col, my);
                    // The quiet zone counts as not dark, so it takes the paper level, or the ink
                    // level when lightOnDark swaps the two.
                    sum += dark != code.lightOnDark ? code.ink : code.paper;
                }
            }
            if (inside == 0) continue;
            double& px = img[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
            // Samples that missed the paper keep the old level. With one of four on ink 35 over a
            // background of 150, the pixel becomes (35 + 3 * 150) / 4 = 121.25.
            px = (sum + px * (4 - inside)) / 4;
        }
    }
}

void paintBackground(std::vector<double>& img, int width, int height, bool clutter, std::mt19937& rng) {
    // A smooth ramp from 110 at the top left to just under 200 at the bottom right.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                110 + 60.0 * x / width + 30.0 * y / height;
    // Returning here draws nothing from rng, so the noise of a plain scene starts at the beginning
    // of the seed's sequence.
    if (!clutter) return;
    std::uniform_real_distribution<double> unit(0, 1);
    const int shapes = 40;
    for (int s = 0; s < shapes; ++s) {
        // Every shape takes the same number of draws, whether or not it uses them all. Adding,
        // removing or reordering a draw changes the pictures of all cluttered seeds.
        const double cx = unit(rng) * width, cy = unit(rng) * height;
        const double rx = (0.02 + 0.12 * unit(rng)) * width, ry = (0.02 + 0.12 * unit(rng)) * height;
        const double level = 20 + 220 * unit(rng);
        const bool ellipse = unit(rng) < 0.5;
        const bool stripes = unit(rng) < 0.3;  // text-like lines
        const double period = 4 + 10 * unit(rng);
        for (int y = std::max(0, static_cast<int>(cy - ry)); y < std::min(height, static_cast<int>(cy + ry)); ++y) {
            for (int x = std::max(0, static_cast<int>(cx - rx)); x < std::min(width, static_cast<int>(cx + rx)); ++x) {
                const double nx = (x - cx) / rx, ny = (y - cy) / ry;
                if (ellipse && nx * nx + ny * ny > 1) continue;
                // Counted from the top of the shape, the second half of each period is skipped and
                // shows what lies beneath: a period of 8 paints about 4 rows and leaves 4.
                if (stripes && std::fmod(y - cy + ry, period) > period / 2) continue;
                img[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = level;
            }
        }
    }
}

// One box-blur pass along rows (step 1) or columns (step width).
void boxPass(std::vector<double>& img, int width, int height, int radius, bool rows) {
    const int lines = rows ? height : width, length = rows ? width : height;
    const std::size_t step = rows ? 1 : static_cast<std::size_t>(width);
    std::vector<double> line(static_cast<std::size_t>(length));
    for (int l = 0; l < lines; ++l) {
        const std::size_t base = rows ? static_cast<std::size_t>(l) * static_cast<std::size_t>(width) : static_cast<std::size_t>(l);
        // The copy keeps the original values, because the sums still need them after img has been
        // overwritten.
        for (int i = 0; i < length; ++i) line[static_cast<std::size_t>(i)] = img[base + static_cast<std::size_t>(i) * step];
        double sum = 0;
        // Beyond the ends the edge pixel repeats, so borders do not darken.
        auto at = [&](int i) { return line[static_cast<std::size_t>(std::clamp(i, 0, length - 1))]; };
        for (int i = -radius; i <= radius; ++i) sum += at(i);
        for (int i = 0; i < length; ++i) {
            img[base + static_cast<std::size_t>(i) * step] = sum / (2 * radius + 1);
            // The window slides by one addition and one subtraction, whatever the radius. For 10,
            // 20, 30 and radius 1 the sum starts at 10 + 10 + 20 = 40, then becomes 40 + 30 - 10 =
            // 60, giving 20 in the middle.
            sum += at(i + radius + 1) - at(i - radius);
        }
    }
}

// Light falling off across the picture: a linear fall towards the shadow side and a soft spot
// of light on the lit side, multiplying what the scene reflects.
void shade(std::vector<double>& img, const QrScene& scene) {
    if (scene.shading <= 0) return;
    const double r = scene.lightDirectionDegrees * std::numbers::pi / 180, dx = std::cos(r), dy = std::sin(r);
    const double w = scene.width, h = scene.height, diag = std::hypot(w, h);
    // The lit spot sits a third of the picture's size from the centre, against the direction of
    // the shadow.
    const double spotX = w / 2 - dx * w / 3, spotY = h / 2 - dy * h / 3;
    for (int y = 0; y < scene.height; ++y) {
        for (int x = 0; x < scene.width; ++x) {
            const double along = 0.5 + ((x - w / 2) * dx + (y - h / 2) * dy) / diag;  // 0 lit side, 1 shadow
            const double spot = std::exp(-(std::pow(x - spotX, 2) + std::pow(y - spotY, 2)) / (0.08 * diag * diag));
            // The lower bound keeps strong shading from turning light to zero or negative. At
            // shading 0.6 the middle of the picture gets 0.7 plus a little from the spot.
            const double light = std::clamp(1 - scene.shading * along + 0.15 * scene.shading * spot, 0.05, 1.2);
            img[static_cast<std::size_t>(y) * static_cast<std::size_t>(scene.width) + static_cast<std::size_t>(x)] *= light;
        }
    }
}

GrayImage finish(std::vector<double>& img, const QrScene& scene, std::mt19937& rng) {
    // Shading and blur come before the noise, so the noise stays sharp from pixel to pixel instead
    // of being smoothed away.
    shade(img, scene);
    // The radius is rounded to whole pixels, so anything below 0.5 means no blur.
    const int radius = static_cast<int>(std::lround(scene.blurRadius));
    if (radius > 0) {
        for (int pass = 0; pass < 2; ++pass) {
            boxPass(img, scene.width, scene.height, radius, true);
            boxPass(img, scene.width, scene.height, radius, false);
        }
    }
    GrayImage out{scene.width, scene.height, std::vector<std::uint8_t>(img.size())};
    // The distribution needs a positive deviation, hence the 1 when noise is off; it is then never
    // drawn from.
    std::normal_distribution<double> noise(0, scene.noise > 0 ? scene.noise : 1);
    for (std::size_t i = 0; i < img.size(); ++i) {
        const double v = img[i] + (scene.noise > 0 ? noise(rng) : 0);
        // Without the clamp a level of 260 would wrap to 4 and turn bright paper black.
        out.pixels[i] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    }
    return out;
}

}  // namespace

platform::capture::Frame GrayImage::toFrame() const {
    return platform::capture::Frame::adopt(platform::capture::PixelFormat::Gray8, width, height, pixels);
}

platform::capture::Frame GrayImage::toRgbFrame() const {
    std::vector<std::uint8_t> rgb(pixels.size() * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = pixels[i];
    return platform::capture::Frame::adopt(platform::capture::PixelFormat::RGB24, width, height, std::move(rgb));
}

GrayImage renderQrScene(const QrScene& scene) {
    std::mt19937 rng(scene.seed);
    std::vector<double> img(static_cast<std::size_t>(scene.width) * static_cast<std::size_t>(scene.height));
    // A background of any other size, empty included, is ignored and the painted one takes its
    // place. A matching one also overrides clutter.
    if (scene.background.size() == img.size())
        std::copy(scene.background.begin(), scene.background.end(), img.begin());
    else
        paintBackground(img, scene.width, scene.height, scene.clutter, rng);
    for (const auto& code : scene.codes) paintCode(img, scene.width, scene.height, code);
    return finish(img, scene, rng);
}

int qrModules(const std::string& text, char errorCorrection) { return qrMatrix(text, errorCorrection).width(); }

GrayImage qrFrame(int width, int height, const std::string& text, double size) {
    QrScene scene;
    scene.width = width;
    scene.height = height;
    // The values fill the first four fields of QrPlacement by position, so those fields must keep
    // their order.
    scene.codes.push_back({text, width / 2.0, height / 2.0, size});
    return renderQrScene(scene);
}

GrayImage sceneWithoutCode(int width, int height, std::uint32_t seed) {
    QrScene scene;
    scene.width = width;
    scene.height = height;
    scene.clutter = true;
    scene.noise = 4;
    scene.seed = seed;
    return renderQrScene(scene);
}

QrScene randomCameraScene(std::mt19937& rng, int width, int height, const std::string& text) {
    std::uniform_real_distribution<double> unit(0, 1);
    QrScene scene;
    scene.width = width;
    scene.height = height;
    scene.clutter = true;
    // The scene carries its own seed, so rendering it again gives the same picture and leaves the
    // caller's rng alone.
    scene.seed = static_cast<std::uint32_t>(rng());
    const double shorter = std::min(width, height);
    QrPlacement code;
    code.text = text;
    code.size = shorter * (0.12 + 0.48 * unit(rng));  // an eighth to three fifths of the picture
    const double reach = code.size * 0.8;           // the code with its quiet zone stays in view
    // The size is below 0.6 of the shorter side, so twice the reach stays under 0.96 of it and the
    // range for the centre cannot turn negative.
    code.centerX = reach + unit(rng) * (width - 2 * reach);
    code.centerY = reach + unit(rng) * (height - 2 * reach);
    code.rotationDegrees = 360 * unit(rng);
    code.tilt = 0.3 * unit(rng);
    code.tiltDirectionDegrees = 360 * unit(rng);
    scene.codes.push_back(code);
    scene.blurRadius = shorter / 720.0 * 3 * unit(rng);  // up to 3 px at 720p
    scene.noise = 2 + 10 * unit(rng);
    return scene;
}

bool writePgm(const std::filesystem::path& path, const GrayImage& image) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << image.width << ' ' << image.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
    // A failed open leaves the stream in a failed state through the writes, so this one test
    // reports it too.
    return static_cast<bool>(out);
}

bool writePpm(const std::filesystem::path& path, const GrayImage& image) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << ' ' << image.height << "\n255\n";
    for (auto v : image.pixels) out.put(static_cast<char>(v)).put(static_cast<char>(v)).put(static_cast<char>(v));
    return static_cast<bool>(out);
}

bool writePng(const std::filesystem::path& path, const GrayImage& image) {
    // libpng's simplified API expects a zeroed struct with its version set before the call.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_GRAY;
    // Row stride 0 means tightly packed rows, as pixels holds them; the null is the colour map,
    // which grey does not need.
    return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

}  // namespace testsupport
