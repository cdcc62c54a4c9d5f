/*
 * Holds the view tree: parents own their children through shared_ptr and children point back
 * weakly. Adding and inserting views end in attach(), which takes a view out of its old parent
 * first. setFrame() passes a size change to the children's resizeWithSuperview(), which calls
 * setFrame() on them, so a resize runs down the tree. Touch tests and coordinate conversion walk
 * the other way, from a view up through its superviews. Many methods use shared_from_this(), so
 * views must be owned by a shared_ptr.
 */
#include "toolkit/View.h"

#include <algorithm>

#include "toolkit/LayoutConstraint.h"
#include "toolkit/ScrollView.h"
#include "toolkit/TextField.h"
#include "toolkit/Window.h"

namespace ui {

const char* kindName(ViewKind kind) {
    switch (kind) {
        case ViewKind::View: return "View";
        case ViewKind::Label: return "Label";
        case ViewKind::TextField: return "TextField";
        case ViewKind::Button: return "Button";
        case ViewKind::ImageView: return "ImageView";
        case ViewKind::ScrollView: return "ScrollView";
        case ViewKind::TableView: return "TableView";
        case ViewKind::TableViewCell: return "TableViewCell";
        case ViewKind::PickerView: return "PickerView";
        case ViewKind::NavigationBar: return "NavigationBar";
        case ViewKind::TabBar: return "TabBar";
        case ViewKind::LoadingOverlay: return "LoadingOverlay";
        case ViewKind::Toast: return "Toast";
        case ViewKind::Alert: return "Alert";
        case ViewKind::Window: return "Window";
    }
    return "?";
}

View::~View() {
    for (auto& v : subviews_) v->superview_.reset();
}

void View::setFrame(const Rect& frame) {
    const Size before = frame_.size;
    if (!assign(frame_, frame, Property::Frame)) return;
    if (before.width != frame_.size.width || before.height != frame_.size.height) {
        // Goes over a copy of the list, because a child's frame change may run code that adds or
        // removes subviews.
        for (auto& s : std::vector<std::shared_ptr<View>>(subviews_)) s->resizeWithSuperview(before, frame_.size);
    }
    frameDidChange();
}

namespace {

// One axis: the change goes to the flexible parts in proportion to their lengths (evenly when
// they have none).
void spread(double before, double after, bool lead, bool size, bool trail, double& origin, double& length) {
    const double change = after - before;
    const int parts = int{lead} + int{size} + int{trail};
    if (parts == 0 || change == 0) return;
    const double leadLength = std::max(0.0, origin), trailLength = std::max(0.0, before - origin - length);
    // Parent 100 to 140 wide, child at 20 with length 60, width and right margin flexible: total
    // is 60 + 20 = 80, so the width gets 40 * 60 / 80 = 30 and the margin the other 10.
    const double total = (lead ? leadLength : 0) + (size ? length : 0) + (trail ? trailLength : 0);
    const auto share = [&](double part) { return total > 0 ? change * part / total : change / parts; };
    if (lead) origin += share(leadLength);
    if (size) length = std::max(0.0, length + share(length));
}

}  // namespace

void View::resizeWithSuperview(Size before, Size after) {
    if (autoresizing_ == 0) return;
    Rect f = frame_;
    spread(before.width, after.width, autoresizing_ & FlexibleLeftMargin, autoresizing_ & FlexibleWidth,
           autoresizing_ & FlexibleRightMargin, f.origin.x, f.size.width);
    spread(before.height, after.height, autoresizing_ & FlexibleTopMargin, autoresizing_ & FlexibleHeight,
           autoresizing_ & FlexibleBottomMargin, f.origin.y, f.size.height);
    setFrame(f);
}

void View::addSubview(std::shared_ptr<View> view) {
    if (!view) return;
    auto index = subviews_.size();
    if (view->superview().get() == this) --index;  // moving to the top of the same parent
    attach(std::move(view), index);
}

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) { attach(std::move(view), index); }

void View::insertSubviewBelow(std::shared_ptr<View> view, const View& sibling) {
    if (!view) return;
    if (view->superview().get() == this) {
        auto self = view;
        // Taken out before the search, so the index found is right for the list without it.
        view->removeFromSuperview();
        view = self;
    }
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == &sibling; });
    // A sibling that is not found gives the end index, so the view goes on top.
    attach(std::move(view), static_cast<std::size_t>(it - subviews_.begin()));
}

void View::attach(std::shared_ptr<View> view, std::size_t index) {
    if (!view || view.get() == this || isDescendantOf(*view)) return;  // no cycles
    if (auto old = view->superview()) {
        auto keep = view;
        old->subviews_.erase(std::find(old->subviews_.begin(), old->subviews_.end(), view));
        old->changed(Property::Subviews);
        old->subviewsDidChange();
    }
    view->superview_ = weak_from_this();
    // Clamped after the detach, since a move inside the same parent has just shortened the list.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    changed(Property::Subviews);
    subviewsDidChange();
}

