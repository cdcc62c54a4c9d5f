/*
 * Takes an alert from being queued on a window to its single end. show() records the window and
 * passes the alert to it, and the window decides which alert is visible. A tap and a system
 * dismissal both end in finish(), which marks the alert finished before the delegate is told.
 */
#include "toolkit/AlertView.h"

#include "platform/Log.h"
#include "toolkit/Window.h"

namespace ui {

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)), delegate_(std::move(delegate)) {
    if (!cancelButtonTitle.empty()) {
        cancelIndex_ = 0;
        buttons_.push_back(std::move(cancelButtonTitle));
    }
    for (auto& b : otherButtonTitles) buttons_.push_back(std::move(b));
    setBlocksTouches(true);
    setBackgroundColor(Color::black().withAlpha(0.4));
    setObjectName("alert");
}

long AlertView::addButton(std::string title) {
    buttons_.push_back(std::move(title));
    changed(Property::Buttons);
    return numberOfButtons() - 1;
}

void AlertView::setAssociatedObject(const std::string& key, std::shared_ptr<void> object) {
    if (object) associated_[key] = std::move(object);
    else associated_.erase(key);
}

std::shared_ptr<void> AlertView::associatedObject(const std::string& key) const {
    auto it = associated_.find(key);
    return it == associated_.end() ? nullptr : it->second;
}

void AlertView::show() {
    auto w = Window::keyWindow();
    // window_ stays unset here, so a later show() can still queue the alert.
    if (!w) {
        platform::log("no window to show the alert %@", {title_});
        return;
    }
    show(*w);
}

void AlertView::show(Window& window) {
    // window_ is weak, so an unfinished alert whose window has gone may be shown again on another
    // one.
    if (finished_ || window_.lock()) return;
    window_ = window.weak_from_this();
    window.enqueueAlert(std::static_pointer_cast<AlertView>(shared_from_this()));
}

bool AlertView::isVisible() const {
    auto w = std::dynamic_pointer_cast<Window>(window_.lock());
    return w && !finished_ && w->visibleAlert().get() == this;
}

bool AlertView::isWaiting() const { return window_.lock() && !finished_ && !isVisible(); }

bool AlertView::tapButton(long index) {
    if (!isVisible() || index < 0 || index >= numberOfButtons()) return false;
    // Holds the alert through finish() and the delegate call, as either may drop the last outside
    // reference.
    auto keep = shared_from_this();
    auto d = delegate();
    // Comes before the delegate call, so a delegate that taps or dismisses this alert again just
    // gets false.
    finish();
    if (d) d->alertView(*this, index);
    return true;
}

bool AlertView::tapButton(const std::string& title) {
    // With duplicate titles the lowest index wins.
    for (long i = 0; i < numberOfButtons(); ++i) {
        if (buttons_[static_cast<std::size_t>(i)] == title) return tapButton(i);
    }
    return false;
}

bool AlertView::dismissBySystem() {
    if (finished_ || !window_.lock()) return false;
    auto keep = shared_from_this();
    auto d = delegate();
    finish();
    if (d) d->alertViewCancel(*this);
    return true;
}

void AlertView::finish() {
    finished_ = true;
    if (auto w = std::dynamic_pointer_cast<Window>(window_.lock())) w->alertFinished(*this);
}

}  // namespace ui
