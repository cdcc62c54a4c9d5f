#pragma once
// The debug log: one line per event, no levels. Formats use "%@" for each argument, in order.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(std::string_view line) = 0;  // called from any thread
};

// Writes each line to standard error with a time stamp.
class StderrLogSink : public LogSink {
public:
    void write(std::string_view line) override;

private:
    std::mutex mutex_;
};

// Keeps every line in memory; tests read them back.
class MemoryLogSink : public LogSink {
public:
    void write(std::string_view line) override;
    std::vector<std::string> lines() const;
    bool contains(std::string_view piece) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Replaces each "%@" of the format with the next argument; "%%" stands for "%".
std::string format(std::string_view fmt, std::initializer_list<std::string_view> args);

// Writes one line to the log sink of the current environment.
void log(std::string_view fmt, std::initializer_list<std::string_view> args = {});

}  // namespace platform
