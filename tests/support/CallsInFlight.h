#pragma once
// What the test harnesses wait on: whether the application's server calls have all ended, and how
// long a wait on a condition may take before it counts as failed.

#include <chrono>
#include <cstddef>

#include "app/BaseViewController.h"
#include "service/BackendManager.h"

namespace testsupport {

// The deadline of a wait on a condition. Only a condition that never comes reaches it, so it is
// generous: a sanitizer build on two busy cores runs many times slower than a plain one.
inline constexpr std::chrono::milliseconds kPatience{60'000};

// The server calls in flight when it is taken: the screens' own calls and every request, those
// no screen makes included (the launch's version check, the history's payment checks). A request
// counts until its completion has run, so once none is left their answers have been handled.
struct CallsInFlight {
    std::size_t screens = BaseViewController::callsInFlight();
    std::size_t requests = BackendManager::requestsInFlight();

    // Whether every call made since `before` was taken has ended (calls left over from an earlier
    // application, whose queue is gone, never will).
    static bool endedSince(const CallsInFlight& before) {
        const CallsInFlight now;
        return now.screens <= before.screens && now.requests <= before.requests;
    }
};

}  // namespace testsupport
