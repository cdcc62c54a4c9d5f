/*
 * Loads a screen's view on first use, tracks its appearance and puts other controllers over it.
 * view() drives loadView(), which ends in setView(), and viewDidLoad() follows once the view is in
 * place. Appearance runs as begin/end pairs guarded by appearance_, and each pair is handed on to
 * the children that appearanceChildren() returns. Presenting and dismissing make the begin calls
 * at once and leave the end calls and the completion to a finish closure, run immediately or after
 * kTransitionDuration.
 */
#include "toolkit/ViewController.h"

#include <algorithm>

#include "platform/Environment.h"
#include "platform/Log.h"
#include "toolkit/LayoutLoader.h"
#include "toolkit/NavigationController.h"
#include "toolkit/TabBarController.h"
#include "toolkit/Window.h"

namespace ui {

ViewController::ViewController(std::string layoutName) : layoutName_(std::move(layoutName)) {}

ViewController::~ViewController() {
    // The observer's lambda captures a raw this and the view is shared, so it may outlive the
    // controller; without this removal a later frame change would call into a dead object.
    if (view_ && frameObserver_) view_->removeObserver(frameObserver_);
}

// While loading_ is set, a nested call returns view_ as it stands, possibly null, instead of
// starting loadView() again. The fallback view covers an override of loadView() that sets none, so
// viewDidLoad() can rely on a view.
const std::shared_ptr<View>& ViewController::view() {
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        if (!view_) setView(std::make_shared<View>(Rect{{0, 0}, platform::environment().screenSize}));
        loading_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::loadView() {
    const Rect screen{{0, 0}, platform::environment().screenSize};
    if (layoutName_.empty()) {
        setView(std::make_shared<View>(screen));
        return;
    }
    auto result = LayoutLoader::load(layoutName_);
    // A layout that fails to load is logged and replaced by an empty view of the screen's size, so
    // callers still get a usable view.
    if (!result) {
        platform::log("%@", {result.error});
        setView(std::make_shared<View>(screen));
        return;
    }
    for (auto& w : result.layout->warnings) platform::log("%@", {w});
    connectLayout(*result.layout);
    std::shared_ptr<View> first = result.layout->root;
    auto pages = pageNames();
    if (!pages.empty()) {
        for (auto& name : pages) {
            if (auto page = result.layout->view(name)) {
                page->setLayoutName(layoutName_);
                // Pages may sit side by side in the layout; each is moved to the origin and keeps
                // its size. A page at (320, 0) sized 320x480 ends at (0, 0) with the same size.
                Rect r = page->frame();
                r.origin = {0, 0};
                page->setFrame(r);
            }
        }
        // The first listed page becomes the view; if the layout lacks it, the layout's root is
        // used.
        if (auto page = result.layout->view(pages.front())) first = page;
    }
    setView(first);
}

// Setting the same view again does nothing. The order matters: the old view's observer goes first,
// the new view then takes over frame and position, and the new observer is added last, so it does
// not hear the frame copied from the old view.
void ViewController::setView(std::shared_ptr<View> view) {
    if (view == view_) return;
    auto old = view_;
    if (old && frameObserver_) old->removeObserver(frameObserver_);
    frameObserver_ = 0;
    view_ = std::move(view);
    if (old && view_) {
        if (auto parent = old->superview()) {
            view_->setFrame(old->frame());
            auto& siblings = parent->subviews();
            auto it = std::find(siblings.begin(), siblings.end(), old);
            // The index is taken before the old view leaves. With the old view at 2 of four
            // siblings, removal leaves three and inserting at 2 restores the same stacking order.
            auto index = static_cast<std::size_t>(it - siblings.begin());
            old->removeFromSuperview();
            parent->insertSubview(view_, index);
        }
    }
    changed(Property::View);
    if (view_) {
        frameObserver_ = view_->addObserver([this](Property p) {
            if (p == Property::Frame) viewDidLayoutSubviews();
        });
        // Makes up for the frame change the new observer missed. On the first load there is no old
        // view, so nothing is called here.
        if (old) viewDidLayoutSubviews();
    }
}

// A call in the direction already under way or finished is ignored. A reversal midway is accepted:
// from Disappearing a controller goes straight to Appearing, so viewDidDisappear is skipped, the
// next end call completes the appearance and a leftover one finds nothing to do. The controller
// must be owned by a shared_ptr; keep holds it while callbacks run.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    auto keep = shared_from_this();
    if (appearing) {
        if (isVisible()) return;
        // Forces the load, so viewDidLoad() comes before the first viewWillAppear().
        view();
        appearance_ = Appearance::Appearing;
        lastAnimated_ = animated;
        viewWillAppear(animated);
        viewDidLayoutSubviews();
    } else {
        if (!isVisible()) return;
        appearance_ = Appearance::Disappearing;
        lastAnimated_ = animated;
        viewWillDisappear(animated);
    }
    for (auto& child : appearanceChildren()) child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    auto keep = shared_from_this();
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(lastAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(lastAnimated_);
    } else {
        // With no transition open, the children are not called either.
        return;
    }
    for (auto& child : appearanceChildren()) child->endAppearanceTransition();
}

std::vector<std::shared_ptr<ViewController>> ViewController::appearanceChildren() const {
    std::vector<std::shared_ptr<ViewController>> out;
    for (auto& c : children_) {
        // Reads view_ directly, because view() would load a child's view merely to test it.
        // Children whose views are outside this one get no calls.
        if (view_ && c->view_ && c->view_->isDescendantOf(*view_)) out.push_back(c);
    }
    return out;
}

// Null, the controller itself and a child already held here are ignored. A child of another parent
// leaves it first, hearing its disappearance there if it was visible.
void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    if (!child || child.get() == this) return;
    if (auto old = child->parentViewController()) {
        if (old.get() == this) return;
        child->removeFromParentViewController();
    }
    children_.push_back(child);
    child->parent_ = weak_from_this();
    // Joining a screen that is already up: the child comes up with it.
    if (appearance_ == Appearance::Appeared) {
        child->beginAppearanceTransition(true, false);
        child->endAppearanceTransition();
    }
}

