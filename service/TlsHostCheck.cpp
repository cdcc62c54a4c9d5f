/*
 * Decides whether a URL may be requested when one TLS host is configured: an address with a scheme
 * other than https passes, the rest must name that host, and one that curl cannot parse is
 * refused. The verdict is kept per URL, which spares a repeated address the parsing.
 */
#include "service/TlsHostCheck.h"

#include "platform/Text.h"

namespace {

std::string unbracketed(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return host;
}

}  // namespace

bool TlsHostCheck::allows(const curl::Library& api, const std::string& url) {
    if (tlsHost_.empty()) return true;
    if (auto known = checked_.find(url); known != checked_.end()) return known->second;
    CURLU* u = api.url();
    bool ok = false;
    if (api.url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (api.url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && platform::asciiLower(scheme) != "https") {
            ok = true;
        } else if (api.url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            // Brackets and letter case do not count: "[::1]" equals "::1".
            ok = platform::asciiLower(unbracketed(host)) == platform::asciiLower(unbracketed(tlsHost_));
        }
        api.free(scheme);
        api.free(host);
    }
    api.url_cleanup(u);
    if (checked_.size() >= kCacheSize) checked_.clear();
    checked_.emplace(url, ok);
    return ok;
}
