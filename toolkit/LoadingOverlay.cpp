/*
 * Puts a dimmed child view over a parent and takes it away again, at once or with a fade. showIn
 * sets showing_ and the first hide clears it, though the view stays in the tree until a fade-out
 * ends. Lookups therefore tell overlays that are present from those still up.
 */
#include "toolkit/LoadingOverlay.h"

namespace ui {

LoadingOverlay::LoadingOverlay() : label_(std::make_shared<Label>()) {
    setObjectName("loadingOverlay");
    setBackgroundColor(Color::black().withAlpha(0.5));
    setBlocksTouches(true);
    label_->setText("Loading...");
    label_->setTextColor(Color::white());
    label_->setFont(Font::system(16));
    label_->setAlignment(TextAlignment::Center);
}

std::shared_ptr<LoadingOverlay> LoadingOverlay::showIn(const std::shared_ptr<View>& view, bool animated) {
    if (!view) return nullptr;
    auto o = std::make_shared<LoadingOverlay>();
    o->setFrame(view->bounds());
    // In a parent 480 high the label's top is at 270, 30 below the middle.
    o->label_->setFrame(makeRect(0, view->bounds().height() / 2 + 30, view->bounds().width(), 24));
    o->addSubview(o->label_);
    o->showing_ = true;
    view->addSubview(o);
    if (animated) {
        o->setAlpha(0);
        std::weak_ptr<View> w = o;
        o->fade_ = Animation::start(kFade, [w](double t) {
            if (auto v = w.lock()) v->setAlpha(t);
        });
    }
    return o;
}

void LoadingOverlay::hide(bool animated) {
    // A second hide changes nothing, so a fade-out under way is not restarted.
    if (!showing_) return;
    showing_ = false;
    setBlocksTouches(false);
    // A fade-in still running would set alpha against the fade-out.
    if (fade_) fade_->cancel();
    if (!animated) {
        removeFromSuperview();
        return;
    }
    std::weak_ptr<View> w = shared_from_this();
    // Starting from the current alpha avoids a jump: hidden at 0.4, the overlay is at 0.2 when t
    // is 0.5.
    const double from = alpha();
    fade_ = Animation::start(
        kFade, [w, from](double t) { if (auto v = w.lock()) v->setAlpha(from * (1 - t)); },
        [w](bool) { if (auto v = w.lock()) v->removeFromSuperview(); });
}

std::vector<std::shared_ptr<LoadingOverlay>> LoadingOverlay::allIn(const View& view) {
    std::vector<std::shared_ptr<LoadingOverlay>> out;
    for (auto& v : view.subviews()) {
        if (auto o = std::dynamic_pointer_cast<LoadingOverlay>(v)) out.push_back(o);
    }
    return out;
}

std::size_t LoadingOverlay::hideAllIn(const View& view, bool animated) {
    std::size_t n = 0;
    // allIn returns its own list, so hide may remove children from the view during the loop.
    for (auto& o : allIn(view)) {
        // Counted before hide, which clears the flag.
        if (o->isShowing()) ++n;
        o->hide(animated);
    }
    return n;
}

bool LoadingOverlay::isShownIn(const View& view) {
    for (auto& o : allIn(view)) {
        if (o->isShowing()) return true;
    }
    return false;
}

}  // namespace ui
