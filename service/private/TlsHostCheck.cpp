/*
 * Parses an address with curl's URL functions and remembers the resulting certificate name, or the
 * refusal, under the exact address text.
 */
#include "service/private/TlsHostCheck.h"

#include "platform/Text.h"

namespace {

std::string unbracketed(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return host;
}

}  // namespace

std::optional<std::string> TlsHostCheck::peer(const curl::Library& api, const std::string& url) {
    // The stored value may itself be empty: that is a remembered refusal, not a miss.
    if (auto known = checked_.find(url); known != checked_.end()) return known->second;
    CURLU* u = api.url();
    std::optional<std::string> name;
    if (api.url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        // A plain address is answered with "" before its host is looked at.
        if (api.url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && platform::asciiLower(scheme) != "https") {
            name = std::string();
        } else if (api.url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            const std::string found = unbracketed(host);
            if (tlsHost_.empty() || platform::asciiLower(found) == platform::asciiLower(unbracketed(tlsHost_)))
                name = found;
        }
        // Both pointers start null, so freeing them is fine whichever branch ran.
        api.free(scheme);
        api.free(host);
    }
    api.url_cleanup(u);
    // The 65th distinct address empties the map first.
    if (checked_.size() >= kCacheSize) checked_.clear();
    checked_.emplace(url, name);
    return name;
}
