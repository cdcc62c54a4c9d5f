/*
 * Wraps the shared radix codec for two alphabets; encoding and decoding pick their table the same
 * way, so equal choices round-trip.
 */
#include "platform/bytes/Base64.h"

#include "platform/bytes/RadixCodec.h"

namespace platform::bytes {

namespace {

// At six bits a symbol, 4 symbols carry 24 bits, or 3 bytes. The two alphabets differ only in the
// symbols for 62 and 63.
constexpr detail::RadixAlphabet kStandard("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", 6, 4);
constexpr detail::RadixAlphabet kUrlSafe("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", 6, 4);

const detail::RadixAlphabet& table(Base64Alphabet alphabet) {
    return alphabet == Base64Alphabet::Standard ? kStandard : kUrlSafe;
}

}  // namespace

std::string base64Encode(std::string_view bytes, Base64Alphabet alphabet, bool padded) {
    return detail::radixEncode(bytes, table(alphabet), padded);
}

Result<std::string> base64Decode(std::string_view text, Base64Alphabet alphabet, bool padded) {
    return detail::radixDecode(text, table(alphabet), padded,
                               alphabet == Base64Alphabet::Standard ? "Base64" : "Base64 (URL-safe)");
}

}  // namespace platform::bytes
