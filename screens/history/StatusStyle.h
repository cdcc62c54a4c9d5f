#pragma once
// How a transaction's status and amount are shown, in the list and in the detail.

#include <cstdint>
#include <optional>
#include <string>

#include "toolkit/Color.h"

namespace status_style {

inline ui::Color refusedColor() { return ui::Color::fromRGB255(255, 0, 0); }
inline ui::Color paidColor() { return ui::Color::fromRGB255(0, 191, 165); }
inline constexpr const char* kRefusedImage = "ic_wallet_red";
inline constexpr const char* kPaidImage = "ic_wallet_blue";

// A status that reads below 1 (absent included) is a refused transaction.
bool isPaid(const std::optional<std::string>& status);
ui::Color amountColor(const std::optional<std::string>& status);
const char* walletImage(const std::optional<std::string>& status);

// "%@ VNĐ" with the amount grouped by three.
std::string amountLine(std::int64_t amount);

}  // namespace status_style
