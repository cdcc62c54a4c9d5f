// Expected values computed with the openssl command line, e.g.
//   printf 'abc' | openssl dgst -md5
//   printf 'abc' | openssl enc -des-ede3 -K $(printf '7f3a9c2e5b8d1f4a6c0e9b2d' | xxd -p) -nosalt -A -base64
#include <gtest/gtest.h>

#include "service/crypto/Crypto.h"

namespace {

using namespace std::string_literals;

// 24 characters used as they stand, not as hex digits: three DES keys of 8 bytes each.
constexpr std::string_view kKey = "7f3a9c2e5b8d1f4a6c0e9b2d";

// Digests are expected as upper-case hex. The Vietnamese input is hashed as its UTF-8 bytes.
TEST(CryptoDigest, MatchesOpenSslVectors) {
    struct Case {
        std::string input, md5, sha1;
    };
    // The s suffix on the last input keeps all 5 bytes; without it the string would end at the NUL
    // and the case would hash only "ab".
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"Mật khẩu 1", "3F6EC645287991131CE3CA9B49F49823", "ED1556EF9908EB857C497DB1FBC5C73D4C4BD334"},
        // printf 'ab\0cd' | openssl dgst -md5: the primitive hashes every byte it is given.
        {"ab\0cd"s, "5D622B3D4D8CC07754FD386E7F29326E", "CF76BF81EDBF067731A98C6B7D2EB28824D38027"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crypto::md5Hex(c.input), c.md5) << c.input;
        EXPECT_EQ(crypto::sha1Hex(c.input), c.sha1) << c.input;
    }
}

// RFC 4231, test cases 1 and 2.
TEST(CryptoHmac, MatchesTheRfcVectors) {
    // The key is 20 bytes of 0x0b, as the RFC gives it, and not text.
    EXPECT_EQ(crypto::hmacSha256Hex(std::string(20, '\x0b'), "Hi There"),
              "B0344C61D8DB38535CA8AFCEAF0BF12B881DC200C9833DA726E9376C2E32CFF7");
    EXPECT_EQ(crypto::hmacSha256Hex("Jefe", "what do ya want for nothing?"),
              "5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843");
    // The keys differ in the last letter only, so a key that was cut short or ignored would show.
    EXPECT_NE(crypto::hmacSha256Hex("Jefe", "a"), crypto::hmacSha256Hex("Jefx", "a"));
}

TEST(CryptoRandom, GivesTheBytesAskedForAndNeverTheSameTwice) {
    const auto a = crypto::randomBytes(32), b = crypto::randomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    // Two equal draws of 32 bytes have a chance of 1 in 2^256, so equality means a broken source.
    EXPECT_NE(a, b);
}

TEST(CryptoBase64, EncodesStandardAlphabetWithPadding) {
    EXPECT_EQ(crypto::base64Encode(""), "");
    EXPECT_EQ(crypto::base64Encode("A"), "QQ==");
    EXPECT_EQ(crypto::base64Encode("AB"), "QUI=");
    EXPECT_EQ(crypto::base64Encode("ABC"), "QUJD");
    // These bits split into 62, 63, 63 and 62, which reach the two symbols where the standard and
    // URL-safe alphabets differ.
    EXPECT_EQ(crypto::base64Encode("\xfb\xff\xfe"s), "+//+");
    // Long input: no line breaks.
    const std::string encoded = crypto::base64Encode(std::string(300, 'x'));
    // 300 bytes are 100 groups of three, each giving four symbols, so there is neither padding nor
    // room for a line break.
    EXPECT_EQ(encoded.size(), 400u);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
}

// Bad input gives an empty string and not an exception, which is also the result for empty input;
// a caller cannot tell the two apart.
TEST(CryptoBase64, DecodeRule) {
    struct Case {
        std::string text, bytes;
    };
    // Six symbols carry 36 bits, enough for four bytes with 4 bits over, so "QUJDRA" decodes
    // without padding. In "QUJDR" the fifth symbol adds only 6 bits, less than a byte, and the
    // whole text is refused.
    const Case cases[] = {
        {"QUJD", "ABC"},
        {"QUJDRA==", "ABCD"},
        {"QUJDRA", "ABCD"},             // padding may be left out
        {" QU\nJD\tRA = = ", "ABCD"},   // white space ignored
        {"+//+", "\xfb\xff\xfe"s},
        {"QUJD$A==", ""},               // a character outside the alphabet
        {"QUJD-_==", ""},               // the URL-safe alphabet is not this one
        {"QUJDR", ""},                  // a single symbol left over
        {"Q", ""},
        {"", ""},
        {"====", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crypto::base64Decode(c.text), c.bytes) << "[" << c.text << "]";
    }
}

