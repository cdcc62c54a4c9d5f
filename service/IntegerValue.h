#pragma once
// The one integer reading rule for every code and amount in a server answer: a JSON number is
// taken with its fraction cut off; a text is read from its start (white space skipped, an
// optional sign, digits up to the first other character); anything else reads as 0. Values
// beyond the 64-bit range saturate.

#include <cstdint>
#include <optional>
#include <string_view>

#include "service/Json.h"

std::int64_t integerValue(const JSON& value);
// The member under `key` of an object; a missing key, a null or a non-object reads as 0.
std::int64_t integerValue(const JSON& object, std::string_view key);
// The text rule alone (also for amounts typed by the user).
std::int64_t integerFromText(std::string_view text);
// Only the digits at the very start of the text (no blank, no sign): 0 when the text does not
// begin with a digit; saturates at the 64-bit maximum. Never negative.
std::int64_t integerFromLeadingDigits(std::string_view text);
// The text of a member for display: a text as itself, a number in decimal, absent or null "".
std::string textValue(const JSON& object, std::string_view key);
// The 32-bit value of an integer, or no value when it does not fit (never wrapped).
std::optional<std::int32_t> toInt32(std::int64_t value);
