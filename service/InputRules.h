#pragma once
// Input checks and formatters of the screens: Vietnamese mobile numbers with their carriers,
// e-mail and password rules, dates by LDML pattern and amounts grouped by ".". AppDelegate
// exposes them under the same names as its class operations.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "service/Error.h"

class InputRules {
public:
    // Formats the date with an LDML pattern in the current locale and time zone.
    static std::string dateString(std::chrono::system_clock::time_point date, const std::string& pattern);
    // No value: valid. Otherwise domain "", code 1000, message under "error_message".
    static std::optional<Error> validatePhoneNumber(const std::optional<std::string>& text);
    static bool checkNumeric(const std::optional<std::string>& text);
    static std::string checkTelco(const std::string& text);
    static std::string showCurency(std::int64_t amount);
    static bool validateEmail(const std::optional<std::string>& text);
    static bool validatePassword(const std::optional<std::string>& text);
};
