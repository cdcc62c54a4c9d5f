/*
 * Picks an alphabet and hands the work to the shared radix codec, so both forms follow the same
 * rules for padding and trailing bits.
 */
#include "platform/bytes/Base32.h"

#include "platform/bytes/RadixCodec.h"

namespace platform::bytes {

namespace {

// At five bits a symbol, a group of 8 symbols carries 40 bits, which is exactly 5 bytes.
constexpr detail::RadixAlphabet kStandard("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 5, 8);
constexpr detail::RadixAlphabet kExtendedHex("0123456789ABCDEFGHIJKLMNOPQRSTUV", 5, 8);

const detail::RadixAlphabet& table(Base32Alphabet alphabet) {
    return alphabet == Base32Alphabet::Standard ? kStandard : kExtendedHex;
}

}  // namespace

std::string base32Encode(std::string_view bytes, Base32Alphabet alphabet, bool padded) {
    return detail::radixEncode(bytes, table(alphabet), padded);
}

Result<std::string> base32Decode(std::string_view text, Base32Alphabet alphabet, bool padded) {
    return detail::radixDecode(text, table(alphabet), padded,
                               alphabet == Base32Alphabet::Standard ? "Base32" : "Base32 (extended hex)");
}

}  // namespace platform::bytes
