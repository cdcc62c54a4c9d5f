/*
 * Stacks what one window shows: the root controller's view at the bottom, presentation layers
 * above it and the current alert over those. Changing the root or first making the window visible
 * drives the root's appearance calls, which are held back while the window is not visible. Alerts
 * form a queue whose front is the one in the view tree, and alertFinished() brings in the next.
 * The topmost and visible controllers are found by walking down from the root on every request.
 */
#include "toolkit/Window.h"

#include <algorithm>

#include "platform/Environment.h"
#include "toolkit/AlertView.h"
#include "toolkit/NavigationController.h"
#include "toolkit/TabBarController.h"
#include "toolkit/Toast.h"
#include "toolkit/ViewController.h"

namespace ui {

namespace {
// Held weakly, so being key does not keep a window alive; once it is destroyed, keyWindow()
// returns null.
std::weak_ptr<Window>& key() {
    static std::weak_ptr<Window> k;
    return k;
}
}  // namespace

Window::Window() : View(Rect{{0, 0}, platform::environment().screenSize}), toasts_(std::make_shared<ToastQueue>()) {
    setBackgroundColor(Color::white());
    setObjectName("window");
}

Window::~Window() = default;

std::shared_ptr<Window> Window::keyWindow() { return key().lock(); }

bool Window::isKeyWindow() const { return key().lock().get() == this; }

// The window must already be owned by a shared_ptr. Later calls just make it key again; the root's
// appearance calls run the first time.
void Window::makeKeyAndVisible() {
    key() = std::static_pointer_cast<Window>(shared_from_this());
    if (visible_) return;
    visible_ = true;
    changed(Property::Hidden);
    if (root_) {
        root_->beginAppearanceTransition(true, false);
        root_->endAppearanceTransition();
    }
}

void Window::setRootViewController(std::shared_ptr<ViewController> root) {
    if (root == root_) return;
    auto old = root_;
    if (old) {
        // Runs while the old view is still in the window, so the old root can reach window() in
        // viewWillDisappear(). Its end call comes after the swap, with old keeping it alive until
        // then.
        if (visible_) old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
    }
    root_ = std::move(root);
    if (root_) {
        auto& v = root_->view();
        v->setFrame(bounds());
        // Index 0 puts the new root below presentations and alerts that are already up.
        insertSubview(v, 0);
    }
    if (old && visible_) old->endAppearanceTransition();
    if (root_ && visible_) {
        root_->beginAppearanceTransition(true, false);
        root_->endAppearanceTransition();
    }
    changed(Property::RootViewController);
}

namespace {

// One step down what is shown: a presentation covers its presenter; a container shows its
// selected tab or top screen; a screen embedding others shows the last one whose view it holds.
std::shared_ptr<ViewController> shownInside(ViewController& c, bool& presented) {
    presented = false;
    // Tested before the container cases, because a container can itself present something that
    // covers its tabs or stack.
    if (auto p = c.presentedViewController()) {
        presented = true;
        return p;
    }
    if (auto* nav = dynamic_cast<const NavigationController*>(&c)) return nav->topViewController();
    if (auto* tabs = dynamic_cast<const TabBarController*>(&c)) return tabs->selectedViewController();
    // Without a loaded view nothing can be embedded, and asking for the view would load it during
    // a mere query.
    if (!c.isViewLoaded()) return nullptr;
    auto& children = c.childViewControllers();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto& child = *it;
        if (child->isViewLoaded() && child->view()->isDescendantOf(*c.view()))
            return child;
    }
    return nullptr;
}

// Walks down from `root`; `lastPresented` is the last presentation passed on the way.
std::shared_ptr<ViewController> walkShown(const std::shared_ptr<ViewController>& root,
                                          std::shared_ptr<ViewController>& lastPresented) {
    auto c = root;
    // Bounded: a cycle in a malformed tree must not hang the caller.
    for (int depth = 0; c && depth < 64; ++depth) {
        bool presented = false;
        auto next = shownInside(*c, presented);
        if (!next) break;
        if (presented) lastPresented = next;
        c = std::move(next);
    }
    return c;
}

}  // namespace

std::shared_ptr<ViewController> Window::topmostViewController() const {
    std::shared_ptr<ViewController> lastPresented;
    walkShown(root_, lastPresented);
    // If the root's selected screen S presents P, and P embeds Q, this returns P while
    // visibleViewController() returns Q. With no presentation it is the root itself, not the
    // screen inside it.
    return lastPresented ? lastPresented : root_;
}

std::shared_ptr<ViewController> Window::visibleViewController() const {
    std::shared_ptr<ViewController> lastPresented;
    return walkShown(root_, lastPresented);
}

void Window::addPresentationLayer(const std::shared_ptr<View>& layer) {
    // Alerts must stay on top, so a layer added while one is up goes directly below the first
    // alert.
    auto first = std::find_if(subviews().begin(), subviews().end(),
                              [](auto& v) { return v->kind() == ViewKind::Alert; });
    if (first == subviews().end()) addSubview(layer);
    else insertSubviewBelow(layer, **first);
}

// Null and alerts already queued are ignored. The first alert is shown at once; later ones wait
// outside the view tree, but observers are told of them too.
void Window::enqueueAlert(const std::shared_ptr<AlertView>& alert) {
    if (!alert || std::find(alerts_.begin(), alerts_.end(), alert) != alerts_.end()) return;
    alerts_.push_back(alert);
    if (alerts_.size() == 1) {
        alert->setFrame(bounds());
        addSubview(alert);
    }
    changed(Property::Buttons);
}

std::shared_ptr<AlertView> Window::visibleAlert() const { return alerts_.empty() ? nullptr : alerts_.front(); }

// The front alert is on screen and not counted: three queued give 2. The empty case is separate
// because subtracting from an unsigned zero would wrap.
std::size_t Window::pendingAlertCount() const { return alerts_.empty() ? 0 : alerts_.size() - 1; }

void Window::alertFinished(const AlertView& alert) {
    auto it = std::find_if(alerts_.begin(), alerts_.end(), [&](auto& a) { return a.get() == &alert; });
    if (it == alerts_.end()) return;
    // The queue may hold the last reference to the alert, which is still needed for its removal
    // from the window.
    auto keep = *it;
    // Must be worked out before the erase, which invalidates the iterator.
    const bool wasVisible = it == alerts_.begin();
    alerts_.erase(it);
    // An alert that finishes while waiting just leaves the queue and the one on screen stays.
    if (wasVisible) {
        keep->removeFromSuperview();
        if (!alerts_.empty()) {
            // Sized when shown, not when queued, so it fits the window's current bounds.
            alerts_.front()->setFrame(bounds());
            addSubview(alerts_.front());
        }
    }
    changed(Property::Buttons);
}

}  // namespace ui
