/*
 * Hands the whole view to zlib's crc32_z, whose length is a size_t, so no splitting is needed.
 */
#include "platform/bytes/Crc32.h"

#include <zlib.h>

namespace platform::bytes {

std::uint32_t crc32(std::string_view bytes, std::uint32_t previous) {
    return static_cast<std::uint32_t>(
        crc32_z(previous, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<z_size_t>(bytes.size())));
}

}  // namespace platform::bytes
