/*
 * Builds one line of text from a format and its arguments and hands it to the current
 * environment's sink. The two sinks here write to standard error or append to a vector, each under
 * a mutex of its own, so several threads may log at once.
 */
#include "platform/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/Environment.h"

namespace platform {

void StderrLogSink::write(std::string_view line) {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    // localtime_r fills the caller's own tm, where localtime would share one buffer between
    // threads.
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "%s farepay: %.*s\n", stamp, static_cast<int>(line.size()), line.data());
}

void MemoryLogSink::write(std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
}

std::vector<std::string> MemoryLogSink::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool MemoryLogSink::contains(std::string_view piece) const {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
        if (l.find(piece) != std::string::npos) return true;
    return false;
}

void MemoryLogSink::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

// One pass from left to right: "%%%@" with "a" gives "%a". Appended arguments are not scanned
// again, a placeholder without an argument becomes "(null)", and surplus arguments are dropped.
std::string format(std::string_view fmt, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(fmt.size() + 16);
    auto next = args.begin();
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] == '%' && i + 1 < fmt.size()) {
            if (fmt[i + 1] == '@') {
                if (next != args.end()) out.append(*next++);
                else out.append("(null)");
                ++i;
                continue;
            }
            if (fmt[i + 1] == '%') {
                out.push_back('%');
                ++i;
                continue;
            }
        }
        out.push_back(fmt[i]);
    }
    return out;
}

void log(std::string_view fmt, std::initializer_list<std::string_view> args) {
    auto sink = environment().log;
    if (sink) sink->write(format(fmt, args));
}

}  // namespace platform
