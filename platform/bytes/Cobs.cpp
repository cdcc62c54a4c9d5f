#include "platform/bytes/Cobs.h"

namespace platform::bytes {

namespace {

// A code byte of 255 announces 254 data bytes and no zero after them.
constexpr unsigned char kFullBlock = 0xFF;

}  // namespace

std::string cobsEncode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 254 + 1);
    std::size_t codeAt = out.size();
    out.push_back('\0');  // the current block's code, written when the block ends
    unsigned char code = 1;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (byte != '\0') {
            out.push_back(byte);
            ++code;
        }
        // A zero ends its block; so does the 254th data byte, unless the input ends with it.
        if (byte == '\0' || (code == kFullBlock && i + 1 < bytes.size())) {
            out[codeAt] = static_cast<char>(code);
            codeAt = out.size();
            out.push_back('\0');
            code = 1;
        }
    }
    out[codeAt] = static_cast<char>(code);
    return out;
}

Result<std::string> cobsDecode(std::string_view frame) {
    using Code = EncodingError::Code;
    if (frame.empty()) {
        return encodingError(Code::Truncated, 0, "COBS: an empty frame");
    }
    std::string out;
    out.reserve(frame.size());
    std::size_t i = 0;
    while (i < frame.size()) {
        const auto code = static_cast<unsigned char>(frame[i]);
        if (code == 0) {
            return encodingError(Code::ZeroInFrame, i, "COBS: a zero byte inside the frame");
        }
        const std::size_t blockEnd = i + code;
        if (blockEnd > frame.size()) {
            return encodingError(Code::Truncated, frame.size(), "COBS: a code runs past the end of the frame");
        }
        for (std::size_t j = i + 1; j < blockEnd; ++j) {
            if (frame[j] == '\0') {
                return encodingError(Code::ZeroInFrame, j, "COBS: a zero byte inside the frame");
            }
            out.push_back(frame[j]);
        }
        i = blockEnd;
        if (code != kFullBlock && i < frame.size()) {
            out.push_back('\0');
        }
    }
    return out;
}

}  // namespace platform::bytes
