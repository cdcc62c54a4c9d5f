/*
 * Converts between bytes and symbols of a fixed number of bits, as the alphabet passed in lays
 * down. Both directions use a small bit buffer: new bits enter at the low end, the oldest leave
 * from the top, and a mask drops those already written. The decoder accepts only what the encoder
 * writes, so besides each character it checks the amount of padding and the bits left over at the
 * end.
 */
#include "platform/bytes/RadixCodec.h"

namespace platform::bytes::detail {

namespace {

// A last group of `symbols` symbols is something an encoder writes only if those symbols are
// the fewest that hold the whole bytes they carry.
bool isWholePartialGroup(std::size_t symbols, unsigned bits) {
    // With 6 bits, 2 symbols hold 1 byte and 1 byte needs 2 symbols, so 2 is accepted. With 5
    // bits, 3 symbols also hold 1 byte, but 2 would do, so 3 is refused. A single symbol holds no
    // whole byte.
    const std::size_t bytes = symbols * bits / 8;
    return bytes > 0 && (bytes * 8 + bits - 1) / bits == symbols;
}

}  // namespace

std::string radixEncode(std::string_view bytes, const RadixAlphabet& alphabet, bool padded) {
    const unsigned bits = alphabet.bitsPerSymbol;
    const unsigned mask = (1u << bits) - 1;
    std::string out;
    out.reserve((bytes.size() * 8 + bits - 1) / bits + alphabet.groupSymbols);
    unsigned buffer = 0;
    unsigned held = 0;  // bits in `buffer` not yet written
    for (unsigned char byte : bytes) {
        buffer = (buffer << 8) | byte;
        held += 8;
        while (held >= bits) {
            held -= bits;
            out.push_back(alphabet.symbols[(buffer >> held) & mask]);
        }
        buffer &= (1u << held) - 1;
    }
    if (held > 0) {
        // The leftover bits move to the top of a last symbol, with zeros below. In Base64 "f"
        // (0x66) gives 25, "Z", and leaves the bits 10, which become 100000, "g".
        out.push_back(alphabet.symbols[(buffer << (bits - held)) & mask]);
    }
    if (padded) {
        while (out.size() % alphabet.groupSymbols != 0) out.push_back('=');
    }
    return out;
}

Result<std::string> radixDecode(std::string_view text, const RadixAlphabet& alphabet, bool padded,
                                std::string_view name) {
    using Code = EncodingError::Code;
    const std::string what(name);
    const unsigned bits = alphabet.bitsPerSymbol;
    const unsigned group = alphabet.groupSymbols;

    std::size_t dataSymbols = text.size();
    if (padded) {
        if (text.size() % group != 0) {
            return encodingError(Code::BadLength, text.size(),
                                 what + ": a padded text is whole groups of " + std::to_string(group) + " characters");
        }
        while (dataSymbols > 0 && text[dataSymbols - 1] == '=') --dataSymbols;
        const std::size_t pads = text.size() - dataSymbols;
        // A full group of padding or more is refused first, which also keeps group - pads from
        // wrapping. "Zg==" leaves 2 symbols and passes; "Z===" leaves 1 and fails.
        if (pads > 0 && (pads >= group || !isWholePartialGroup(group - pads, bits))) {
            return encodingError(Code::BadPadding, dataSymbols, what + ": wrong amount of padding");
        }
    }

    std::string out;
    out.reserve(dataSymbols * bits / 8);
    unsigned buffer = 0;
    unsigned held = 0;
    for (std::size_t i = 0; i < dataSymbols; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int value = alphabet.values[c];
        if (value < 0) {
            if (c == '=') {
                return encodingError(Code::BadPadding, i,
                                     what + (padded ? ": padding inside the text" : ": padding where none is allowed"));
            }
            return encodingError(Code::BadCharacter, i, what + ": a character outside the alphabet");
        }
        buffer = (buffer << bits) | static_cast<unsigned>(value);
        held += bits;
        // A single test is enough: at most 7 bits were held, and a symbol of 5 or 6 bits can
        // complete only one byte.
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<char>((buffer >> held) & 0xFF));
            // Only unwritten bits may stay, as the check after the loop relies on it.
            buffer &= (1u << held) - 1;
        }
    }
    const std::size_t partial = dataSymbols % group;
    // Padded text had its last group checked through the count of "=" above.
    if (!padded && partial != 0 && !isWholePartialGroup(partial, bits)) {
        return encodingError(Code::BadLength, text.size(), what + ": the text ends inside a byte");
    }
    // These bits are the encoder's zero fill. "Zh==" leaves 0001 and is refused, where "Zg=="
    // leaves 0000. A nonzero buffer implies at least one symbol, so dataSymbols - 1 cannot wrap.
    if (buffer != 0) {
        return encodingError(Code::NonZeroBits, dataSymbols - 1,
                             what + ": the last character carries bits beyond the data");
    }
    return out;
}

}  // namespace platform::bytes::detail
