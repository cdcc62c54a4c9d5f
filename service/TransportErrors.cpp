/*
 * Fills in error values and makes foreign text fit to show in them.
 */
#include "service/TransportErrors.h"

namespace transport {

Error makeError(const char* domain, long code, std::string description) {
    Error e;
    e.domain = domain;
    e.code = code;
    e.localizedDescription = std::move(description);
    return e;
}

std::string printable(const std::string& text, std::size_t limit) {
    std::string out;
    for (unsigned char c : text) {
        // The dots come on top of the limit: 100 bytes with a limit of 80 give 83.
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        out.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
    }
    return out;
}

}  // namespace transport
