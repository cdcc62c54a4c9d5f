/*
 * Compresses and decompresses whole byte strings by driving zlib's stream calls in a loop. Each
 * round hands over the next piece of input once the last is used up, makes room in the output
 * string and points the stream at that room afresh, since growing the string may move it. After a
 * successful start, the stream is released before any return. Decompression also checks the size
 * of its output in each round.
 */
#include "platform/bytes/Compression.h"

#include <algorithm>
#include <climits>

#include <zlib.h>

namespace platform::bytes {

namespace {

using Code = EncodingError::Code;

// zlib's window bits: 15 is a 32 KiB window; +16 asks for the gzip wrapper instead of zlib's.
int windowBits(Container container) { return container == Container::Gzip ? 15 + 16 : 15; }

const char* nameOf(Container container) { return container == Container::Gzip ? "gzip" : "zlib"; }

// zlib counts in unsigned int: larger buffers are fed in pieces of this size.
constexpr std::size_t kPiece = UINT_MAX / 2;
constexpr std::size_t kOutputStep = 64 * 1024;

Bytef* bytesOf(const char* p) { return reinterpret_cast<Bytef*>(const_cast<char*>(p)); }

// Measured from the read pointer, so it counts across pieces; next_in must point into `input`.
std::size_t consumed(const z_stream& stream, std::string_view input) {
    return static_cast<std::size_t>(reinterpret_cast<const char*>(stream.next_in) - input.data());
}

}  // namespace

Result<std::string> compress(std::string_view bytes, Container container, int level) {
    if (level < -1 || level > 9) {
        return encodingError(Code::Failed, 0, std::string(nameOf(container)) + ": compression level out of range");
    }
    // Zeroed so that zlib falls back on its own allocation functions.
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits(container), 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return encodingError(Code::Failed, 0, std::string(nameOf(container)) + ": could not start compressing");
    }
    std::string out;
    // Only a first guess: the bound covers one piece at most, and the loop grows the string when
    // space runs short.
    out.resize(static_cast<std::size_t>(deflateBound(&stream, static_cast<uLong>(std::min(bytes.size(), kPiece)))));
    stream.next_in = bytesOf(bytes.data());
    std::size_t left = bytes.size();
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (stream.avail_in == 0 && left > 0) {
            const std::size_t piece = std::min(left, kPiece);
            stream.avail_in = static_cast<uInt>(piece);
            left -= piece;
        }
        const std::size_t written = stream.total_out;
        // With less than 64 KiB free, the string grows by half its size or by 64 KiB, whichever is
        // more: 1 MiB grows by 512 KiB. Growing in proportion keeps copying rare.
        if (out.size() - written < kOutputStep) out.resize(out.size() + std::max(kOutputStep, out.size() / 2));
        stream.next_out = bytesOf(out.data() + written);
        stream.avail_out = static_cast<uInt>(std::min(out.size() - written, kPiece));
        // Z_FINISH applies once the last piece is handed over, even if zlib has not read it all
        // yet. Empty input starts with it and still yields a valid stream.
        status = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible in this call, so it does not end the
        // loop.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            deflateEnd(&stream);
            return encodingError(Code::Failed, consumed(stream, bytes), std::string(nameOf(container)) + ": compression failed");
        }
    }
    out.resize(static_cast<std::size_t>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

Result<std::string> decompress(std::string_view bytes, Container container, std::size_t limit) {
    const std::string name = nameOf(container);
    z_stream stream{};
    if (inflateInit2(&stream, windowBits(container)) != Z_OK) {
        return encodingError(Code::Failed, 0, name + ": could not start decompressing");
    }
    std::string out;
    std::size_t produced = 0;
    stream.next_in = bytesOf(bytes.data());
    std::size_t left = bytes.size();
    int status = Z_OK;
    // This is what Z_MEM_ERROR returns; the other failures below replace it with their own reason.
    Result<std::string> failure = encodingError(Code::Failed, 0, name + ": decompression failed");
    bool failed = false;
    while (status != Z_STREAM_END) {
        if (stream.avail_in == 0 && left > 0) {
            const std::size_t piece = std::min(left, kPiece);
            stream.avail_in = static_cast<uInt>(piece);
            left -= piece;
        }
        // Room for at most one byte past the limit: finding that byte is what refuses the stream.
        const std::size_t room = std::min({kOutputStep, limit - produced + 1, kPiece});
        // The string grows with what the stream yields instead of taking `limit` bytes up front.
        // With a limit of 100 and 40 bytes produced, room is 61.
        if (out.size() < produced + room) out.resize(produced + room);
        stream.next_out = bytesOf(out.data() + produced);
        stream.avail_out = static_cast<uInt>(room);
        status = inflate(&stream, Z_NO_FLUSH);
        produced = static_cast<std::size_t>(reinterpret_cast<char*>(stream.next_out) - out.data());
        // Tested before the status, because the call that writes the byte too many may also report
        // the end of the stream.
        if (produced > limit) {
            failure = encodingError(Code::TooLarge, consumed(stream, bytes),
                                    name + ": the data inflates past the limit of " + std::to_string(limit) + " bytes");
            failed = true;
            break;
        }
        // No preset dictionary is ever supplied, so a stream that asks for one is refused like
        // damaged data.
        if (status == Z_NEED_DICT || status == Z_DATA_ERROR) {
            failure = encodingError(Code::Corrupt, consumed(stream, bytes),
                                    name + ": not " + name + " data, or damaged" + (stream.msg ? std::string(": ") + stream.msg : ""));
            failed = true;
            break;
        }
        if (status == Z_MEM_ERROR) {
            failed = true;
            break;
        }
        if (status == Z_BUF_ERROR) {
            // There is room for output, so no progress means the input ended inside the stream.
            failure = encodingError(Code::Truncated, bytes.size(), name + ": the data ends inside the stream");
            failed = true;
            break;
        }
    }
    const std::size_t used = consumed(stream, bytes);
    inflateEnd(&stream);
    if (failed) return failure;
    // inflate() stops at the end of the first stream, so a second gzip member appended to it also
    // counts as extra bytes.
    if (used != bytes.size()) {
        return encodingError(Code::Corrupt, used, name + ": bytes after the end of the stream");
    }
    // Cuts off the part of the last round's room that was not filled.
    out.resize(produced);
    return out;
}

}  // namespace platform::bytes
