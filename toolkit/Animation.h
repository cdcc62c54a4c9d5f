#pragma once
// Animations on the main queue's clock: a step function is called with the progress 0..1 at
// frame intervals, and exactly with 1 when the duration has passed. Linear timing, so a test can
// compute the value at any instant. Without a duration the step runs at once with 1.

#include <chrono>
#include <functional>
#include <memory>

#include "platform/MainQueue.h"

namespace ui {

using Duration = platform::Duration;
using Seconds = std::chrono::duration<double>;

// One frame of an animation: 1/60 s.
inline constexpr Duration kFrameInterval = std::chrono::microseconds(16667);
// The time a push, pop, presentation or dismissal takes when animated.
inline constexpr Duration kTransitionDuration = std::chrono::milliseconds(300);

class Animation {
public:
    using Step = std::function<void(double progress)>;
    using Completion = std::function<void(bool finished)>;

    // Starts at once. The returned handle cancels it; dropping the handle does not.
    static std::shared_ptr<Animation> start(Duration duration, Step step, Completion completion = {});

    // Stops without the final step; the completion runs with false.
    void cancel();
    bool running() const { return running_; }

private:
    void tick();

    platform::TimePoint begin_{};
    Duration duration_{};
    Step step_;
    Completion completion_;
    bool running_ = false;
};

// Runs `then` on the main queue after `delay`; at once when no main queue is installed.
void afterDelay(Duration delay, std::function<void()> then);

inline double lerp(double from, double to, double t) { return from + (to - from) * t; }

}  // namespace ui
