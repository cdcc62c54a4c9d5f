/*
 * Loads a picture file whole and turns it into a frame of 8-bit samples, grey or RGB.
 * loadImageFile() picks the decoder by the first bytes, not by the file's extension: readPnm()
 * parses the bytes already in memory, while readPng() has libpng open the path again. Both refuse
 * sides above kMaxSide before they allocate pixels, and failures are reported through badImage().
 */
#include "platform/capture/ImageFile.h"

#include <png.h>

#include <cctype>
#include <fstream>
#include <string>

namespace platform::capture {

namespace {

constexpr long kMaxSide = 16384;  // larger than any camera picture; guards against absurd headers

CaptureError badImage(const std::filesystem::path& path, const std::string& reason) {
    return {CaptureError::Code::BadImage, "Cannot read the image \"" + path.string() + "\": " + reason + "."};
}

// Reads the bytes of the portable anymap formats (netpbm), header and samples.
class PnmReader {
public:
    // Keeps a reference, so the string must outlive the reader.
    explicit PnmReader(const std::string& bytes) : bytes_(bytes) {}

    // Skips white space and comments, then reads a decimal number; -1 when there is none.
    long number() {
        // Loops because a comment may be followed by more white space or another comment.
        for (;;) {
            while (pos_ < bytes_.size() && std::isspace(static_cast<unsigned char>(bytes_[pos_]))) ++pos_;
            if (pos_ < bytes_.size() && bytes_[pos_] == '#') {
                while (pos_ < bytes_.size() && bytes_[pos_] != '\n') ++pos_;
                continue;
            }
            break;
        }
        long value = 0;
        std::size_t digits = 0;
        while (pos_ < bytes_.size() && std::isdigit(static_cast<unsigned char>(bytes_[pos_]))) {
            // Stops long digit runs before the value can grow without bound; the caller sees -1,
            // as for a missing number.
            if (value > 1'000'000'000L) return -1;
            value = value * 10 + (bytes_[pos_++] - '0');
            ++digits;
        }
        return digits ? value : -1;
    }
    // The single white-space byte between the header and binary samples.
    bool endOfHeader() {
        // Takes exactly one byte: a first binary sample of 10 or 32 looks like white space too,
        // and skipping it would shift the whole picture.
        if (pos_ >= bytes_.size() || !std::isspace(static_cast<unsigned char>(bytes_[pos_]))) return false;
        ++pos_;
        return true;
    }
    std::size_t remaining() const { return bytes_.size() - pos_; }
    // Does no bounds check; the caller compares remaining() with what it needs first.
    unsigned byte() { return static_cast<unsigned char>(bytes_[pos_++]); }

private:
    const std::string& bytes_;
    std::size_t pos_ = 2;  // after the magic number
};

// Needs at least two bytes with a supported digit in the second, which loadImageFile() has
// checked.
Expected<Frame> readPnm(const std::filesystem::path& path, const std::string& bytes) {
    const char kind = bytes[1];
    const bool colour = kind == '3' || kind == '6';
    const bool plain = kind == '2' || kind == '3';
    PnmReader in(bytes);
    // The declarators are evaluated left to right, which matches the order of the header fields.
    const long width = in.number(), height = in.number(), maxval = in.number();
    if (width <= 0 || height <= 0 || maxval <= 0) return badImage(path, "the header is damaged");
    if (width > kMaxSide || height > kMaxSide) return badImage(path, "the picture is too large");
    if (maxval > 65535) return badImage(path, "samples of more than 16 bits are not supported");
    if (!in.endOfHeader()) return badImage(path, "the header is damaged");

    const std::size_t channels = colour ? 3 : 1;
    const std::size_t samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * channels;
    const std::size_t sampleBytes = maxval > 255 ? 2 : 1;
    // Binary data is measured once here so that byte() cannot run past the end. Plain samples vary
    // in length, so the loop checks them one by one.
    if (!plain && in.remaining() < samples * sampleBytes) return badImage(path, "the pixel data is truncated");

    std::vector<std::uint8_t> pixels(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        long v;
        if (plain) {
            v = in.number();
            if (v < 0) return badImage(path, "the pixel data is truncated or damaged");
        } else {
            v = static_cast<long>(in.byte());
            if (sampleBytes == 2) v = (v << 8) | static_cast<long>(in.byte());  // big-endian
        }
        // Keeps the scaled result within 0 to 255, so the narrowing cast below loses nothing.
        if (v > maxval) return badImage(path, "a sample exceeds the maximum value of the header");
        // Scales to 8 bits, with half of maxval added to round to nearest: for maxval 15, a sample
        // of 7 gives (1785 + 7) / 15 = 119 and 15 gives 255.
        pixels[i] = static_cast<std::uint8_t>(maxval == 255 ? v : (v * 255 + maxval / 2) / maxval);
    }
    return Frame::adopt(colour ? PixelFormat::RGB24 : PixelFormat::Gray8, static_cast<int>(width),
                        static_cast<int>(height), std::move(pixels));
}

Expected<Frame> readPng(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return badImage(path, std::string("the PNG data is damaged (") + image.message + ")");
    if (image.width > kMaxSide || image.height > kMaxSide) {
        // Leaving between begin and finish must release libpng's read state by hand; a finish call
        // releases it itself, whether it succeeds or fails.
        png_image_free(&image);
        return badImage(path, "the picture is too large");
    }
    const bool colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    // Must be set before PNG_IMAGE_SIZE, which computes the buffer size from the format. It also
    // makes libpng convert palette and 16-bit pictures to 8-bit samples.
    image.format = colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;  // alpha is composed onto white
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    png_color white{255, 255, 255};
    // A row stride of 0 means tightly packed rows, the layout adopt() assumes.
    if (!png_image_finish_read(&image, &white, pixels.data(), 0, nullptr))
        return badImage(path, std::string("the PNG data is damaged (") + image.message + ")");
    return Frame::adopt(colour ? PixelFormat::RGB24 : PixelFormat::Gray8, static_cast<int>(image.width),
                        static_cast<int>(image.height), std::move(pixels));
}

}  // namespace

Expected<Frame> loadImageFile(const std::filesystem::path& path) {
    // Opens at the end so that tellg() gives the size; the seek below goes back to the start
    // before reading.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return badImage(path, "the file cannot be opened");
    const auto size = static_cast<std::streamoff>(file.tellg());
    if (size < 0) return badImage(path, "the file cannot be read");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    file.seekg(0);
    if (!file.read(bytes.data(), size)) return badImage(path, "the file cannot be read");
    // Reading zero bytes succeeds, so an empty file gets this far and has its own message.
    if (bytes.empty()) return badImage(path, "the file is empty");

    static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() >= 8 && bytes.compare(0, 8, reinterpret_cast<const char*>(kPngSignature), 8) == 0)
        return readPng(path);
    // P1 and P4 bitmaps are not accepted and fall through to the error below.
    if (bytes.size() >= 2 && bytes[0] == 'P' && (bytes[1] == '2' || bytes[1] == '3' || bytes[1] == '5' || bytes[1] == '6'))
        return readPnm(path, bytes);
    return badImage(path, "it is not a PGM, PPM or PNG picture");
}

}  // namespace platform::capture
