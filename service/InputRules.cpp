/*
 * Checks what users type into the screens and formats dates and amounts for display. UTF-8 input
 * is turned into ICU's UTF-16 strings first, so lengths here count UTF-16 units, not bytes or
 * visible characters. Phone validation runs as a chain: trim, length, digits, then carrier lookup,
 * and the first failing step picks the message. The digit and e-mail patterns are compiled once
 * and shared, while date formatters are cached per thread.
 */
#include "service/InputRules.h"

#include <unicode/locid.h>
#include <unicode/ucal.h>
#include <unicode/regex.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <map>
#include <memory>

namespace {

using icu::UnicodeString;

constexpr long kPhoneErrorCode = 1000;

struct Carrier {
    const char* code;
    const char16_t* list;
};

// Searched in this order; a prefix matches when it occurs anywhere inside the list text.
constexpr std::array<Carrier, 6> kCarriers{{
    {"VTEL", u"098, 097, 096, 0162, 0163, 0164, 0165, 0166, 0167, 0168, 0169"},
    {"GPC", u"091, 094, 0123, 0124, 0125, 0127, 0129"},
    {"VMS", u"090, 093, 0120, 0121, 0122, 0126, 0128"},
    {"SFONE", u"095"},
    {"VNM", u"092, 0188, 0186"},
    {"GTEL", u"099, 0199"},
}};

// The message is stored twice, as the description and under "error_message", so a reader of either
// one gets the same text.
Error phoneError(const char* message) {
    Error error;
    error.domain = "";
    error.code = kPhoneErrorCode;
    error.localizedDescription = message;
    error.userInfo["error_message"] = message;
    return error;
}

// White space and line breaks as the platform's trimming set: Z* categories, U+0009..U+000D, U+0085.
bool isSpaceOrNewline(UChar32 c) {
    // These are control characters to Unicode, so the Z* category test below would miss tabs and
    // line breaks.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) {
        return true;
    }
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Steps by code point from both ends, so a surrogate pair is never cut in half. Text made up only
// of white space gives an empty string.
UnicodeString trimmed(const UnicodeString& text) {
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && isSpaceOrNewline(text.char32At(start))) {
        start = text.moveIndex32(start, 1);
    }
    while (end > start) {
        const int32_t previous = text.moveIndex32(end, -1);
        if (!isSpaceOrNewline(text.char32At(previous))) {
            break;
        }
        end = previous;
    }
    return UnicodeString(text, start, end - start);
}

// A compiled pattern is immutable and shared; each call makes its own matcher.
std::unique_ptr<icu::RegexPattern> compile(const char16_t* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(UnicodeString(pattern), 0, status));
    // Null stands for a pattern that did not compile; the callers test for it and then accept no
    // input.
    return U_SUCCESS(status) ? std::move(compiled) : nullptr;
}

const icu::RegexPattern* digitPattern() {
    static const auto pattern = compile(u"[0-9]");
    return pattern.get();
}

const icu::RegexPattern* emailPattern() {
    static const auto pattern = compile(u"[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}");
    return pattern.get();
}

// Counts one-digit matches and compares the count with the length: "0912" gives 4 of 4, "09a2"
// gives 3 of 4 and fails. Only ASCII 0-9 count, not the digits of other scripts. Empty text gives
// 0 of 0 and so passes; validatePhoneNumber turns it away earlier.
bool isNumeric(const UnicodeString& text) {
    const icu::RegexPattern* pattern = digitPattern();
    if (pattern == nullptr) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status)) {
        return false;
    }
    int32_t matches = 0;
    while (matcher->find(status) && U_SUCCESS(status)) {
        ++matches;
    }
    return U_SUCCESS(status) && matches == text.length();
}

std::string telco(const UnicodeString& text) {
    // With nine characters the prefix below would be only two long, and "09" occurs in the very
    // first list, so short texts must stop here.
    if (text.length() <= 9) {
        return {};
    }
    // The last seven characters are the subscriber's part and the rest is the prefix: "0912345678"
    // leaves "091", which is GPC, and "01991234567" leaves "0199", which is GTEL. A prefix of five
    // or more digits finds nothing, since the lists hold runs of at most four.
    const UnicodeString prefix(text, 0, text.length() - 7);
    for (const Carrier& carrier : kCarriers) {
        if (UnicodeString(carrier.list).indexOf(prefix) >= 0) {
            return carrier.code;
        }
    }
    return {};
}

}  // namespace

