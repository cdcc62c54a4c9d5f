#pragma once
// How long a test's wait on a condition may take before it counts as failed.

#include <chrono>

namespace testsupport {

// Only a condition that never comes reaches this deadline, so it is generous: a sanitizer build
// on two busy cores runs many times slower than a plain one.
inline constexpr std::chrono::milliseconds kPatience{60'000};

}  // namespace testsupport