// Padding adds 1 to 8 bytes and is always present: "abc" gets 5 and fills one block, the 15 bytes
// of "hello world, 16" get 1, and "12345678" gets a whole block more, 16 in all.
TEST(CryptoTripleDes, EnciphersLikeOpenSsl) {
    struct Case {
        std::string plain, base64;
        std::size_t cipherBytes;
    };
    const Case cases[] = {
        {"", "jzGYTHT1KMk=", 8},                      // padding only: one block, 12 Base64 characters
        {"abc", "RczKot8IL+M=", 8},
        {"12345678", "4XpEmujk8ECPMZhMdPUoyQ==", 16},   // a whole block of padding: 24 characters
        {"hello world, 16", "YBoZzy53+hiZBniaD6ZKiA==", 16},
        {"Mật khẩu 1", "BN7zm9VHPwOZ5HlMrEL3tg==", 16},
    };
    for (const auto& c : cases) {
        const auto result = crypto::tripleDesEcb(true, kKey, c.plain);
        ASSERT_EQ(result.status, crypto::CipherStatus::Success) << c.plain;
        EXPECT_EQ(result.bytes.size(), c.cipherBytes) << c.plain;
        EXPECT_EQ(crypto::base64Encode(result.bytes), c.base64) << c.plain;

        // Deciphers the expected text from the table and not the result above, so an error shared
        // by both directions cannot cancel itself out.
        const auto back = crypto::tripleDesEcb(false, kKey, crypto::base64Decode(c.base64));
        ASSERT_EQ(back.status, crypto::CipherStatus::Success) << c.plain;
        EXPECT_EQ(back.bytes, c.plain);
    }
}

// The first 24 of these 32 characters are kKey, so the result must equal the "abc" row above.
TEST(CryptoTripleDes, UsesOnlyTheFirst24KeyBytes) {
    const auto result = crypto::tripleDesEcb(true, "7f3a9c2e5b8d1f4a6c0e9b2d5f8a1c3e", "abc");
    EXPECT_EQ(crypto::base64Encode(result.bytes), "RczKot8IL+M=");
}

TEST(CryptoTripleDes, Failures) {
    using S = crypto::CipherStatus;
    // `capacity` is the most output the caller allows. SIZE_MAX leaves it unlimited, so those
    // cases fail for their own reason.
    struct Case {
        const char* what;
        bool encrypt;
        std::string key, input;
        std::size_t capacity;
        S status;
    };
    // One valid block enciphered under kKey. With another key it has the right length but its
    // padding does not check out, so the failure is DecodeError and not AlignmentError.
    const std::string block = crypto::base64Decode("jzGYTHT1KMk=");
    // "abc" pads to 8 bytes, so a capacity of 7 is one too few. The 10-byte input to decipher is
    // not a multiple of 8.
    const Case cases[] = {
        {"short key", true, "0123456789", "abc", SIZE_MAX, S::ParamError},
        {"output longer than the buffer", true, std::string(kKey), "abc", 7, S::BufferTooSmall},
        {"not whole blocks", false, std::string(kKey), "abcdefghij", SIZE_MAX, S::AlignmentError},
        {"nothing to decipher", false, std::string(kKey), "", SIZE_MAX, S::DecodeError},
        // openssl enc -d with this key reports "bad decrypt" for the same block.
        {"wrong key: bad padding", false, "aaaaaaaaaaaaaaaaaaaaaaaa", block, SIZE_MAX, S::DecodeError},
    };
    for (const auto& c : cases) {
        const auto result = crypto::tripleDesEcb(c.encrypt, c.key, c.input, c.capacity);
        EXPECT_EQ(result.status, c.status) << c.what;
        // A failure must leave no partial output that could be taken for a result.
        EXPECT_TRUE(result.bytes.empty()) << c.what;
    }
}

// Pins both the numbers and the texts of the failures, so neither can change unnoticed.
TEST(CryptoTripleDes, FailureTexts) {
    using S = crypto::CipherStatus;
    const std::pair<S, const char*> table[] = {
        {S::ParamError, "PARAM ERROR"},       {S::BufferTooSmall, "BUFFER TOO SMALL"},
        {S::MemoryFailure, "MEMORY FAILURE"}, {S::AlignmentError, "ALIGNMENT"},
        {S::DecodeError, "DECODE ERROR"},     {S::Unimplemented, "UNIMPLEMENTED"},
    };
    // The codes run down by one per row, from -4300 for ParamError to -4305 for Unimplemented, so
    // the rows must stay in this order.
    std::int32_t expectedCode = -4300;
    for (const auto& [status, text] : table) {
        EXPECT_EQ(static_cast<std::int32_t>(status), expectedCode--);
        EXPECT_EQ(crypto::cipherFailureText(status), text);
    }
}

}  // namespace
