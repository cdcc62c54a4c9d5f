#pragma once
// OpenSSL's libcrypto, opened at the first digest, MAC, random or cipher call instead of linked
// (platform/SharedLibrary.h): linked, its thousands of relocations are paid at every start,
// before the first screen, which uses none of it. Entry points typed with OpenSSL's own
// prototypes.

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace crypto {

// clang-format off
#define FAREPAY_OPENSSL_ENTRIES(X)                                                                       \
    X(EVP_Digest) X(EVP_md5) X(EVP_sha1) X(EVP_CIPHER_CTX_new)                                        \
    X(EVP_CIPHER_CTX_free) X(EVP_CIPHER_CTX_set_padding) X(EVP_CipherInit_ex) X(EVP_CipherUpdate)      \
    X(EVP_CipherFinal_ex) X(EVP_des_ede3_ecb) X(EVP_sha256) X(HMAC) X(RAND_bytes)
// clang-format on

struct OpenSsl {
#define FAREPAY_OPENSSL_MEMBER(name) decltype(&::name) name = nullptr;
    FAREPAY_OPENSSL_ENTRIES(FAREPAY_OPENSSL_MEMBER)
#undef FAREPAY_OPENSSL_MEMBER
};

inline constexpr const char* kLibcryptoFile = "libcrypto.so.3";

// Opened once for the process; null where it cannot be (the log says why, once), and then
// every primitive fails: digests, MACs and random bytes give no text, ciphers "UNIMPLEMENTED".
const OpenSsl* openssl();

}  // namespace crypto
