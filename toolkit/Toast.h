#pragma once
// Toasts: a short message in a dark box near the bottom of a view that fades in, stays, fades
// out and goes. One queue serves the whole application (the window owns it): a toast asked for
// while another is up waits for it, so they come one after another.
//
// Timing from the moment a toast is added (all on the main queue's clock, linear fades):
//   0 … 0.5 s fade in (alpha 0 → 1); 2.0 s fade out starts; 2.3 s alpha 0, removed, next toast.
// Look: one line of white 14-point system text, black box at 60 % opacity, corner radius 5,
// padding 10 left/right and 5 top/bottom, centred, bottom edge 50 points above the view's bottom.

#include <deque>
#include <memory>
#include <string>

#include "toolkit/Label.h"
#include "toolkit/View.h"

namespace ui {

class Toast : public View {
public:
    static constexpr const char* kClassName = "Toast";
    explicit Toast(std::string text);
    ViewKind kind() const override { return ViewKind::Toast; }
    const std::string& text() const { return label_->text(); }
    const std::shared_ptr<Label>& label() const { return label_; }
    // Sizes and places the box in `container`'s bounds.
    void layoutIn(const View& container);

private:
    std::shared_ptr<Label> label_;
};

class ToastQueue : public std::enable_shared_from_this<ToastQueue> {
public:
    static constexpr Duration kFadeIn = std::chrono::milliseconds(500);
    static constexpr Duration kFadeOutStart = std::chrono::milliseconds(2000);
    static constexpr Duration kFadeOut = std::chrono::milliseconds(300);
    static constexpr double kBottomMargin = 50, kPaddingX = 10, kPaddingY = 5, kFontSize = 14;

    // Shows `message` over `view` now, or after the toasts before it.
    void show(std::string message, const std::shared_ptr<View>& view);
    // The toast on screen, if any.
    std::shared_ptr<Toast> current() const { return current_; }
    std::size_t waiting() const { return queue_.size(); }

private:
    void next();

    struct Request {
        std::string message;
        std::weak_ptr<View> view;
    };
    std::deque<Request> queue_;
    std::shared_ptr<Toast> current_;
    std::shared_ptr<Animation> animation_;
};

}  // namespace ui
