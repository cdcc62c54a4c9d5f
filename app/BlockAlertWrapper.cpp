/*
 * Turns an alert's delegate messages into a single callback. showWithCompletion stores the
 * callback in a wrapper and ties the wrapper to the alert before showing it; a tap or a system
 * dismissal then takes the callback out and runs it.
 */
#include "app/BlockAlertWrapper.h"

#include <utility>

#include "toolkit/Window.h"

BlockAlertWrapper::Completion BlockAlertWrapper::completionBlock() const {
    std::lock_guard lock(mutex_);
    return completion_;
}

void BlockAlertWrapper::setCompletionBlock(Completion block) {
    std::lock_guard lock(mutex_);
    completion_ = std::move(block);
}

BlockAlertWrapper::Completion BlockAlertWrapper::take() {
    std::lock_guard lock(mutex_);
    // Emptying the member under the lock lets only one of two competing dismissals obtain the
    // callback.
    return std::exchange(completion_, nullptr);
}

void BlockAlertWrapper::alertView(ui::AlertView& alert, long buttonIndex) {
    // The callback runs after take() has released the non-recursive mutex, so it may itself call
    // setCompletionBlock.
    if (auto block = take()) block(alert, buttonIndex);
}

void BlockAlertWrapper::alertViewCancel(ui::AlertView& alert) {
    if (auto block = take()) block(alert, alert.cancelButtonIndex());
}

void showWithCompletion(const std::shared_ptr<ui::AlertView>& alert, BlockAlertWrapper::Completion completion,
                        ui::Window* window) {
    // With no alert the completion is discarded without being called.
    if (!alert) return;
    auto wrapper = std::make_shared<BlockAlertWrapper>();
    wrapper->setCompletionBlock(std::move(completion));
    alert->setDelegate(wrapper);  // weak: the association below is what keeps the wrapper
    alert->setAssociatedObject(BlockAlertWrapper::kAssociationKey, wrapper);
    if (window) alert->show(*window);
    else alert->show();
}
