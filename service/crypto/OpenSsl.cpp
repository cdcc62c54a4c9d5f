/*
 * Resolves libcrypto's functions into one table on the first call and hands out the same pointer
 * afterwards. Concurrent first callers wait for that single attempt, and a failed one is not
 * repeated.
 */
#include "service/crypto/OpenSsl.h"

#include <memory>

#include "platform/Log.h"
#include "platform/SharedLibrary.h"

namespace crypto {

const OpenSsl* openssl() {
    static const std::unique_ptr<const OpenSsl> library = []() -> std::unique_ptr<const OpenSsl> {
        platform::SharedLibrary shared(kLibcryptoFile);
        auto api = std::make_unique<OpenSsl>();
#define FAREPAY_OPENSSL_RESOLVE(name) shared.resolve(api->name, #name);
        FAREPAY_OPENSSL_ENTRIES(FAREPAY_OPENSSL_RESOLVE)
#undef FAREPAY_OPENSSL_RESOLVE
        if (shared.ok()) return api;
        platform::log("No digests or ciphers: %@", {shared.error()});
        return nullptr;
    }();
    return library.get();
}

}  // namespace crypto