std::string InputRules::dateString(std::chrono::system_clock::time_point date, const std::string& pattern) {
    UErrorCode status = U_ZERO_ERROR;
    // Building a formatter costs far more than formatting, and every request formats its
    // TransDate: formatters are kept per pattern, locale and time zone, so a change of the
    // default locale or zone still takes effect at once.
    UChar zone[128];
    // A zone name too long for the buffer sets a failure status, and the result is then an empty
    // string.
    const int32_t zoneLength = ucal_getDefaultTimeZone(zone, 128, &status);
    if (U_FAILURE(status)) return {};
    std::string key = pattern;
    // The zero byte keeps the parts of the key apart, so the end of a pattern cannot be read as
    // the start of a locale name.
    key.push_back('\0');
    key += icu::Locale::getDefault().getName();
    key.push_back('\0');
    UnicodeString(zone, zoneLength).toUTF8String(key);

    // One cache per thread, so no formatter is shared between threads and no lock is needed.
    thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> formatters;
    // The lookup itself inserts an empty entry for a new key, so the size tested below already
    // counts it: the 33rd key triggers the clearing.
    auto& formatter = formatters[key];
    if (!formatter) {
        if (formatters.size() > 32) {  // patterns are few; a stray zone change must not grow this
            // Clearing destroys the entry that `formatter` refers to, so the reference must not be
            // used again. The call starts over instead, and ends there because the map then holds
            // just the one new entry.
            formatters.clear();
            return dateString(date, pattern);
        }
        formatter = std::make_unique<icu::SimpleDateFormat>(UnicodeString::fromUTF8(pattern),
                                                            icu::Locale::getDefault(), status);
        if (U_FAILURE(status)) {
            // Without this the failed formatter would stay cached and be used by the next call
            // with the same key.
            formatters.erase(key);
            return {};
        }
    }
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    UnicodeString formatted;
    formatter->format(static_cast<UDate>(millis), formatted);
    std::string out;
    formatted.toUTF8String(out);
    return out;
}

// The order matters: a text of the wrong length gets the general message even when it also holds
// letters, and the carrier lookup sees only 10 or 11 digits, which give it a prefix of 3 or 4.
std::optional<Error> InputRules::validatePhoneNumber(const std::optional<std::string>& text) {
    const UnicodeString phone = trimmed(UnicodeString::fromUTF8(text.value_or("")));
    if (phone.isEmpty()) {
        return phoneError("Vui lòng nhập số điện thoại của bạn!");
    }
    if (phone.length() < 10 || phone.length() > 11) {
        return phoneError("Số điện thoại không hợp lệ!");
    }
    if (!isNumeric(phone)) {
        return phoneError("Số điện thoại chỉ bao gồm các chữ số!");
    }
    if (telco(phone).empty()) {
        return phoneError("Số điện thoại không hợp lệ!");
    }
    return std::nullopt;
}

// Nothing is trimmed here, unlike in validatePhoneNumber, so " 12" is not numeric.
bool InputRules::checkNumeric(const std::optional<std::string>& text) {
    return text.has_value() && isNumeric(UnicodeString::fromUTF8(*text));
}

// Neither trims nor checks for digits; a caller passing raw input gets an empty code when blanks
// spoil the prefix.
std::string InputRules::checkTelco(const std::string& text) { return telco(UnicodeString::fromUTF8(text)); }

// Builds the text backwards from the lowest digit and turns it round at the end: 1234567 becomes
// "765.432.1" and then "1.234.567".
std::string InputRules::showCurency(std::int64_t amount) {
    // The magnitude as unsigned, so the most negative amount has one too.
    const bool negative = amount < 0;
    std::uint64_t magnitude = negative ? ~static_cast<std::uint64_t>(amount) + 1 : static_cast<std::uint64_t>(amount);
    std::string reversed;
    int digits = 0;
    // The body runs before the test, so that 0 still yields one digit.
    do {
        // The dot goes in before the 4th, 7th and later digits rather than after the 3rd, so 100
        // does not become ".100".
        if (digits > 0 && digits % 3 == 0) {
            reversed.push_back('.');
        }
        reversed.push_back(static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
        ++digits;
    } while (magnitude != 0);
    if (negative) {
        reversed.push_back('-');
    }
    return std::string(reversed.rbegin(), reversed.rend());
}

bool InputRules::validateEmail(const std::optional<std::string>& text) {
    const icu::RegexPattern* pattern = emailPattern();
    if (!text || pattern == nullptr) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UnicodeString input = UnicodeString::fromUTF8(*text);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status)) {
        return false;
    }
    // The whole input has to fit the pattern; an address inside a longer text, or one with a blank
    // at either end, is refused. The part after the last dot must be two to four ASCII letters.
    const bool whole = matcher->matches(status);
    return U_SUCCESS(status) && whole;
}

bool InputRules::validatePassword(const std::optional<std::string>& text) {
    if (!text) {
        return false;
    }
    const UnicodeString password = UnicodeString::fromUTF8(*text);
    // A character outside the basic plane, such as an emoji, counts as two towards these limits.
    if (password.length() < 8 || password.length() > 16) {
        return false;
    }
    bool letter = false;
    bool digit = false;
    bool upper = false;
    for (int32_t i = 0; i < password.length(); i = password.moveIndex32(i, 1)) {
        const UChar32 c = password.char32At(i);
        const auto mask = U_GET_GC_MASK(c);
        // Combining marks count as letters too, so accents typed as separate characters are
        // covered. An upper-case letter sets both this flag and `upper`: "PASSWORD1" passes
        // without a lower-case letter, "password1" does not.
        letter = letter || (mask & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
        digit = digit || (mask & U_GC_ND_MASK) != 0;
        upper = upper || (mask & (U_GC_LU_MASK | U_GC_LT_MASK)) != 0;
    }
    return letter && digit && upper;
}
