// GET parameters as a query string, each name and value percent-encoded by curl.
#include "platform/Log.h"
#include "service/private/CurlLibrary.h"
#include "service/HttpTransport.h"

std::string HttpTransport::queryString(const JSON& parameters) {
    if (!parameters.is_object() || parameters.empty()) return {};
    std::string error;
    const curl::Library* api = curl::open(curl::kLibraryFile, error);
    if (!api) {
        // The request cannot go out either; the transport reports why.
        platform::log("No query string: %@", {error});
        return {};
    }
    std::string out;
    for (const auto& [key, value] : parameters.items()) {
        const std::string v = value.is_string() ? value.get<std::string>()
                                                : value.dump(-1, ' ', false, JSON::error_handler_t::replace);
        char* k = api->easy_escape(nullptr, key.data(), static_cast<int>(key.size()));
        char* e = api->easy_escape(nullptr, v.data(), static_cast<int>(v.size()));
        if (!out.empty()) out.push_back('&');
        out += k ? k : "";
        out.push_back('=');
        out += e ? e : "";
        api->free(k);
        api->free(e);
    }
    return out;
}
