/*
 * Looks up seven OpenSSL functions by name once per process and uses them to tighten one SSL_CTX
 * at a time. open must have succeeded before apply, which returns false while api_ is null. The
 * resolved table is a function-local static shared by all TlsFloor objects, and each object holds
 * just a pointer into it.
 */
#include "service/private/TlsFloor.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <memory>

#include "platform/SharedLibrary.h"

// clang-format off
#define FAREPAY_TLS_ENTRIES(X)                                                                     \
    X(SSL_CTX_ctrl) X(SSL_CTX_get_security_level) X(SSL_CTX_set_security_level) X(SSL_CTX_get0_param) \
    X(X509_VERIFY_PARAM_set_hostflags) X(X509_VERIFY_PARAM_set1_host) X(X509_VERIFY_PARAM_set1_ip_asc)
// clang-format on

struct TlsFloor::Library {
// decltype takes the type from OpenSSL's own header, so a call through the pointer is checked like
// a direct one.
#define FAREPAY_TLS_MEMBER(name) decltype(&::name) name = nullptr;
    FAREPAY_TLS_ENTRIES(FAREPAY_TLS_MEMBER)
#undef FAREPAY_TLS_MEMBER
};

namespace {

// inet_pton takes no brackets: "::1" is an address, "[::1]" is not. Sixteen bytes hold the larger,
// IPv6 result.
bool isAddress(const std::string& peer) {
    unsigned char bytes[16];
    return inet_pton(AF_INET, peer.c_str(), bytes) == 1 || inet_pton(AF_INET6, peer.c_str(), bytes) == 1;
}

}  // namespace

bool TlsFloor::open(std::string& error) {
    struct Opened {
        std::unique_ptr<const Library> library;
        std::string error;
    };
    // Resolved once and kept, like the library (never closed).
    static const Opened opened = [] {
        // A failure is kept as well: later calls report the first error again without another
        // attempt.
        platform::SharedLibrary shared(kLibraryFile);
        auto api = std::make_unique<Library>();
#define FAREPAY_TLS_RESOLVE(name) shared.resolve(api->name, #name);
        FAREPAY_TLS_ENTRIES(FAREPAY_TLS_RESOLVE)
#undef FAREPAY_TLS_RESOLVE
        if (!shared.ok()) return Opened{nullptr, shared.error()};
        return Opened{std::move(api), {}};
    }();
    api_ = opened.library.get();
    if (!api_) error = opened.error;
    return api_ != nullptr;
}

bool TlsFloor::apply(void* sslContext, const std::string& peer) const {
    if (!api_ || !sslContext) return false;
    auto* ctx = static_cast<SSL_CTX*>(sslContext);
    const Library& api = *api_;
    // SSL_CTX_get/set_min_proto_version are macros over SSL_CTX_ctrl.
    const long minimum = api.SSL_CTX_ctrl(ctx, SSL_CTRL_GET_MIN_PROTO_VERSION, 0, nullptr);
    // Zero means that no minimum is set. A context already at TLS 1.3 is left there, since the
    // floor must not lower it.
    if ((minimum == 0 || minimum < TLS1_2_VERSION) &&
        api.SSL_CTX_ctrl(ctx, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr) != 1)
        return false;
    if (api.SSL_CTX_get_security_level(ctx) < kMinSecurityLevel) api.SSL_CTX_set_security_level(ctx, kMinSecurityLevel);
    X509_VERIFY_PARAM* param = api.SSL_CTX_get0_param(ctx);
    if (!param) return false;
    api.X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // OpenSSL matches addresses and host names against different kinds of certificate entry, so
    // the peer's form picks the setter.
    return isAddress(peer) ? api.X509_VERIFY_PARAM_set1_ip_asc(param, peer.c_str()) == 1
                           : api.X509_VERIFY_PARAM_set1_host(param, peer.c_str(), peer.size()) == 1;
}
