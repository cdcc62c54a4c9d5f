/*
 * Builds the transport's errors and records in userInfo whether the request was written, which
 * couldHaveReachedServer reads back to tell if the server may have seen it.
 */
#include "service/private/TransportErrors.h"

#include "service/HttpTransport.h"

namespace transport {

Error makeError(const char* domain, long code, std::string description) {
    Error e;
    e.domain = domain;
    e.code = code;
    e.localizedDescription = std::move(description);
    return e;
}

namespace {
constexpr const char* kRequestWrittenKey = "requestWritten";
}  // namespace

// A later mark replaces an earlier one.
void markRequestWritten(Error& error, bool written) {
    const std::string key = kRequestWrittenKey;
    const std::string value(1, written ? '1' : '0');
    error.userInfo.insert_or_assign(key, value);
}

Error unsentError(long code, std::string description) {
    Error e = makeError(kNetworkErrorDomain, code, std::move(description));
    markRequestWritten(e, false);
    return e;
}

bool couldHaveReachedServer(const Error& error) {
    if (error.domain == kRequestErrorDomain) return false;  // never handed to the network
    // Only an explicit "0" rules the server out; an unmarked network error counts as possibly
    // delivered.
    if (error.domain == kNetworkErrorDomain) return error.userInfoValue(kRequestWrittenKey) != "0";
    return true;  // an answer came back
}

std::string printable(const std::string& text, std::size_t limit) {
    std::string out;
    for (unsigned char c : text) {
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        out.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
    }
    return out;
}

}  // namespace transport
