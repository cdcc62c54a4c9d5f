// Expected values computed with the openssl command line; each case notes how.
#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <memory>

#include "platform/Environment.h"
#include "service/BuildSettings.h"
#include "service/Encryption.h"

namespace {

using namespace std::string_literals;

constexpr const char* kKey = "7f3a9c2e5b8d1f4a6c0e9b2d5f8a1c3e";
constexpr const char* kSalt = "k7q2xm";

TEST(Encryption, StartsWithEmptyProperties) {
    const Encryption e;
    for (const auto* p : {&e.username, &e.password, &e.passMd5, &e.timeMd5, &e.datasign, &e.datasignData, &e.account,
                          &e.accountInfor}) {
        EXPECT_EQ(*p, "");
    }
    EXPECT_FALSE(e.requestData.has_value());
}

TEST(Encryption, DefaultKeyIsTheCipherKeySetting) {
    EXPECT_EQ(Encryption().doCipher("abc", 0), Encryption(buildsettings::CipherKey, kSalt).doCipher("abc", 0));
}

TEST(Encryption, DigestsAreUppercaseHexOfFixedLength) {
    const Encryption e(kKey, kSalt);
    EXPECT_EQ(e.md5(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(e.SHA1(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    EXPECT_EQ(e.md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    for (const std::string text : {"", "a", "0981234567", "Mật khẩu 1", "a much longer text than one block of md5 input ..."}) {
        EXPECT_EQ(e.md5(text).size(), 32u);
        EXPECT_EQ(e.SHA1(text).size(), 40u);
        EXPECT_EQ(e.md5(text).find_first_of("abcdef"), std::string::npos);
        EXPECT_EQ(e.SHA1(text).find_first_of("abcdef"), std::string::npos);
    }
}

TEST(Encryption, TextIsHashedUpToItsFirstNul) {
    const Encryption e(kKey, kSalt);
    // printf 'ab' | openssl dgst -md5 / -sha1
    EXPECT_EQ(e.md5("ab\0cd"s), "187EF4436122D1CC2F40DC2B92F0EBA0");
    EXPECT_EQ(e.SHA1("ab\0cd"s), "DA23614E02469A0D7C7BD1BDAB5C9C474B1904DC");
    EXPECT_EQ(e.md5("\0secret"s), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(Encryption, DoCipherEnciphersToBase64) {
    const Encryption e(kKey, kSalt);
    // printf '%s' TEXT | openssl enc -des-ede3 -K $(printf 7f3a9c2e5b8d1f4a6c0e9b2d | xxd -p) -nosalt -A -base64
    EXPECT_EQ(e.doCipher("", 0), "jzGYTHT1KMk=");
    EXPECT_EQ(e.doCipher("abc", 0), "RczKot8IL+M=");
    EXPECT_EQ(e.doCipher("12345678", 0), "4XpEmujk8ECPMZhMdPUoyQ==");
    EXPECT_EQ(e.doCipher("Mật khẩu 1", 0), "BN7zm9VHPwOZ5HlMrEL3tg==");
    // Any action other than 1 enciphers.
    EXPECT_EQ(e.doCipher("abc", 7), "RczKot8IL+M=");
}

TEST(Encryption, DoCipherRoundTrip) {
    const Encryption e(kKey, kSalt);
    for (const std::string text : {"", "a", "1234567", "12345678", "123456789", "Passw0rd!Passw0rd!Passw0rd!"}) {
        const std::string cipher = e.doCipher(text, 0);
        const std::size_t cipherBytes = (text.size() / 8 + 1) * 8;
        EXPECT_EQ(cipher.size(), 4 * ((cipherBytes + 2) / 3)) << text;
        EXPECT_EQ(e.doCipher(cipher, 1), text);
    }
}

TEST(Encryption, DecipheredBytesReadAsAscii) {
    const Encryption e(kKey, kSalt);
    // Non-ASCII bytes cannot be ASCII text; each shows as U+FFFD, so the result stays valid UTF-8.
    EXPECT_EQ(e.doCipher(e.doCipher("\xC3\xA9t\xC3\xA9", 0), 1), "\uFFFD\uFFFDt\uFFFD\uFFFD");
}

TEST(Encryption, CipherFailuresReturnTheirTexts) {
    const Encryption e(kKey, kSalt);
    EXPECT_EQ(e.doCipher("QUJD", 1), "ALIGNMENT");            // 3 bytes: not a whole block
    EXPECT_EQ(e.doCipher("", 1), "DECODE ERROR");             // no bytes at all
    EXPECT_EQ(e.doCipher("not*base64", 1), "DECODE ERROR");   // not Base64: decodes to no bytes
    EXPECT_EQ(Encryption("aaaaaaaaaaaaaaaaaaaaaaaa", kSalt).doCipher("jzGYTHT1KMk=", 1), "DECODE ERROR");
    EXPECT_EQ(Encryption("short", kSalt).doCipher("abc", 0), "PARAM ERROR");
}

TEST(Encryption, TrippleDesDerivesKeyFromSha1) {
    Encryption e(kKey, kSalt);
    e.trippleDes("hello");
    // printf hello | openssl dgst -sha1
    EXPECT_EQ(e.datasignData, "aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d");
    // printf hello | openssl enc -des-ede3 -K $(printf aaf4c61ddcc5e8a2dabede0f | xxd -p) -nosalt -A -base64
    ASSERT_TRUE(e.requestData.has_value());
    EXPECT_EQ(*e.requestData, "E763H6++cLI=");
    // The new key stays for later ciphers.
    EXPECT_EQ(e.doCipher("hello", 0), "E763H6++cLI=");
}

TEST(Encryption, TrippleDesAndPassword) {
    Encryption e(kKey, kSalt);
    e.trippleDesAndPassword("0981234567", "Secret1");
    EXPECT_EQ(e.username, "0981234567");
    EXPECT_EQ(e.password, "Secret1");
    // printf Secret1 | openssl dgst -md5
    EXPECT_EQ(e.passMd5, "d6cb2342e44efb6dd628276f36da2359");
    // printf '0981234567 d6cb...2359' | openssl dgst -sha1 (uppercased)
    EXPECT_EQ(e.datasign, "35949D784BE71EBFEF7DEF362883435B72B5499F");
    // ... | openssl enc -des-ede3 -K $(printf 35949d784be71ebfef7def36 | xxd -p) -nosalt -A -base64
    EXPECT_EQ(e.accountInfor, "w1ZwkGz6l+TQ1Ad+dGlva7JxHL7suqBM5cpwitdAc2gfYuzwFqQStJLPwOdyoqhj");
    EXPECT_EQ(e.doCipher("0981234567 d6cb2342e44efb6dd628276f36da2359", 0), e.accountInfor);

    Encryption absent(kKey, kSalt);
    absent.trippleDesAndPassword("x", std::nullopt);
    EXPECT_EQ(absent.password, "");
    EXPECT_EQ(absent.passMd5, "d41d8cd98f00b204e9800998ecf8427e");
}

class EncryptionAtFixedTime : public ::testing::Test {
protected:
    void SetUp() override {
        saved_.reset(icu::TimeZone::createDefault());
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    }
    void TearDown() override { icu::TimeZone::setDefault(*saved_); }

    std::unique_ptr<icu::TimeZone> saved_;
};

TEST_F(EncryptionAtFixedTime, EncrytionAndPassword) {
    platform::Environment env;
    env.wallClock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); };
    platform::ScopedEnvironment scoped(std::move(env));

    Encryption e(kKey, kSalt);
    e.encrytionAndPassword("0981234567", "Secret1");
    EXPECT_EQ(e.username, "0981234567");
    EXPECT_EQ(e.passMd5, "d6cb2342e44efb6dd628276f36da2359");
    // 2023-11-14 22:13:20 UTC as "dd mm:hh:ss ms": printf '14 13:10:20 1320' | openssl dgst -md5
    EXPECT_EQ(e.timeMd5, "302585bb57331a9b6984391bb227917c");
    // M=$(printf '0981234567d6cb...2359302585...917ck7q2xm' | openssl dgst -md5); printf $M | openssl dgst -sha1
    EXPECT_EQ(e.datasign, "ac5aa9dbc150a68ed46f7ae7bd7c60fad12876f8");
}

}  // namespace
