#pragma once
// Whether a request's address may go to the TLS base: an https address must name the host its
// certificate is checked against (an empty host allows every address), and which name the
// certificate must then carry. Operations use a handful of addresses, so each answer is kept;
// GET queries make addresses unbounded, so the cache starts over when it is full. Used by the
// transport's worker thread only.

#include <optional>
#include <string>
#include <unordered_map>

#include "service/private/CurlLibrary.h"

class TlsHostCheck {
public:
    explicit TlsHostCheck(std::string tlsHost) : tlsHost_(std::move(tlsHost)) {}
    bool allows(const curl::Library& api, const std::string& url) { return peer(api, url).has_value(); }
    // The name (host or IP address, without brackets) an https address's certificate must carry;
    // "" for a plain address; nothing when the address may not be sent.
    std::optional<std::string> peer(const curl::Library& api, const std::string& url);
    const std::string& host() const { return tlsHost_; }

private:
    static constexpr std::size_t kCacheSize = 64;
    std::string tlsHost_;
    std::unordered_map<std::string, std::optional<std::string>> checked_;
};
