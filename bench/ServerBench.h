#pragma once
// Shared by the sandbox benchmarks: the dates their requests carry.

#include <ctime>
#include <string>

namespace server_bench {

// "yyMMddHHmmss" of now, as the client sends it at sign-in.
inline std::string transDate() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%y%m%d%H%M%S", &tm);
    return buf;
}

// "yyyy-MM-dd" of `days` days ago.
inline std::string dayBefore(int days) {
    std::time_t t = std::time(nullptr) - days * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

}  // namespace server_bench
