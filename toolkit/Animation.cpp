/*
 * Drives a step function with tasks posted to the main queue. start() posts the frames and a final
 * task, and tick() works out progress from the queue's clock, not from a frame count. Once
 * running_ is false, tasks still in the queue do nothing.
 */
#include "toolkit/Animation.h"

#include <algorithm>

#include "platform/Environment.h"

namespace ui {

std::shared_ptr<Animation> Animation::start(Duration duration, Step step, Completion completion) {
    auto a = std::make_shared<Animation>();
    a->duration_ = duration;
    a->step_ = std::move(step);
    a->completion_ = std::move(completion);
    a->running_ = true;
    // Here both callbacks run before the caller has the handle.
    if (duration <= Duration::zero() || !platform::environment().mainQueue) {
        a->running_ = false;
        if (a->step_) a->step_(1.0);
        if (a->completion_) a->completion_(true);
        return a;
    }
    auto& queue = platform::mainQueue();
    a->begin_ = queue.now();
    if (a->step_) a->step_(0.0);
    // Frames at fixed offsets from the start, and one exactly at the end.
    for (Duration t = kFrameInterval; t < duration; t += kFrameInterval) {
        // Weak, as only the end task owns the animation. For 300 ms this posts 17 frames, the last
        // at 283.339 ms, since an 18th would fall at 300.006 ms.
        queue.postDelayed(t, [w = std::weak_ptr<Animation>(a)] {
            if (auto self = w.lock()) self->tick();
        });
    }
    queue.postDelayed(duration, [a] { a->tick(); });  // keeps the animation alive to its end
    return a;
}

void Animation::tick() {
    if (!running_) return;
    const auto elapsed = platform::mainQueue().now() - begin_;
    const double progress =
        std::min(1.0, std::chrono::duration<double>(elapsed) / std::chrono::duration<double>(duration_));
    // A late frame can finish the animation too; the end task then finds running_ false.
    if (progress >= 1.0) {
        running_ = false;
        if (step_) step_(1.0);
        auto done = std::move(completion_);
        step_ = nullptr;
        if (done) done(true);
        return;
    }
    if (step_) step_(progress);
}

void Animation::cancel() {
    if (!running_) return;
    running_ = false;
    step_ = nullptr;
    auto done = std::move(completion_);
    if (done) done(false);
}

void afterDelay(Duration delay, std::function<void()> then) {
    if (!platform::environment().mainQueue) {
        then();
        return;
    }
    platform::mainQueue().postDelayed(delay, std::move(then));
}

}  // namespace ui
