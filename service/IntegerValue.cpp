/*
 * Turns loosely typed JSON members and typed text into 64-bit integers without throwing on an
 * unexpected type or wrapping on overflow. The JSON overloads narrow down to one value and choose
 * by its type, handing strings to the text parser. Unreadable input becomes 0, so a caller cannot
 * tell it from a real zero.
 */
#include "service/IntegerValue.h"

#include <cmath>
#include <limits>

namespace {

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

// " -12.5" gives -12: the blank is skipped, the sign noted, and reading stops at the dot. Text
// without digits gives 0.
std::int64_t integerFromText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate negatively so that the minimum is reachable, and saturate instead of wrapping.
    std::int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (saturated) continue;
        // Tests before multiplying, since signed overflow is undefined. With value at
        // -922337203685477580, a digit 8 has the limit -922337203685477580 and just reaches the
        // minimum; a digit 9 has the limit -922337203685477579 and saturates.
        if (value < (kMin + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (saturated) return negative ? kMin : kMax;
    if (negative) return value;
    // "9223372036854775808" reaches the minimum without saturating, and its negation would not
    // fit, so it becomes the maximum.
    return value == kMin ? kMax : -value;
}

std::int64_t integerFromLeadingDigits(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return 0;
    return integerFromText(text);  // begins with a digit: no blank or sign to read
}

std::int64_t integerValue(const JSON& value) {
    switch (value.type()) {
        case JSON::value_t::number_integer:
            return value.get<std::int64_t>();
        // The parser stores non-negative integers as unsigned, so this is the usual path for
        // amounts in an answer.
        case JSON::value_t::number_unsigned: {
            const auto u = value.get<std::uint64_t>();
            return u > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(u);
        }
        case JSON::value_t::number_float: {
            const double d = std::trunc(value.get<double>());
            // NaN fails both comparisons below and would reach the cast, which is undefined for
            // it.
            if (std::isnan(d)) return 0;
            // As a double this literal is exactly 2^63, the first value that no longer fits, hence
            // >= and not >.
            if (d >= 9223372036854775807.0) return kMax;
            if (d <= -9223372036854775808.0) return kMin;
            return static_cast<std::int64_t>(d);
        }
        case JSON::value_t::string:
            return integerFromText(value.get_ref<const std::string&>());
        default:
            return 0;
    }
}

std::int64_t integerValue(const JSON& object, std::string_view key) {
    if (!object.is_object()) return 0;
    auto it = object.find(key);
    return it == object.end() ? 0 : integerValue(*it);
}

std::string textValue(const JSON& object, std::string_view key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    // Invalid UTF-8 inside a nested value is replaced; the default handler would throw.
    return it->dump(-1, ' ', false, JSON::error_handler_t::replace);
}

std::optional<std::int32_t> toInt32(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}
