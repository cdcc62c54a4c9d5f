/*
 * Masks scanned codes for the log and handles the one-time marker: isOneTime tells whether a code
 * holds it, and paymentInfo gives the code without it.
 */
#include "screens/payment/ScannedCode.h"

#include <vector>

namespace scanned_code {

std::string masked(const std::string& code) {
    // Split into UTF-8 characters so a star never stands for half a character.
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < code.size();) {
        std::size_t len = 1;
        while (i + len < code.size() && (static_cast<unsigned char>(code[i + len]) & 0xC0) == 0x80) ++len;
        chars.push_back(code.substr(i, len));
        i += len;
    }
    const std::size_t n = chars.size();
    // With 20 characters 4 stay at each end and 12 become stars; with 7 only 1 stays at each end;
    // below 4 keep is 0 and everything is starred.
    const std::size_t keep = n >= 16 ? 4 : n / 4;
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += (i < keep || i >= n - keep) ? chars[i] : "*";
    return out;
}

bool isOneTime(const std::string& code) { return code.find(kOneTimeMarker) != std::string::npos; }

std::string paymentInfo(const std::string& code) {
    std::string out;
    out.reserve(code.size());
    for (std::size_t i = 0; i < code.size();) {
        if (code.compare(i, 2, kOneTimeMarker) == 0) {
            i += 2;
        } else {
            out.push_back(code[i]);
            ++i;
        }
    }
    return out;
}

}  // namespace scanned_code
