// Base32 and Base64: the RFC 4648 test vectors in every form, and the strict decoders' refusals.

#include <gtest/gtest.h>

#include <string>

#include "platform/bytes/Base32.h"
#include "platform/bytes/Base64.h"

namespace {

using namespace platform::bytes;
using Code = EncodingError::Code;

// RFC 4648 section 10: the inputs "", "f", "fo", ... "foobar".
struct Vector {
    // The three texts are stored with padding; the unpadded forms are derived from them by
    // unpadded().
    std::string bytes, base64, base32, base32hex;
};
// "f" is 01100110. Base64 cuts it into 011001 and 10 filled up to 100000, 25 and 32, so "Zg", and
// pads to four symbols. Base32 cuts it into 01100 and 11000, 12 and 24, which is "MY" in one
// alphabet and "CO" in the other, and pads to eight.
const Vector kVectors[] = {
    {"", "", "", ""},
    {"f", "Zg==", "MY======", "CO======"},
    {"fo", "Zm8=", "MZXQ====", "CPNG===="},
    {"foo", "Zm9v", "MZXW6===", "CPNMU==="},
    {"foob", "Zm9vYg==", "MZXW6YQ=", "CPNMUOG="},
    {"fooba", "Zm9vYmE=", "MZXW6YTB", "CPNMUOJ1"},
    {"foobar", "Zm9vYmFy", "MZXW6YTBOI======", "CPNMUOJ1E8======"},
};

// Text without "=" comes back whole, because find then returns npos and substr takes everything.
std::string unpadded(std::string text) { return text.substr(0, text.find('=')); }

TEST(RadixEncodings, RfcVectorsEncodeAndDecodeWithAndWithoutPadding) {
    for (const auto& v : kVectors) {
        EXPECT_EQ(base64Encode(v.bytes), v.base64) << v.bytes;
        EXPECT_EQ(base32Encode(v.bytes), v.base32) << v.bytes;
        EXPECT_EQ(base32Encode(v.bytes, Base32Alphabet::ExtendedHex), v.base32hex) << v.bytes;
        EXPECT_EQ(base64Encode(v.bytes, Base64Alphabet::Standard, false), unpadded(v.base64)) << v.bytes;
        EXPECT_EQ(base32Encode(v.bytes, Base32Alphabet::Standard, false), unpadded(v.base32)) << v.bytes;

        // The flag tells the decoder which form to demand, so text and flag have to change
        // together; mismatches are among the refusals below.
        for (bool padded : {true, false}) {
            const auto b64 = padded ? v.base64 : unpadded(v.base64);
            const auto b32 = padded ? v.base32 : unpadded(v.base32);
            const auto hex = padded ? v.base32hex : unpadded(v.base32hex);
            auto d64 = base64Decode(b64, Base64Alphabet::Standard, padded);
            auto d32 = base32Decode(b32, Base32Alphabet::Standard, padded);
            auto dhex = base32Decode(hex, Base32Alphabet::ExtendedHex, padded);
            // All three are checked before value() is called on any of them.
            ASSERT_TRUE(d64 && d32 && dhex) << v.bytes << (padded ? " padded" : " unpadded");
            EXPECT_EQ(d64.value(), v.bytes);
            EXPECT_EQ(d32.value(), v.bytes);
            EXPECT_EQ(dhex.value(), v.bytes);
        }
    }
}

TEST(RadixEncodings, UrlSafeAlphabetDiffersOnlyInItsLastTwoSymbols) {
    // These 24 bits split into 111110 111111 111110 111111, that is 62, 63, 62, 63, so the text
    // consists of just the two symbols in which the alphabets differ.
    const std::string bytes = "\xfb\xff\xbf";
    EXPECT_EQ(base64Encode(bytes), "+/+/");
    EXPECT_EQ(base64Encode(bytes, Base64Alphabet::UrlSafe), "-_-_");
    auto back = base64Decode("-_-_", Base64Alphabet::UrlSafe);
    ASSERT_TRUE(back);
    EXPECT_EQ(back.value(), bytes);
    EXPECT_FALSE(base64Decode("-_-_"));  // not the standard alphabet
    EXPECT_FALSE(base64Decode("+/+/", Base64Alphabet::UrlSafe));
}

TEST(RadixEncodings, AllByteValuesRoundTripInEveryForm) {
    std::string all;
    // An int counter can reach 256 and end the loop, which a one-byte counter could not.
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    for (std::size_t length = 0; length <= all.size(); length += 37) {
        // The added length % 7 bytes vary the remainder: the inputs are 0, 39, 78, 117, 149, 188
        // and 227 bytes long, so some end on a whole group and others inside one.
        const std::string bytes = all.substr(0, length) + all.substr(0, length % 7);
        for (bool padded : {true, false}) {
            for (auto a : {Base64Alphabet::Standard, Base64Alphabet::UrlSafe}) {
                auto back = base64Decode(base64Encode(bytes, a, padded), a, padded);
                ASSERT_TRUE(back);
                EXPECT_EQ(back.value(), bytes);
            }
            for (auto a : {Base32Alphabet::Standard, Base32Alphabet::ExtendedHex}) {
                auto back = base32Decode(base32Encode(bytes, a, padded), a, padded);
                ASSERT_TRUE(back);
                EXPECT_EQ(back.value(), bytes);
            }
        }
    }
}

struct Refusal {
    const char* text;
    // What the decoder is told to expect, not whether the text has padding.
    bool padded;
    Code code;
    // For BadLength this is the length of the text; for BadPadding the first "="; for NonZeroBits
    // the last symbol before any padding.
    std::size_t position;
};

TEST(RadixEncodings, Base64RefusesWhatNoEncoderWrites) {
    // The length is judged before the padding, so "Zg=" is BadLength and not BadPadding. Two
    // symbols carry 12 bits for one byte, leaving four that must be zero: "h" is 33, 100001, and
    // its low four bits are 0001. Three symbols leave two such bits, and "9" is 61, 111101, ending
    // in 01. Refusing these keeps one text per byte string.
    const Refusal cases[] = {
        {"Zm9v$mFy", true, Code::BadCharacter, 4},
        {"Zm9v YmFy", false, Code::BadCharacter, 4},  // white space is not skipped
        {"Zm9vYmFy\n", false, Code::BadCharacter, 8},
        {"Zm8", true, Code::BadLength, 3},             // padding left out
        {"Zm8=", false, Code::BadPadding, 3},          // padding where none is allowed
        {"Zg=", true, Code::BadLength, 3},
        {"Zg===", true, Code::BadLength, 5},
        {"Z===", true, Code::BadPadding, 1},           // one symbol cannot hold a byte
        {"====", true, Code::BadPadding, 0},
        {"Zm=v", true, Code::BadPadding, 2},           // padding inside the text
        {"Zm9vY", false, Code::BadLength, 5},          // ends inside a byte
        {"Zh==", true, Code::NonZeroBits, 1},          // "h" sets bits below the byte of "Zg=="
        {"Zm9=", true, Code::NonZeroBits, 2},
        {"Zm9", false, Code::NonZeroBits, 2},
    };
    for (const auto& c : cases) {
        auto result = base64Decode(c.text, Base64Alphabet::Standard, c.padded);
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error().code, c.code) << c.text << ": " << result.error().localizedDescription;
        EXPECT_EQ(result.error().position, c.position) << c.text;
        // Base32 refusals use the same codes, so the message has to say which encoding was being
        // read.
        EXPECT_NE(result.error().localizedDescription.find("Base64"), std::string::npos);
    }
}

