// The integer reading rule, against a plain model of it: texts read from their start (white
// space, optional sign, digits up to the first other character) saturating at the 64-bit range;
// JSON numbers with their fraction cut off; everything else 0.

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "service/IntegerValue.h"

namespace {

std::int64_t modelFromText(std::string_view text) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    std::size_t i = 0;
    while (i < text.size() && std::string_view(" \t\n\r\v\f").find(text[i]) != std::string_view::npos) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    __int128 value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<__int128>(kMax) + 1) value = static_cast<__int128>(kMax) + 2;  // stays out of range
    }
    if (negative) value = -value;
    if (value > kMax) return kMax;
    if (value < kMin) return kMin;
    return static_cast<std::int64_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(integerFromText(text) == modelFromText(text));
    FUZZ_CHECK(integerValue(JSON(std::string(text))) == modelFromText(text));

    // The same bytes as a JSON document: an object's members and a bare value.
    const JSON value = JSON::parse(text, nullptr, false);
    if (value.is_discarded()) return 0;
    const auto expected = [](const JSON& v) -> std::int64_t {
        // is_number_integer() holds for unsigned numbers too, so ask for those first.
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                       ? std::numeric_limits<std::int64_t>::max()
                       : static_cast<std::int64_t>(u);
        }
        if (v.is_number_integer()) return v.get<std::int64_t>();
        if (v.is_number_float()) {
            const long double d = std::trunc(static_cast<long double>(v.get<double>()));
            if (std::isnan(d)) return 0;
            if (d >= 9223372036854775807.0L) return std::numeric_limits<std::int64_t>::max();
            if (d <= -9223372036854775808.0L) return std::numeric_limits<std::int64_t>::min();
            return static_cast<std::int64_t>(d);
        }
        if (v.is_string()) return modelFromText(v.get_ref<const std::string&>());
        return 0;
    };
    FUZZ_CHECK(integerValue(value) == expected(value));
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            FUZZ_CHECK(integerValue(value, key) == expected(value[key]));
            (void)member;
            const std::string shown = textValue(value, key);
            if (member.is_string()) FUZZ_CHECK(shown == member.get<std::string>());
            if (member.is_null()) FUZZ_CHECK(shown.empty());
        }
    } else {
        FUZZ_CHECK(integerValue(value, "ResponseCode") == 0);
        FUZZ_CHECK(textValue(value, "ResponseCode").empty());
    }
    const auto narrow = toInt32(integerValue(value));
    if (narrow) FUZZ_CHECK(*narrow == integerValue(value));
    return 0;
}
