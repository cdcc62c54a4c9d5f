/*
 * Turns seconds since the Unix epoch into text and day boundaries in the process's local time
 * zone, and checks day strings. Formatting and day arithmetic both go through local(), so they
 * agree on where a day begins; parseDay() uses no time zone.
 */
#include "server/Clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace sandbox {

namespace {
std::tm local(std::int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}
}  // namespace

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string localDateTime(std::int64_t seconds) {
    std::tm tm = local(seconds);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::string localDay(std::int64_t seconds) { return localDateTime(seconds).substr(0, 10); }

std::int64_t startOfLocalDay(std::int64_t seconds) {
    std::tm tm = local(seconds);
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    // Lets mktime() work out whether summer time applies at midnight; the flag copied from a later
    // hour would be an hour off on a changeover day.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

std::optional<std::string> parseDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto number = [&](std::size_t from, std::size_t n) -> int {
        int v = 0;
        for (std::size_t i = from; i < from + n; ++i) {
            // The -1 fails the range tests below, so "2024-0x-10" yields nothing.
            if (text[i] < '0' || text[i] > '9') return -1;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    int y = number(0, 4), m = number(5, 2), d = number(8, 2);
    if (y < 1 || m < 1 || m > 12 || d < 1) return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                    std::chrono::day{static_cast<unsigned>(d)}};
    // Checks month lengths and leap years: 2024-02-29 passes, 2023-02-29 does not.
    if (!ymd.ok()) return std::nullopt;
    return std::string(text);
}

}  // namespace sandbox