TEST(RadixEncodings, Base32RefusesWhatNoEncoderWrites) {
    // A symbol holds five bits, so three make 15: one byte and seven bits over, more than a whole
    // spare symbol, which no encoder writes. With padding that is BadPadding at the first "=",
    // without it BadLength. Two symbols leave two spare bits; "Z" is 25, 11001, and ends in 01,
    // where "Y", 11000, ends in 00.
    const Refusal cases[] = {
        {"mzxw6===", true, Code::BadCharacter, 0},     // lowercase is not the alphabet
        {"MZXW1===", true, Code::BadCharacter, 4},     // "1" is not in the standard alphabet
        {"MZXW6==", true, Code::BadLength, 7},
        {"MZX=====", true, Code::BadPadding, 3},       // three symbols hold no whole bytes
        {"M=======", true, Code::BadPadding, 1},
        {"MZX", false, Code::BadLength, 3},
        {"MZXW6===", false, Code::BadPadding, 5},
        {"MZ======", true, Code::NonZeroBits, 1},      // "Z" sets bits below "MY======"'s byte
    };
    for (const auto& c : cases) {
        auto result = base32Decode(c.text, Base32Alphabet::Standard, c.padded);
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error().code, c.code) << c.text << ": " << result.error().localizedDescription;
        EXPECT_EQ(result.error().position, c.position) << c.text;
    }
    EXPECT_FALSE(base32Decode("MZXW6===", Base32Alphabet::ExtendedHex));  // "W" is past "V"
}

}  // namespace
