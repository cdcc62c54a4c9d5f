#include "platform/Environment.h"

#include <cstdlib>
#include <cstdio>

#include "platform/Log.h"
#include "platform/MainQueue.h"

namespace platform {

namespace {
Environment& current() {
    static Environment env = [] {
        Environment e;
        e.log = std::make_shared<StderrLogSink>();
        return e;
    }();
    return env;
}
}  // namespace

Environment& environment() { return current(); }

Environment setEnvironment(Environment env) {
    Environment previous = std::move(current());
    current() = std::move(env);
    return previous;
}

MainQueue& mainQueue() {
    auto& q = current().mainQueue;
    if (!q) {
        // A programming error of the front end or test: there is no way to run application logic.
        std::fputs("farepay: no main queue installed\n", stderr);
        std::abort();
    }
    return *q;
}

std::chrono::system_clock::time_point wallNow() {
    auto& c = current().wallClock;
    return c ? c() : std::chrono::system_clock::now();
}

}  // namespace platform
