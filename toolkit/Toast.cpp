/*
 * Builds toast boxes and shows them one at a time. show() queues a request and starts it at once
 * when no toast is up; next() drops requests whose view has gone, places the first living one,
 * fades it in and schedules its fade out. The end of that fade removes the toast and calls next()
 * again, so the queue drives itself until it is empty. The callbacks hold weak pointers, so they
 * do not keep the queue or the toast alive.
 */
#include "toolkit/Toast.h"

#include <algorithm>

namespace ui {

Toast::Toast(std::string text) : label_(std::make_shared<Label>()) {
    setObjectName("toast");
    setBackgroundColor(Color::black().withAlpha(0.6));
    setCornerRadius(5);
    setClipsToBounds(true);
    setUserInteractionEnabled(false);  // touches go through to the screen
    label_->setText(std::move(text));
    label_->setTextColor(Color::white());
    label_->setFont(Font::system(ToastQueue::kFontSize));
    label_->setNumberOfLines(0);  // a message wider than the screen wraps instead of being cut
    label_->setAlignment(TextAlignment::Center);
}

void Toast::layoutIn(const View& container) {
    // Added here and not in the constructor, because attaching needs weak_from_this(), which is
    // empty until a shared_ptr owns the toast.
    if (!label_->superview()) addSubview(label_);
    const Size bounds = container.frame().size;
    Size text = measureText(label_->text(), label_->font());
    const double room = std::max(0.0, bounds.width - 2 * ToastQueue::kPaddingX);
    if (text.width > room && room > 0) {
        // Word by word, as the label wraps: the lines it takes at the width there is.
        const std::string& all = label_->text();
        int lines = 1;
        std::string line;
        for (std::size_t from = 0; from <= all.size();) {
            auto to = all.find(' ', from);
            if (to == std::string::npos) to = all.size();
            const std::string word = all.substr(from, to - from);
            const std::string longer = line.empty() ? word : line + " " + word;
            if (!line.empty() && measureText(longer, label_->font()).width > room) {
                ++lines;
                line = word;
            } else {
                line = longer;
            }
            from = to + 1;
        }
        text.width = room;
        text.height *= lines;
    }
    const double w = text.width + 2 * ToastQueue::kPaddingX;
    const double h = text.height + 2 * ToastQueue::kPaddingY;
    // In a 320 x 480 view a 100 x 17 text gives a 120 x 27 box at x 100, y 403.
    setFrame(makeRect((bounds.width - w) / 2, bounds.height - ToastQueue::kBottomMargin - h, w, h));
    label_->setFrame(makeRect(ToastQueue::kPaddingX, ToastQueue::kPaddingY, text.width, text.height));
}

void ToastQueue::show(std::string message, const std::shared_ptr<View>& view) {
    if (!view) return;
    queue_.push_back(Request{std::move(message), view});
    if (!current_) next();
}

void ToastQueue::next() {
    current_.reset();
    while (!queue_.empty()) {
        Request r = std::move(queue_.front());
        queue_.pop_front();
        auto view = r.view.lock();
        if (!view) continue;  // its screen is gone
        auto toast = std::make_shared<Toast>(std::move(r.message));
        toast->layoutIn(*view);
        toast->setAlpha(0);
        view->addSubview(toast);
        current_ = toast;
        std::weak_ptr<ToastQueue> weak = weak_from_this();
        std::weak_ptr<Toast> wt = toast;
        animation_ = Animation::start(kFadeIn, [wt](double t) {
            if (auto t2 = wt.lock()) t2->setAlpha(t);
        });
        afterDelay(kFadeOutStart, [weak, wt] {
            auto self = weak.lock();
            auto t = wt.lock();
            // Does nothing when the queue or the toast is gone or another toast has become
            // current.
            if (!self || !t || self->current_ != t) return;
            self->animation_ = Animation::start(
                kFadeOut, [wt](double p) { if (auto t2 = wt.lock()) t2->setAlpha(1 - p); },
                [weak, wt](bool) {
                    auto self2 = weak.lock();
                    if (auto t2 = wt.lock()) t2->removeFromSuperview();
                    if (self2) self2->next();
                });
        });
        return;
    }
}

}  // namespace ui
