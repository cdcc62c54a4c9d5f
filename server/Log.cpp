#include "server/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace sandbox {

namespace {
std::mutex logMutex;
std::atomic<bool> quietFlag{false};
}  // namespace

void setLogQuiet(bool quiet) { quietFlag = quiet; }

void logLine(std::string_view line) {
    if (quietFlag) return;
    std::lock_guard<std::mutex> guard(logMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string mask(std::string_view secret) {
    if (secret.size() <= 8) return std::string(secret.size(), '*');
    return std::string(secret.substr(0, 4)) + std::string(secret.size() - 8, '*') +
           std::string(secret.substr(secret.size() - 4));
}

}  // namespace sandbox
