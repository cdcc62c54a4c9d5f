// The byte-buffer encodings on any input: every encoding reads back what it wrote, a strict
// decoder accepts only what its encoder writes, and decompression never returns more than its
// limit. The leading byte picks the encoding and its options.

#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "platform/bytes/Base32.h"
#include "platform/bytes/Base64.h"
#include "platform/bytes/Cobs.h"
#include "platform/bytes/Compression.h"
#include "platform/bytes/Crc32.h"

namespace {

using namespace platform::bytes;

// 65536 bytes, the cap on what arbitrary input may expand to when decompressed.
constexpr std::size_t kLimit = 1 << 16;

void base64(std::string_view data, bool padded, Base64Alphabet alphabet) {
    auto back = base64Decode(base64Encode(data, alphabet, padded), alphabet, padded);
    FUZZ_CHECK(back && back.value() == data);
    auto decoded = base64Decode(data, alphabet, padded);
    // Accepted text must be exactly what the encoder writes, so stray leftover bits have to be
    // refused: padded "Zh==" holds the byte "f", which encodes as "Zg==".
    if (decoded) FUZZ_CHECK(base64Encode(decoded.value(), alphabet, padded) == data);
}

void base32(std::string_view data, bool padded, Base32Alphabet alphabet) {
    auto back = base32Decode(base32Encode(data, alphabet, padded), alphabet, padded);
    FUZZ_CHECK(back && back.value() == data);
    auto decoded = base32Decode(data, alphabet, padded);
    // Likewise, unpadded "MZ" must be refused, since its byte "f" encodes as "MY".
    if (decoded) FUZZ_CHECK(base32Encode(decoded.value(), alphabet, padded) == data);
}

void cobs(std::string_view data) {
    const std::string frame = cobsEncode(data);
    FUZZ_CHECK(!frame.empty() && frame.find('\0') == std::string::npos);
    // One byte of overhead, plus one for each full 254 bytes: 253 bytes may take 254, and 254 may
    // take 256.
    FUZZ_CHECK(frame.size() <= data.size() + data.size() / 254 + 1);
    auto back = cobsDecode(frame);
    FUZZ_CHECK(back && back.value() == data);
    auto decoded = cobsDecode(data);
    // A frame spends at least one byte on a length code, so its data is strictly shorter; empty
    // input must therefore be refused.
    if (decoded) FUZZ_CHECK(decoded.value().size() < data.size());
    if (data.find('\0') != std::string_view::npos) FUZZ_CHECK(!decoded);
}

void compression(std::string_view data, Container container, int level) {
    auto packed = compress(data, container, level);
    FUZZ_CHECK(packed);
    auto back = decompress(packed.value(), container, data.size());
    FUZZ_CHECK(back && back.value() == data);
    // The limit is inclusive: 10 bytes must unpack with limit 10 and give TooLarge with 9. Empty
    // data is left out because size() - 1 would wrap around.
    if (!data.empty()) {
        auto tooSmall = decompress(packed.value(), container, data.size() - 1);
        FUZZ_CHECK(!tooSmall && tooSmall.error().code == EncodingError::Code::TooLarge);
    }
    auto decoded = decompress(data, container, kLimit);
    if (decoded) FUZZ_CHECK(decoded.value().size() <= kLimit);
}

void checksum(std::string_view data) {
    // The first byte picks the split: 200 with 7 bytes gives 200 % 7 = 4, so 4 bytes, then 3
    // continued from the first checksum. Empty data avoids the modulo by zero.
    const std::size_t cut = data.empty() ? 0 : static_cast<unsigned char>(data[0]) % data.size();
    FUZZ_CHECK(crc32(data.substr(cut), crc32(data.substr(0, cut))) == crc32(data));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    fuzz::Input input(bytes, size);
    const std::uint8_t choice = input.byte();
    const std::string_view data = input.rest();
    // Bit 3 is free for padding because choice % 8 uses the low three bits. The high four give the
    // compression level: 0x95 means Zlib at level 9, while 10 to 15 wrap to 0 to 5.
    const bool padded = (choice & 0x08) != 0;
    switch (choice % 8) {
        case 0: base64(data, padded, Base64Alphabet::Standard); break;
        case 1: base64(data, padded, Base64Alphabet::UrlSafe); break;
        case 2: base32(data, padded, Base32Alphabet::Standard); break;
        case 3: base32(data, padded, Base32Alphabet::ExtendedHex); break;
        case 4: cobs(data); break;
        case 5: compression(data, Container::Zlib, (choice >> 4) % 10); break;
        case 6: compression(data, Container::Gzip, (choice >> 4) % 10); break;
        default: checksum(data); break;
    }
    return 0;
}