void View::bringSubviewToFront(const View& view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == &view; });
    if (it == subviews_.end() || it + 1 == subviews_.end()) return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.push_back(keep);
    changed(Property::Subviews);
    subviewsDidChange();
}

void View::removeFromSuperview() {
    auto parent = superview();
    if (!parent) return;
    auto keep = shared_from_this();  // the parent may hold the last reference
    auto& list = parent->subviews_;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    // Cleared before the parent's notifications, so their handlers see the view already detached
    // on both sides.
    superview_.reset();
    parent->changed(Property::Subviews);
    parent->subviewsDidChange();
}

bool View::isDescendantOf(const View& ancestor) const {
    // Starts at the view itself, so a view counts as its own descendant; endEditing() called on
    // the field being edited relies on this.
    for (const View* v = this; v; v = v->superview_.lock().get()) {
        if (v == &ancestor) return true;
    }
    return false;
}

Window* View::window() const {
    // Climbs to the root, holding each parent by shared_ptr on the way; the result is null when
    // the root is not a Window.
    std::shared_ptr<const View> v = shared_from_this();
    while (auto p = v->superview()) v = p;
    return dynamic_cast<Window*>(const_cast<View*>(v.get()));
}

std::shared_ptr<View> View::findByName(std::string_view name) {
    if (objectName_ == name) return shared_from_this();
    for (auto& v : subviews_) {
        if (auto found = v->findByName(name)) return found;
    }
    return nullptr;
}

void View::visit(const std::function<void(View&)>& fn) {
    auto keep = shared_from_this();
    fn(*this);
    // Copied after fn has run: children that fn added here are visited too, and later changes to
    // the list do not disturb the loop.
    auto children = subviews_;
    for (auto& v : children) v->visit(fn);
}

// A view at (10, 20) in a scroll view with offset (0, 100) turns (0, 0) into (10, -80). When
// ancestor is null or not above this view, the walk ends at the root and the point is in the
// root's coordinates.
Point View::convertToAncestor(Point p, const View* ancestor) const {
    const View* v = this;
    while (v && v != ancestor) {
        auto parent = v->superview_.lock();
        if (!parent) break;
        p.x += v->frame_.x();
        p.y += v->frame_.y();
        if (auto scroll = dynamic_cast<const ScrollView*>(parent.get())) {
            p.x -= scroll->contentOffset().x;
            p.y -= scroll->contentOffset().y;
        }
        v = parent.get();
    }
    return p;
}

bool View::endEditing() {
    auto current = TextField::firstResponder();
    if (!current || !current->isDescendantOf(*this)) return false;
    return current->resignFirstResponder();
}

void View::setTapHandler(std::function<void(View&)> handler) {
    tapHandler_ = std::move(handler);
    changed(Property::TapHandler);
}

bool View::tap() {
    if (!tapHandler_ || !canReceiveTouches()) return false;
    auto keep = shared_from_this();
    auto handler = tapHandler_;  // the handler may replace itself
    handler(*this);
    return true;
}

bool View::canReceiveTouches() const {
    for (const View* v = this; v; v = v->superview_.lock().get()) {
        // One hidden, nearly clear or disabled superview turns off touches for everything under
        // it.
        if (v->hidden_ || v->alpha_ < 0.01 || !v->userInteraction_) return false;
    }
    // Covered? Walk up; at each level look at the siblings drawn above the branch we came from.
    const View* child = this;
    // Only the centre of the view is tested for cover; p is moved into each parent's coordinates
    // in turn.
    Point p = center(bounds());
    for (auto parent = superview_.lock(); parent; child = parent.get(), parent = parent->superview_.lock()) {
        p.x += child->frame_.x();
        p.y += child->frame_.y();
        auto it = std::find_if(parent->subviews_.begin(), parent->subviews_.end(),
                               [&](auto& s) { return s.get() == child; });
        for (++it; it < parent->subviews_.end(); ++it) {
            const View& s = **it;
            // A blocker takes touches even while it fades in or out.
            if (s.blocksTouches_ && !s.hidden_ && contains(s.frame_, p)) return false;
        }
        // Subtracted after the sibling check, because the siblings' frames are in content
        // coordinates, as p is until here.
        if (auto scroll = dynamic_cast<const ScrollView*>(parent.get())) {
            p.x -= scroll->contentOffset().x;
            p.y -= scroll->contentOffset().y;
        }
    }
    return true;
}

void View::addConstraint(std::shared_ptr<LayoutConstraint> c) {
    // Null and a constraint already in the list are ignored, so adding one twice has no effect.
    if (c && std::find(constraints_.begin(), constraints_.end(), c) == constraints_.end())
        constraints_.push_back(std::move(c));
}

void View::layoutIfNeeded(Duration duration) {
    visit([&](View& v) {
        for (auto& c : v.constraints_) {
            if (c->needsLayout()) c->apply(duration);
        }
    });
}

}  // namespace ui
