// The one integer reading rule of server answers and typed amounts.

#include <gtest/gtest.h>

#include <limits>

#include "service/IntegerValue.h"

namespace {

// Texts are read from the front: spaces are skipped, a sign is taken, and digits count up to the
// first other character, so "12,5" gives 12. Fractions are cut toward zero, and values out of
// range stop at the nearest limit: 18446744073709551615 gives the maximum, where a plain cast
// would give -1.
TEST(IntegerValue, ReadsNumbersAndNumericTexts) {
    struct Case {
        const char* json;  // the member's JSON text; nullptr: missing
        std::int64_t expected;
    };
    const Case cases[] = {
        {"-49", -49},
        {"\"-49\"", -49},
        {"\"  -49xyz\"", -49},
        {"\"+7\"", 7},
        {"12.9", 12},
        {"-12.9", -12},
        {"\"12,5\"", 12},
        {"\"abc\"", 0},
        {"\"\"", 0},
        {"\"-\"", 0},
        {"null", 0},
        {nullptr, 0},
        {"true", 0},
        {"{}", 0},
        {"18446744073709551615", std::numeric_limits<std::int64_t>::max()},
        {"\"99999999999999999999\"", std::numeric_limits<std::int64_t>::max()},
        {"\"-99999999999999999999\"", std::numeric_limits<std::int64_t>::min()},
        {"\"-9223372036854775808\"", std::numeric_limits<std::int64_t>::min()},
        {"1e300", std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json ? c.json : "(missing)");
        JSON object = JSON::object();
        // A null pointer leaves the member out, a different case from the text "null", which adds
        // a member holding JSON null.
        if (c.json) object["ResponseCode"] = JSON::parse(c.json);
        EXPECT_EQ(integerValue(object, "ResponseCode"), c.expected);
    }
    EXPECT_EQ(integerValue(JSON::array({1}), "ResponseCode"), 0);
}

TEST(IntegerValue, TextValueAndThe32BitRange) {
    const JSON o = {{"t", "PG-1"}, {"n", 42}, {"z", nullptr}};
    EXPECT_EQ(textValue(o, "t"), "PG-1");
    EXPECT_EQ(textValue(o, "n"), "42");
    EXPECT_EQ(textValue(o, "z"), "");
    EXPECT_EQ(textValue(o, "missing"), "");
    EXPECT_EQ(toInt32(2147483647), 2147483647);
    EXPECT_EQ(toInt32(-2147483648LL), -2147483648LL);
    // One past either end gives no result instead of wrapping; 2147483648 would otherwise turn
    // into -2147483648.
    EXPECT_FALSE(toInt32(2147483648LL));
    EXPECT_FALSE(toInt32(-2147483649LL));
}

}  // namespace