void ViewController::removeFromParentViewController() {
    auto parent = parent_.lock();
    // Cleared before the appearance calls, so navigationController() and tabBarController() return
    // null inside them.
    parent_.reset();
    if (!parent) return;
    // The parent's list may hold the last reference; keep lets the controller survive its own
    // erasure.
    auto keep = shared_from_this();
    if (isVisible()) {
        beginAppearanceTransition(false, false);
        endAppearanceTransition();
    }
    auto& list = parent->children_;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller does not find itself.
    for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    }
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
        if (auto tab = std::dynamic_pointer_cast<TabBarController>(p)) return tab;
    }
    return nullptr;
}

Window* ViewController::window() const { return view_ ? view_->window() : nullptr; }

void ViewController::present(std::shared_ptr<ViewController> controller, bool animated,
                             std::function<void()> completion) {
    presentWithStyle(std::move(controller), PresentationStyle::FullScreen, {}, animated, std::move(completion));
}

void ViewController::presentPopup(std::shared_ptr<ViewController> controller, const PopupOptions& options,
                                  bool animated, std::function<void()> completion) {
    presentWithStyle(std::move(controller), PresentationStyle::Popup, options, animated, std::move(completion));
}

// What a full-screen presentation from here hides: the window's root when this controller is
// inside it, else the presenter itself.
std::shared_ptr<ViewController> ViewController::coveredByFullScreen() {
    // A presented controller has its own layer in the window, so only it is covered. If R presents
    // A and A presents B full screen, B covers A and R gets no new calls.
    if (presenting_.lock()) return shared_from_this();
    if (auto w = window(); w && w->rootViewController()) return w->rootViewController();
    return shared_from_this();
}

