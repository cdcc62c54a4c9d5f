/*
 * Builds an error whose text ends with its offset: "bad" at 3 reads "bad (at byte 3)".
 */
#include "platform/bytes/EncodingError.h"

#include <utility>

namespace platform::bytes {

EncodingError encodingError(EncodingError::Code code, std::size_t position, std::string description) {
    return EncodingError{code, position, std::move(description) + " (at byte " + std::to_string(position) + ")"};
}

}  // namespace platform::bytes
