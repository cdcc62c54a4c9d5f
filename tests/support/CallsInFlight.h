#pragma once
// What the test harnesses wait on: whether the application's server calls have all ended.

#include <cstddef>

#include "app/BaseViewController.h"
#include "service/BackendManager.h"
#include "tests/support/Patience.h"

namespace testsupport {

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