void ViewController::presentWithStyle(std::shared_ptr<ViewController> controller, PresentationStyle style,
                                      const PopupOptions& options, bool animated, std::function<void()> completion) {
    if (!controller) return;
    // On refusal the completion is dropped and the current presentation stays untouched.
    if (presented_) {
        platform::log("a controller is already presented; the new presentation is refused");
        return;
    }
    auto self = shared_from_this();
    Window* w = window();
    std::shared_ptr<Window> key = Window::keyWindow();
    // A presenter whose view is in no window borrows the key window. With neither, the screen size
    // is used and the view is attached nowhere, but the appearance calls still run.
    if (!w) w = key.get();
    const Rect screen = w ? w->bounds() : Rect{{0, 0}, platform::environment().screenSize};

    // The presenter owns what it presents and the way back is weak, which avoids a reference
    // cycle.
    presented_ = controller;
    controller->presenting_ = self;
    controller->style_ = style;
    changed(Property::PresentedViewController);
    auto& shown = controller->view();
    std::shared_ptr<ViewController> covered;
    if (style == PresentationStyle::Popup) {
        auto dim = std::make_shared<View>(screen);
        dim->setObjectName("popupBackground");
        dim->setBackgroundColor(options.dimColor.withAlpha(options.dimOpacity));
        dim->setBlocksTouches(true);
        if (options.dismissOnBackgroundTap) {
            // The controller owns the background and the background owns this handler, so a strong
            // capture would keep all of them alive.
            dim->setTapHandler([weak = std::weak_ptr<ViewController>(controller)](View&) {
                if (auto c = weak.lock()) c->dismiss(true);
            });
        }
        controller->dimView_ = dim;
        // Centres the popup: 280x200 on a 320x480 screen gives the origin (20, 140).
        shown->setFrame(makeRect((screen.width() - options.size.width) / 2, (screen.height() - options.size.height) / 2,
                                 options.size.width, options.size.height));
        if (w) {
            // Added before the popup's view so that it lies beneath it.
            w->addPresentationLayer(dim);
            w->addPresentationLayer(shown);
        }
    } else {
        shown->setFrame(screen);
        if (w) w->addPresentationLayer(shown);
        covered = coveredByFullScreen();
        controller->coveredController_ = covered;
    }
    // covered stays null for a popup, so the presenter remains visible and hears no disappearance.
    if (covered) covered->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    // Strong captures keep both controllers alive until the delayed end calls have run.
    auto finish = [controller, covered, completion = std::move(completion)] {
        if (covered) covered->endAppearanceTransition();
        controller->endAppearanceTransition();
        if (completion) completion();
    };
    if (animated) afterDelay(kTransitionDuration, finish);
    else finish();
}

void ViewController::dismiss(bool animated, std::function<void()> completion) {
    if (!presented_) {
        // A controller that presents nothing asks its presenter to dismiss. If it has no presenter
        // either, nothing happens and the completion is not called.
        if (auto p = presenting_.lock()) p->dismiss(animated, std::move(completion));
        return;
    }
    auto self = shared_from_this();
    auto controller = presented_;
    // If A presents B and B presents C, A.dismiss(true) closes C at once and then B with the
    // animation.
    if (controller->presented_) controller->dismiss(false);  // what it presents goes first
    // The links are cut before the appearance calls, so a callback can already present something
    // new; the local controller keeps the old one alive.
    presented_.reset();
    controller->presenting_.reset();
    changed(Property::PresentedViewController);
    auto covered = controller->coveredController_.lock();
    controller->coveredController_.reset();
    if (controller->dimView_) controller->dimView_->removeFromSuperview();
    auto dim = std::move(controller->dimView_);
    controller->beginAppearanceTransition(false, animated);
    if (covered) covered->beginAppearanceTransition(true, animated);
    // Removed after the will-calls, so window() still works inside viewWillDisappear(). Even when
    // animated the view leaves now; only the did-calls wait.
    if (controller->view_) controller->view_->removeFromSuperview();
    auto finish = [controller, covered, completion = std::move(completion)] {
        controller->endAppearanceTransition();
        if (covered) covered->endAppearanceTransition();
        if (completion) completion();
    };
    if (animated) afterDelay(kTransitionDuration, finish);
    else finish();
}

}  // namespace ui
