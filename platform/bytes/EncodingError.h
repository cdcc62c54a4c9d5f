#pragma once
// Why a byte-buffer encoding could not be read back, with a description meant for the log.

#include <cstddef>
#include <string>

#include "platform/bytes/Expected.h"

namespace platform::bytes {

struct EncodingError {
    enum class Code {
        BadCharacter,  // a character outside the alphabet
        BadPadding,    // padding missing, misplaced, or where none is allowed
        BadLength,     // a length no encoder produces
        NonZeroBits,   // the last symbol carries bits that no encoder sets
        ZeroInFrame,   // a COBS frame holding a zero byte
        Truncated,     // the input ends inside a group, block or stream
        Corrupt,       // compressed data that does not decode (bad header, checksum, trailing bytes)
        TooLarge,      // the decoded output would pass the caller's limit
        Failed,        // the compression library itself failed (out of memory)
    };
    Code code;
    std::size_t position = 0;  // the input offset where reading stopped
    std::string localizedDescription;
};

template <class T>
using Result = Expected<T, EncodingError>;

EncodingError encodingError(EncodingError::Code code, std::size_t position, std::string description);

}  // namespace platform::bytes
