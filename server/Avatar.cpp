/*
 * Draws the default account picture in memory and checks picture file names. The drawing function
 * fills an RGB buffer pixel by pixel, testing each pixel centre against ellipses, then hands the
 * buffer to writePrivatePng, whose result it returns. No state is kept between calls.
 */
#include "server/Avatar.h"

#include "server/PrivateFiles.h"

#include <cstdint>
#include <regex>
#include <vector>

namespace sandbox {

std::filesystem::path avatarDir(const std::filesystem::path& dataDir) { return dataDir / "avatars"; }

bool isAvatarName(const std::string& name) {
    // regex_match must cover the whole name, so "../a.png" fails: neither a slash nor a second dot
    // fits the class.
    static const std::regex pattern("[A-Za-z0-9_-]{1,64}\\.png");
    return std::regex_match(name, pattern);
}

bool writeAvatarPng(const std::filesystem::path& file, int size) {
    // The upper bound also caps the buffer at 1024 * 1024 * 3 = 3145728 bytes.
    if (size < 16 || size > 1024) return false;
    const auto n = static_cast<std::size_t>(size);
    std::vector<std::uint8_t> rgb(n * n * 3);
    const double c = size / 2.0;
    auto inside = [](double x, double y, double cx, double cy, double rx, double ry) {
        double dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0;
    };
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double px = x + 0.5, py = y + 0.5;
            // White outside the disc, teal disc, light head and shoulders cut off by the disc.
            std::uint8_t r = 255, g = 255, b = 255;
            if (inside(px, py, c, c, c, c)) {
                r = 0, g = 191, b = 165;
                bool head = inside(px, py, c, size * 0.40, size * 0.18, size * 0.18);
                // At size 128 the head spans y 28.16 to 74.24 and the shoulders start at 83.2,
                // leaving a teal gap as the neck.
                bool shoulders = inside(px, py, c, size * 0.95, size * 0.36, size * 0.30);
                if (head || shoulders) r = 236, g = 248, b = 246;
            }
            auto* p = &rgb[(static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)) * 3];
            p[0] = r, p[1] = g, p[2] = b;
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGB;
    return writePrivatePng(image, rgb.data(), 0, file);
}

}  // namespace sandbox
