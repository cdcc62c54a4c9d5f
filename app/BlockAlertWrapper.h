#pragma once
// An alert whose dismissal hands the button index to a callback instead of a delegate object.
// The alert keeps the wrapper as an associated object, so the wrapper (and the callback with
// whatever it captured) lives exactly as long as the alert.

#include <functional>
#include <memory>
#include <mutex>

#include "toolkit/AlertView.h"

class BlockAlertWrapper : public ui::AlertViewDelegate {
public:
    using Completion = std::function<void(ui::AlertView& alert, long buttonIndex)>;

    // The key under which an alert keeps its wrapper.
    static constexpr const char* kAssociationKey = "BlockAlertWrapper";

    Completion completionBlock() const;
    void setCompletionBlock(Completion block);

    // clickedButtonAtIndex: a tap.
    void alertView(ui::AlertView& alert, long buttonIndex) override;
    // The system closed the alert: the cancel index (-1 without a cancel button).
    void alertViewCancel(ui::AlertView& alert) override;

private:
    // Hands the callback out once; a second dismissal finds none.
    Completion take();

    mutable std::mutex mutex_;
    Completion completion_;
};

// Shows `alert` (on `window`, or the key window) and calls `completion` once when it is gone.
// A second call on the same alert replaces the first wrapper.
void showWithCompletion(const std::shared_ptr<ui::AlertView>& alert, BlockAlertWrapper::Completion completion,
                        ui::Window* window = nullptr);
