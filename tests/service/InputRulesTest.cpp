/*
 * Checks the rules for typed input (phone numbers, digits, email addresses, passwords) and the
 * formatting of amounts and dates. The carrier lookup is tested from both sides: each prefix in a
 * table must give its carrier, and a sweep over the other 3- and 4-digit prefixes must give none.
 * Most of the remaining tests walk a table of inputs and expected results, often with an absent
 * text among them. The date tests change ICU's process-wide default zone and locale, so they run
 * in a fixture that puts both back.
 */
#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <climits>
#include <map>
#include <memory>
#include <set>

#include "service/InputRules.h"

namespace {

// These three texts are compared exactly with the error_message entry of the returned error, so
// rewording one in the rules means changing it here too.
constexpr const char* kEmpty = "Vui lòng nhập số điện thoại của bạn!";
constexpr const char* kInvalid = "Số điện thoại không hợp lệ!";
constexpr const char* kDigitsOnly = "Số điện thoại chỉ bao gồm các chữ số!";

// The prefixes that pass, by carrier, as the carrier lists are searched.
const std::map<std::string, std::string> kPassingPrefixes = {
    {"096", "VTEL"},  {"097", "VTEL"},  {"098", "VTEL"},  {"016", "VTEL"},  {"162", "VTEL"},  {"163", "VTEL"},
    {"164", "VTEL"},  {"165", "VTEL"},  {"166", "VTEL"},  {"167", "VTEL"},  {"168", "VTEL"},  {"169", "VTEL"},
    {"0162", "VTEL"}, {"0163", "VTEL"}, {"0164", "VTEL"}, {"0165", "VTEL"}, {"0166", "VTEL"}, {"0167", "VTEL"},
    {"0168", "VTEL"}, {"0169", "VTEL"},
    {"091", "GPC"},   {"094", "GPC"},   {"012", "GPC"},   {"123", "GPC"},   {"124", "GPC"},   {"125", "GPC"},
    {"127", "GPC"},   {"129", "GPC"},   {"0123", "GPC"},  {"0124", "GPC"},  {"0125", "GPC"},  {"0127", "GPC"},
    {"0129", "GPC"},
    {"090", "VMS"},   {"093", "VMS"},   {"120", "VMS"},   {"121", "VMS"},   {"122", "VMS"},   {"126", "VMS"},
    {"128", "VMS"},   {"0120", "VMS"},  {"0121", "VMS"},  {"0122", "VMS"},  {"0126", "VMS"},  {"0128", "VMS"},
    {"095", "SFONE"},
    {"092", "VNM"},   {"018", "VNM"},   {"186", "VNM"},   {"188", "VNM"},   {"0186", "VNM"},  {"0188", "VNM"},
    {"099", "GTEL"},  {"019", "GTEL"},  {"199", "GTEL"},  {"0199", "GTEL"},
};

// Seven more digits turn a 3-digit prefix into a 10-digit number and a 4-digit one into an
// 11-digit number: 096 gives 0961234567, 0162 gives 01621234567. The length in turn decides how
// many digits are looked up as the prefix.
std::string numberWithPrefix(const std::string& prefix) { return prefix + "1234567"; }

TEST(PhoneNumber, EveryPassingPrefixGivesItsCarrier) {
    for (const auto& [prefix, carrier] : kPassingPrefixes) {
        const std::string number = numberWithPrefix(prefix);
        EXPECT_EQ(InputRules::checkTelco(number), carrier) << number;
        // Lookup and validation have to agree: a number with a known carrier must also pass as
        // valid.
        EXPECT_FALSE(InputRules::validatePhoneNumber(number).has_value()) << number;
    }
}

TEST(PhoneNumber, NoOtherPrefixPasses) {
    // Every 3-digit prefix (10-digit numbers) and every 4-digit prefix (11-digit numbers).
    for (int width : {3, 4}) {
        const int count = width == 3 ? 1000 : 10000;
        for (int i = 0; i < count; ++i) {
            std::string prefix = std::to_string(i);
            // Pads on the left, so 16 becomes 016 or 0016. The count stops at 10 to the power of
            // the width, so the number is never longer than the width and the subtraction cannot
            // wrap.
            prefix.insert(0, static_cast<std::size_t>(width) - prefix.size(), '0');
            const auto it = kPassingPrefixes.find(prefix);
            // A prefix missing from the table must give an empty carrier, so a change to the
            // carrier lists needs the same change in the table.
            const std::string expected = it == kPassingPrefixes.end() ? "" : it->second;
            // An assertion that stops at the first mismatch keeps a broken rule from reporting
            // thousands of numbers.
            ASSERT_EQ(InputRules::checkTelco(numberWithPrefix(prefix)), expected) << prefix;
        }
    }
}

TEST(PhoneNumber, Checks) {
    struct Case {
        std::optional<std::string> text;
        const char* message;  // nullptr: valid
    };
    const Case cases[] = {
        {"  0981234567 \n", nullptr},    // trimmed at both ends
        {"\t0981234567\u3000", nullptr}, // ideographic space is white space too
        {"0161234567", nullptr},
        {"0121234567", nullptr},
        {"0181234567", nullptr},
        {"0191234567", nullptr},
        {"1621234567", nullptr},         // no leading 0, still VTEL
        {"01631234567", nullptr},
        {"0881234567", kInvalid},        // no carrier
        {"09812345678", kInvalid},       // 11 digits: 4-digit prefix 0981 is in no list
        {"098123456", kInvalid},         // 9 digits
        {"098123456789", kInvalid},      // 12 digits
        {"098123456a", kDigitsOnly},
        {"098 123 45", kDigitsOnly},     // inner spaces are not trimmed
        {"０９８１２３４５６７", kDigitsOnly}, // full-width digits are not [0-9]
        {"", kEmpty},
        {"   \n\t ", kEmpty},
        {std::nullopt, kEmpty},
    };
    for (const auto& c : cases) {
        const auto error = InputRules::validatePhoneNumber(c.text);
        const std::string label = c.text.value_or("<absent>");
        if (c.message == nullptr) {
            EXPECT_FALSE(error.has_value()) << label;
            continue;
        }
        // Stops here when no error came back, since the checks below dereference it.
        ASSERT_TRUE(error.has_value()) << label;
        EXPECT_EQ(error->domain, "") << label;
        EXPECT_EQ(error->code, 1000) << label;
        EXPECT_EQ(error->userInfoValue("error_message"), c.message) << label;
        // The message must be the only entry, so extra details added to the error would fail here.
        EXPECT_EQ(error->userInfo.size(), 1u) << label;
    }
}

TEST(PhoneNumber, CheckTelcoShortTextIsEmpty) {
    EXPECT_EQ(InputRules::checkTelco(""), "");
    // 098 is a passing prefix, but nine digits is neither of the two accepted lengths, so the
    // lookup gives nothing.
    EXPECT_EQ(InputRules::checkTelco("098123456"), "");
}

TEST(CheckNumeric, CountsAsciiDigitsOverTheWholeText) {
    // An empty text counts as numeric because it holds no other character, while an absent one
    // does not. Callers that need at least one digit must check for that themselves.
    EXPECT_TRUE(InputRules::checkNumeric(std::string()));
    EXPECT_TRUE(InputRules::checkNumeric("0123456789"));
    EXPECT_FALSE(InputRules::checkNumeric(std::nullopt));
    EXPECT_FALSE(InputRules::checkNumeric("12a4"));
    EXPECT_FALSE(InputRules::checkNumeric(" 123"));
    EXPECT_FALSE(InputRules::checkNumeric("١٢٣"));  // Arabic-Indic digits are not [0-9]
    EXPECT_FALSE(InputRules::checkNumeric("12😀"));   // a surrogate pair counts two units, no match
}

TEST(ShowCurency, GroupsDigitsByThreeWithDots) {
    // The minus sign is not counted as a digit, so -999999 gets one dot and none straight after
    // the sign. The smallest 64-bit value has no positive counterpart in its type, so simply
    // negating the amount before grouping would overflow.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.000"},
        {150000, "150.000"},
        {1234567, "1.234.567"},
        {-1, "-1"},
        {-1000, "-1.000"},
        {-999999, "-999.999"},
        {INT64_MAX, "9.223.372.036.854.775.807"},
        {INT64_MIN, "-9.223.372.036.854.775.808"},
    };
    for (const auto& [amount, text] : cases) {
        EXPECT_EQ(InputRules::showCurency(amount), text) << amount;
    }
}

