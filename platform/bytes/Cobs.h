#pragma once
// Consistent Overhead Byte Stuffing: a byte string rewritten without zero bytes, so that a zero
// can end each frame on a stream. At most one byte in 254 is added, plus one.

#include <string>
#include <string_view>

#include "platform/bytes/EncodingError.h"

namespace platform::bytes {

// The frame without its terminating zero: never empty, never holding a zero.
std::string cobsEncode(std::string_view bytes);
// Refuses an empty frame, a zero inside it, and a code that runs past its end.
Result<std::string> cobsDecode(std::string_view frame);

}  // namespace platform::bytes
