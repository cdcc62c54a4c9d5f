/*
 * Turns a changed constant into a new width or height of the view it points to. setConstant marks
 * the constraint and queues an apply; whichever apply runs first clears the mark, so a queued one
 * that comes later does nothing.
 */
#include "toolkit/LayoutConstraint.h"

#include "platform/Environment.h"
#include "platform/MainQueue.h"
#include "toolkit/View.h"

namespace ui {

LayoutConstraint::LayoutConstraint(std::weak_ptr<View> item, Attribute attribute, double constant)
    : item_(std::move(item)), attribute_(attribute), constant_(constant) {}

std::shared_ptr<LayoutConstraint> LayoutConstraint::make(const std::shared_ptr<View>& item, Attribute attribute,
                                                         double constant) {
    auto c = std::make_shared<LayoutConstraint>(item, attribute, constant);
    if (item) item->addConstraint(c);
    return c;
}

void LayoutConstraint::setConstant(double value) {
    if (!assign(constant_, value, Property::Constant)) return;
    needsLayout_ = true;
    if (!platform::environment().mainQueue) {
        apply(Duration::zero());
        return;
    }
    // The layout pass that follows every change, unless an explicit layoutIfNeeded comes first.
    platform::mainQueue().post([w = weak_from_this()] {
        // Three changes in one turn queue three of these; the first applies the latest constant
        // and the others find the flag cleared.
        if (auto self = w.lock(); self && self->needsLayout_) self->apply(Duration::zero());
    });
}

void LayoutConstraint::apply(Duration duration) {
    needsLayout_ = false;
    auto view = item_.lock();
    if (!view) return;
    // Stops the earlier run, so that two animations do not write the same frame.
    if (animation_) animation_->cancel();
    const Rect start = view->frame();
    const double from = attribute_ == Attribute::Height ? start.height() : start.width();
    const double to = constant_;
    animation_ = Animation::start(duration, [w = std::weak_ptr<View>(view), from, to, attr = attribute_](double t) {
        auto v = w.lock();
        if (!v) return;
        // The frame is read again at each step, which keeps a move made during the animation.
        Rect r = v->frame();
        (attr == Attribute::Height ? r.size.height : r.size.width) = lerp(from, to, t);
        v->setFrame(r);
    });
}

}  // namespace ui
