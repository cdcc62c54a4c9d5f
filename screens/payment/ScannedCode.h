#pragma once
// A scanned QR code is payment data (a card serial or a one-time payment code): the log shows
// it masked, never whole.

#include <string>

namespace scanned_code {

// Keeps at most the first and the last four characters and stars the rest; shorter codes keep
// a quarter of their characters at each end, so at least half is always hidden.
std::string masked(const std::string& code);

// The one-time payment marker.
inline constexpr const char* kOneTimeMarker = "_1";
bool isOneTime(const std::string& code);
// The code with every "_1" removed, wherever it stands.
std::string paymentInfo(const std::string& code);

}  // namespace scanned_code
