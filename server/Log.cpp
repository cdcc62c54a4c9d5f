/*
 * Cleans each log line and writes it to standard output under one mutex, and shortens secrets so
 * that callers can mention them in such a line.
 */
#include "server/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace sandbox {

namespace {
std::mutex logMutex;
std::atomic<bool> quietFlag{false};
}  // namespace

void setLogQuiet(bool quiet) { quietFlag = quiet; }

std::string printable(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable; a line feed, 0x0A,
        // becomes the four characters \x0A.
        if (u >= 0x20 && u != 0x7f) {
            out += c;
        } else {
            out += "\\x";
            out += digits[u >> 4];
            out += digits[u & 15];
        }
    }
    return out;
}

void logLine(std::string_view line) {
    if (quietFlag) return;
    const std::string text = printable(line);
    std::lock_guard<std::mutex> guard(logMutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string mask(std::string_view secret) {
    // Up to eight characters the two visible ends would cover the whole secret, so only stars are
    // given; twelve characters give four, four stars, four.
    if (secret.size() <= 8) return std::string(secret.size(), '*');
    return std::string(secret.substr(0, 4)) + std::string(secret.size() - 8, '*') +
           std::string(secret.substr(secret.size() - 4));
}

}  // namespace sandbox
