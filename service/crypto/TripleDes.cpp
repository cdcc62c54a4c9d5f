/*
 * Enciphers or deciphers one whole text with triple-DES through the libcrypto table and words the
 * resulting status. The arguments are checked before the library is touched, so a bad key or
 * length is reported as such even where libcrypto cannot be loaded. Bytes are returned only with
 * Success.
 */
#include "service/crypto/Crypto.h"

#include "service/crypto/OpenSsl.h"

#include <memory>
#include <vector>

namespace crypto {

namespace {

constexpr std::size_t kKeyLength = 24;
constexpr std::size_t kBlock = 8;

// Deleter that carries the table, as the free function is known only at run time.
struct CtxFree {
    const OpenSsl* api;
    void operator()(EVP_CIPHER_CTX* ctx) const { api->EVP_CIPHER_CTX_free(ctx); }
};

const unsigned char* bytesOf(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

}  // namespace

std::string cipherFailureText(CipherStatus status) {
    switch (status) {
        case CipherStatus::Success: return {};
        case CipherStatus::ParamError: return "PARAM ERROR";
        case CipherStatus::BufferTooSmall: return "BUFFER TOO SMALL";
        case CipherStatus::MemoryFailure: return "MEMORY FAILURE";
        case CipherStatus::AlignmentError: return "ALIGNMENT";
        case CipherStatus::DecodeError: return "DECODE ERROR";
        case CipherStatus::Unimplemented: return "UNIMPLEMENTED";
    }
    // Reached by a number cast to the enum that matches no enumerator.
    return "UNIMPLEMENTED";
}

CipherResult tripleDesEcb(bool encrypt, std::string_view key, std::string_view input, std::size_t outputCapacity) {
    if (key.size() < kKeyLength) {
        return {CipherStatus::ParamError, {}};
    }
    // EVP_CipherUpdate takes an int length. The spare block keeps the padded length within the
    // same range.
    if (input.size() > static_cast<std::size_t>(INT32_MAX) - kBlock) {
        return {CipherStatus::ParamError, {}};
    }
    // Deciphering needs whole blocks; PKCS#7 makes every cipher text at least one block.
    if (!encrypt && (input.empty() || input.size() % kBlock != 0)) {
        // Empty input has to be told apart here, since 0 % 8 is 0 as well.
        return {input.empty() ? CipherStatus::DecodeError : CipherStatus::AlignmentError, {}};
    }
    // Enciphering adds 1..8 bytes of padding; deciphering produces at most the input's length.
    const std::size_t needed = encrypt ? (input.size() / kBlock + 1) * kBlock : input.size();
    // Only the enciphered size is exact in advance: 5 bytes give 8, and 8 give 16. Deciphering 16
    // bytes gives 8 to 15, so a capacity of 10 may do, and that case is judged after the padding
    // is gone.
    if (encrypt && needed > outputCapacity) {
        return {CipherStatus::BufferTooSmall, {}};
    }

    const OpenSsl* api = openssl();
    if (api == nullptr) {
        return {CipherStatus::Unimplemented, {}};
    }
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(api->EVP_CIPHER_CTX_new(), CtxFree{api});
    if (!ctx) {
        return {CipherStatus::MemoryFailure, {}};
    }
    // ECB has no initialisation vector, hence the last null. The cipher reads 24 key bytes, which
    // the length check above guarantees.
    if (api->EVP_CipherInit_ex(ctx.get(), api->EVP_des_ede3_ecb(), nullptr, bytesOf(key.data()), nullptr,
                               encrypt ? 1 : 0) != 1) {
        return {CipherStatus::ParamError, {}};
    }
    api->EVP_CIPHER_CTX_set_padding(ctx.get(), 1);

    // EVP_CipherUpdate may hold back the last block while deciphering, so leave room for it.
    std::vector<unsigned char> out(needed + kBlock, 0);
    int produced = 0;
    if (api->EVP_CipherUpdate(ctx.get(), out.data(), &produced, bytesOf(input.data()), static_cast<int>(input.size())) != 1) {
        return {CipherStatus::ParamError, {}};
    }
    int tail = 0;
    // The final block goes right behind what Update wrote; `produced` may be 0 when one block was
    // deciphered.
    if (api->EVP_CipherFinal_ex(ctx.get(), out.data() + produced, &tail) != 1) {
        // The only way Final fails here is a wrong padding after deciphering.
        return {CipherStatus::DecodeError, {}};
    }
    const std::size_t total = static_cast<std::size_t>(produced) + static_cast<std::size_t>(tail);
    if (total > outputCapacity) {
        return {CipherStatus::BufferTooSmall, {}};
    }
    return {CipherStatus::Success, std::string(reinterpret_cast<const char*>(out.data()), total)};
}

}  // namespace crypto
