#pragma once
// Wall-clock helpers in the server's local time zone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sandbox {

std::int64_t nowSeconds();
std::string localDateTime(std::int64_t seconds);  // "yyyy-MM-dd HH:mm:ss"
std::string localDay(std::int64_t seconds);       // "yyyy-MM-dd"
std::int64_t startOfLocalDay(std::int64_t seconds);
// A real calendar date in the form "yyyy-MM-dd", or nothing.
std::optional<std::string> parseDay(std::string_view text);

}  // namespace sandbox
