#pragma once
// Amounts as the payment screens carry them: the text of the amount field, digits grouped by
// three with "." ("150.000"), and what the protocol can take of it (a signed 32-bit integer).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace amount_text {

// The text with every "." removed.
std::string withoutSeparators(std::string_view text);

// What the field shows after an edit: texts of fewer than 4 characters stay as typed; longer ones
// are read without their separators (leading digits, 0 when none) and grouped again.
std::string regrouped(const std::string& text);

// The amount the server is sent for an amount text: separators removed, leading digits read;
// no value when it does not fit the protocol's 32-bit integer (it is never wrapped).
std::optional<std::int32_t> protocolAmount(std::string_view text);

// The message shown when an amount is beyond what a payment can carry.
inline constexpr const char* kAmountTooLarge = "Số tiền thanh toán vượt quá giới hạn cho phép";

// The largest amount the server takes (its 32-bit integer).
inline constexpr std::int64_t kMaxAmount = 2147483647;
// What the amount field says when typing would go past it: "Số tiền tối đa là 2.147.483.647 VNĐ".
std::string limitMessage();

// Whether an amount text is one the field may hold: read as `regrouped` reads it, at most kMaxAmount.
bool withinLimit(std::string_view text);

}  // namespace amount_text