TEST(ValidateEmail, WholeTextMustMatch) {
    // The part after the last dot must have 2 to 4 letters: co and info pass, c and comic do not.
    // Surrounding spaces are not trimmed, unlike with phone numbers.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"nguyen.van_a+taxi@mail.example.vn", true},
        {"a@b.co", true},
        {"a@b.info", true},
        {"A%b-c@sub.host-1.com", true},
        {"a@b.c", false},           // 1 letter after the last dot
        {"a@b.museum", false},      // 6 letters
        {"a@b.comic", false},       // 5 letters
        {"a b@c.com", false},       // a space
        {" a@b.com", false},
        {"a@b.com ", false},
        {"a@bcom", false},          // no dot after the at sign
        {"@b.com", false},
        {"a@b.c0m", false},
        {"ngườidùng@mail.vn", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(InputRules::validateEmail(text), valid) << text.value_or("<absent>");
    }
}

TEST(ValidatePassword, LengthLetterDigitUppercase) {
    // The length must be 8 to 16, counted in UTF-16 units and not in bytes. Four emoji and Ab1
    // make 11 units and pass, though the same text takes 19 bytes in UTF-8.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"ABCDEFG1", true},               // 8: uppercase and one digit; no lowercase needed
        {"Abcdefg1", true},
        {"Abcdefghijklmno1", true},       // 16
        {"Abcdefghijklmnop1", false},     // 17
        {"Abcdef1", false},               // 7
        {"Abcdefgh", false},              // no digit
        {"abcdefg1", false},              // no uppercase
        {"12345678", false},              // no letter
        {"Ab cd ef 1!", true},            // spaces and punctuation allowed
        {" Abcdef1", true},               // 8 as passed, not trimmed
        {"Đăngnhập1", true},              // Vietnamese uppercase letter
        {"ǅabcdef1", true},               // title-case letter counts as uppercase
        {"Abcdefg١", true},               // Arabic-Indic digit is a decimal digit
        {"😀😀😀😀Ab1", true},              // 4 pairs = 8 units + 3 = 11
        {"😀😀😀😀😀😀😀Ab1", false},         // 14 + 3 = 17 units
        {"", false},
        {std::nullopt, false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(InputRules::validatePassword(text), valid) << text.value_or("<absent>");
    }
}

