/*
 * Draws text as a QR code into a grey PNG and reads PNG files back as grey pixels, reporting a
 * failed write as false and a failed read as nullopt.
 */
#include "server/QrImage.h"

#include "server/PrivateFiles.h"

// Stands before the ZXing includes because a macro affects only the headers read after it.
#define ZX_USE_UTF8 1
#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>


namespace sandbox {

bool writeQrPng(const std::string& text, const std::filesystem::path& file, int size) {
    ZXing::Matrix<std::uint8_t> matrix;
    try {
        auto bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(1).encode(text, size, size);
        matrix = ZXing::ToMatrix<std::uint8_t>(bits);
    } catch (const std::exception&) {
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(matrix.width());
    image.height = static_cast<png_uint_32>(matrix.height());
    image.format = PNG_FORMAT_GRAY;
    // Grey is one byte per pixel, so the row stride equals the width.
    return writePrivatePng(image, matrix.data(), matrix.width(), file);
}

std::optional<GreyImage> readPng(const std::filesystem::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
    // The format is set before PNG_IMAGE_SIZE, which derives the buffer size from it: 300 by 300
    // pixels in grey take 90000 bytes.
    image.format = PNG_FORMAT_GRAY;
    GreyImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

}  // namespace sandbox
