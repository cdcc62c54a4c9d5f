#pragma once
// The bit-group machinery shared by Base32 and Base64: each symbol carries `bitsPerSymbol`
// bits of the input, most significant first, and `groupSymbols` symbols make whole bytes.
// Decoding is strict (one text per byte string): anything an encoder would not write is refused.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bytes/EncodingError.h"

namespace platform::bytes::detail {

struct RadixAlphabet {
    std::string_view symbols;  // 2^bitsPerSymbol characters
    unsigned bitsPerSymbol;
    unsigned groupSymbols;     // symbols in a padded group
    std::array<std::int8_t, 256> values;  // character → value, -1 outside the alphabet

    constexpr RadixAlphabet(std::string_view s, unsigned bits, unsigned group)
        : symbols(s), bitsPerSymbol(bits), groupSymbols(group), values() {
        for (auto& v : values) v = -1;
        for (std::size_t i = 0; i < s.size(); ++i) values[static_cast<unsigned char>(s[i])] = static_cast<std::int8_t>(i);
    }
};

std::string radixEncode(std::string_view bytes, const RadixAlphabet& alphabet, bool padded);
Result<std::string> radixDecode(std::string_view text, const RadixAlphabet& alphabet, bool padded,
                                std::string_view name);

}  // namespace platform::bytes::detail
