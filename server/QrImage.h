#pragma once
// QR images of card serials and one-time payment codes, as 8-bit grey PNG files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

// Writes the QR code of `text` (margin 1) to `file`, about `size` pixels square. False on failure.
bool writeQrPng(const std::string& text, const std::filesystem::path& file, int size = 300);

struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // row-major, one byte per pixel
};
// Reads any PNG into grey pixels.
std::optional<GreyImage> readPng(const std::filesystem::path& file);

}  // namespace sandbox
