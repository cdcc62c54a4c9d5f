/*
 * Keeps a list of screens and shows the last one with a bar above it. Push, pop and set work out
 * the new list and hand it to replaceStack, which swaps it in, sets the parent links and sends the
 * appearance calls. Once the view is loaded, stackChanged makes the container's subviews match the
 * list and gives the bar its item and back action, and layoutContent places both. Changes made
 * before loading are picked up by loadView.
 */
#include "toolkit/NavigationController.h"

#include <algorithm>

#include "platform/Environment.h"
#include "platform/Log.h"

namespace ui {

// The root's parent link waits for loadView or replaceStack, because weak_from_this() is still
// empty in a constructor. A null root gives an empty stack.
NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (root) stack_.push_back(std::move(root));
}

void NavigationController::loadView() {
    auto v = std::make_shared<View>(Rect{{0, 0}, platform::environment().screenSize});
    v->setObjectName("navigationController");
    // Set before stackChanged, which asks for view() and must find it there.
    setView(v);
    for (auto& c : stack_) c->setParent(weak_from_this());
    stackChanged();
}

const std::shared_ptr<NavigationBar>& NavigationController::navigationBar() {
    // Forces loading, so the bar already has its item when it is handed out.
    view();
    return bar_;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

// Follows the whole chain: if the top presents B and B presents C, the result is C.
std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    auto top = topViewController();
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::appearanceChildren() const {
    if (auto top = topViewController()) return {top};
    return {};
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    if (!controller) return;
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) {
        platform::log("a screen cannot be pushed twice onto one stack");
        return;
    }
    // Built as a copy, since replaceStack compares the new list with the old one still in stack_.
    auto next = stack_;
    next.push_back(std::move(controller));
    replaceStack(std::move(next), animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    if (stack_.size() < 2) return nullptr;
    auto popped = stack_.back();
    auto next = stack_;
    next.pop_back();
    replaceStack(std::move(next), animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& c, bool animated) {
    auto it = std::find(stack_.begin(), stack_.end(), c);
    // An unknown screen and the one already on top both leave the stack alone.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    // Copied out before replaceStack overwrites stack_ and invalidates the iterator. With A, B, C,
    // D and a pop to B, this holds C and D, and A and B remain.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    replaceStack(std::vector<std::shared_ptr<ViewController>>(stack_.begin(), it + 1), animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.empty()) return {};
    return popToViewController(stack_.front(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                              bool animated) {
    // Nulls are dropped because the code below dereferences the entries.
    controllers.erase(std::remove(controllers.begin(), controllers.end(), nullptr), controllers.end());
    replaceStack(std::move(controllers), animated);
}

void NavigationController::replaceStack(std::vector<std::shared_ptr<ViewController>> next, bool animated) {
    // Keeps this controller alive until the delayed steps have run. It must be owned by a
    // shared_ptr, or shared_from_this() throws.
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    auto oldTop = topViewController();
    auto newTop = next.empty() ? nullptr : next.back();
    const bool onScreen = isVisible();
    for (auto& c : stack_) {
        // Removed screens that were covered lose their parent at once; the old top waits for
        // release.
        if (std::find(next.begin(), next.end(), c) == next.end() && c != oldTop) c->setParent({});
    }
    stack_ = std::move(next);
    for (auto& c : stack_) c->setParent(weak_from_this());
    if (oldTop != newTop && onScreen) {
        if (newTop) newTop->view();  // loaded before the screens hear of the change
        if (oldTop) oldTop->beginAppearanceTransition(false, animated);
        if (newTop) newTop->beginAppearanceTransition(true, animated);
    }
    // The views are swapped between the begin and end calls, even when animated; the delay holds
    // back just the end calls and the release.
    if (isViewLoaded()) stackChanged();
    auto finish = [self, oldTop, newTop, onScreen] {
        if (oldTop == newTop || !onScreen) return;
        if (oldTop) oldTop->endAppearanceTransition();
        if (newTop) newTop->endAppearanceTransition();
    };
    // A popped screen keeps its back-pointer until it has left.
    auto release = [self, oldTop] {
        // Tested against the stack as it is when this runs: after a push the old top is still in
        // it, and a popped screen may have been pushed again during the delay. In both cases it
        // keeps its parent.
        if (oldTop && std::find(self->stack_.begin(), self->stack_.end(), oldTop) == self->stack_.end())
            oldTop->setParent({});
    };
    if (animated && onScreen && oldTop != newTop) {
        afterDelay(kTransitionDuration, [finish, release] {
            finish();
            release();
        });
    } else {
        finish();
        release();
    }
    changed(Property::ViewControllers);
    if (auto p = parentViewController()) p->childStateChanged();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool /*animated*/) {
    if (barHidden_ == hidden) return;
    barHidden_ = hidden;
    // Before loading the flag is enough, as loadView ends in layoutContent.
    if (isViewLoaded()) layoutContent();
    changed(Property::Hidden);
}

bool NavigationController::interactivePop() {
    if (stack_.size() < 2) return false;
    // With no delegate set, or one that has gone, the swipe is allowed.
    if (auto d = interactivePopDelegate(); d && !d->gestureRecognizerShouldBegin()) return false;
    return popViewControllerAnimated(true) != nullptr;
}

bool NavigationController::wantsBottomBarHidden() const {
    // Skips the root, and does not step past the end of an empty stack. A covered screen counts
    // too: with A, B, C, B's wish holds while C is on top.
    return std::any_of(stack_.begin() + (stack_.empty() ? 0 : 1), stack_.end(),
                       [](auto& c) { return c->hidesBottomBarWhenPushed(); });
}

void NavigationController::stackChanged() {
    auto& container = view();
    auto top = topViewController();
    // Only the top screen's view is in the container, with the bar above it.
    auto children = container->subviews();
    // Walks a copy, since removal changes the container's list.
    for (auto& v : children) {
        if (v != bar_ && (!top || v != top->view())) v->removeFromSuperview();
    }
    if (top) {
        auto& content = top->view();
        // Index 0 puts the content beneath the bar; content already in place is not inserted
        // again.
        if (content->superview() != container) container->insertSubview(content, 0);
    }
    if (bar_->superview() != container) container->addSubview(bar_);
    // The bar belongs to this controller and stores the closure, so a strong capture would be a
    // cycle that keeps both alive. With a single screen the function is empty, which tells the bar
    // to show no back button.
    std::weak_ptr<ViewController> weak = weak_from_this();
    bar_->showItem(top ? top->navigationItemPtr() : nullptr, stack_.size() > 1 ? std::function<void()>([weak] {
        if (auto s = std::static_pointer_cast<NavigationController>(weak.lock())) s->popViewControllerAnimated(true);
    }) : std::function<void()>());
    layoutContent();
}

void NavigationController::layoutContent() {
    // Asking for view() here would otherwise load it too early.
    if (!isViewLoaded()) return;
    const Rect b = view()->bounds();
    bar_->setHidden(barHidden_);
    bar_->setFrame(makeRect(0, 0, b.width(), NavigationBar::kHeight));
    // In bounds of 320 by 480 the content starts at 44 and is 436 high, or takes the full 480 when
    // the bar is hidden.
    const double top = barHidden_ ? 0 : NavigationBar::kHeight;
    if (auto t = topViewController()) t->view()->setFrame(makeRect(0, top, b.width(), b.height() - top));
}

}  // namespace ui
