#include "server/QrImage.h"

#include <png.h>

#define ZX_USE_UTF8 1
#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <cstdio>
#include <memory>

namespace sandbox {

bool writeQrPng(const std::string& text, const std::filesystem::path& file, int size) {
    ZXing::Matrix<std::uint8_t> matrix;
    try {
        auto bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(1).encode(text, size, size);
        matrix = ZXing::ToMatrix<std::uint8_t>(bits);
    } catch (const std::exception&) {
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    auto tmp = file;
    tmp += ".tmp";
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(tmp.c_str(), "wb"), std::fclose);
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(matrix.height()));
    for (int y = 0; y < matrix.height(); ++y)
        rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(matrix.data() + static_cast<std::ptrdiff_t>(y) * matrix.width());
    // volatile: it is written after setjmp and read after a possible longjmp back.
    volatile bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, out.get());
        png_set_IHDR(png, info, static_cast<png_uint_32>(matrix.width()), static_cast<png_uint_32>(matrix.height()), 8,
                     PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    out.reset();
    // Written aside and renamed, so a reader never sees half an image.
    if (ok) std::filesystem::rename(tmp, file, ec);
    if (!ok || ec) std::filesystem::remove(tmp, ec);
    return ok && !ec;
}

std::optional<GreyImage> readPng(const std::filesystem::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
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
