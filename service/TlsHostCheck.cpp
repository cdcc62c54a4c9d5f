#include "service/TlsHostCheck.h"

#include <curl/curl.h>

#include "platform/Text.h"

namespace {

std::string unbracketed(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return host;
}

}  // namespace

bool TlsHostCheck::allows(const std::string& url) {
    if (tlsHost_.empty()) return true;
    if (auto known = checked_.find(url); known != checked_.end()) return known->second;
    CURLU* u = curl_url();
    bool ok = false;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && platform::asciiLower(scheme) != "https") {
            ok = true;
        } else if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            ok = platform::asciiLower(unbracketed(host)) == platform::asciiLower(unbracketed(tlsHost_));
        }
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(u);
    if (checked_.size() >= kCacheSize) checked_.clear();
    checked_.emplace(url, ok);
    return ok;
}
