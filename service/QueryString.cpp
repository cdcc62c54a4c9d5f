// GET parameters as a query string, each name and value percent-encoded by curl.
#include <curl/curl.h>

#include "service/HttpTransport.h"

std::string HttpTransport::queryString(const JSON& parameters) {
    if (!parameters.is_object()) return {};
    std::string out;
    for (const auto& [key, value] : parameters.items()) {
        const std::string v = value.is_string() ? value.get<std::string>()
                                                : value.dump(-1, ' ', false, JSON::error_handler_t::replace);
        char* k = curl_easy_escape(nullptr, key.data(), static_cast<int>(key.size()));
        char* e = curl_easy_escape(nullptr, v.data(), static_cast<int>(v.size()));
        if (!out.empty()) out.push_back('&');
        out += k ? k : "";
        out.push_back('=');
        out += e ? e : "";
        curl_free(k);
        curl_free(e);
    }
    return out;
}