// Saves ICU's default zone and locale before each test and restores them after it, because both
// are shared by the whole process and would otherwise leak into later tests.
class DateStringInZone : public ::testing::Test {
protected:
    void SetUp() override {
        // createDefault() returns a copy that the caller owns, so the fixture holds it in a
        // unique_ptr.
        savedZone_.reset(icu::TimeZone::createDefault());
        savedLocale_ = icu::Locale::getDefault();
        // ICU functions do nothing when the status passed in already holds a failure, so it has to
        // start at zero.
        UErrorCode status = U_ZERO_ERROR;
        // Month names depend on the locale; fixing it makes the expected "November" hold on any
        // machine.
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    void TearDown() override {
        // setDefault() copies the zone, so savedZone_ keeps its own and frees it later.
        icu::TimeZone::setDefault(*savedZone_);
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(savedLocale_, status);
    }
    // adoptDefault() takes over the new zone, so it must not be deleted here. ICU answers an
    // unknown id with a zone that behaves as GMT, so a misspelt id would not fail by itself.
    static void useZone(const char* id) { icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(id)); }

    std::unique_ptr<icu::TimeZone> savedZone_;
    icu::Locale savedLocale_;
};

TEST_F(DateStringInZone, FormatsByPatternInTheDefaultZone) {
    // 2023-11-14 22:13:20 UTC.
    const auto date = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    useZone("UTC");
    EXPECT_EQ(InputRules::dateString(date, "yyMMddHHmmss"), "231114221320");
    EXPECT_EQ(InputRules::dateString(date, "yyyy-MM-dd"), "2023-11-14");
    // In this pattern mm is the minute and hh the 12-hour clock, so 22:13 reads 13:10. The final
    // ms is not milliseconds but minute and second without padding: 13 and 20 give 1320.
    EXPECT_EQ(InputRules::dateString(date, "dd mm:hh:ss ms"), "14 13:10:20 1320");
    EXPECT_EQ(InputRules::dateString(date, "d MMMM yyyy"), "14 November 2023");
    useZone("Asia/Ho_Chi_Minh");
    // Seven hours ahead, 22:13:20 becomes 05:13:20 on the next day, so the zone has to change the
    // date as well as the hour.
    EXPECT_EQ(InputRules::dateString(date, "yyMMddHHmmss"), "231115051320");
    EXPECT_EQ(InputRules::dateString(date, "yyyy-MM-dd"), "2023-11-15");
}

TEST_F(DateStringInZone, SingleDigitFieldsArePaddedByPattern) {
    useZone("UTC");
    // 2016-03-05 04:03:02 UTC.
    const auto date = std::chrono::system_clock::time_point(std::chrono::seconds(1457150582));
    // Month, day, hour, minute and second are all below 10 here, so a missing zero in any of them
    // would show. Doubled letters pad, while the single d and M below do not.
    EXPECT_EQ(InputRules::dateString(date, "yyMMddHHmmss"), "160305040302");
    EXPECT_EQ(InputRules::dateString(date, "d-M-yyyy"), "5-3-2016");
}

}  // namespace
