/*
 * Keeps a list of child controllers and a selected index, and mirrors both into the bar. A tap
 * travels from a button through the bar's callback into setSelectedIndex(), the same route a
 * program's change takes. Appearance calls are made to the tabs here just while this controller is
 * visible. A selection made before the view is loaded is stored, and loadView() catches up by
 * showing that tab.
 */
#include "toolkit/TabBarController.h"

#include "platform/Environment.h"
#include "platform/Log.h"
#include "toolkit/NavigationController.h"

namespace ui {

TabBarController::TabBarController() = default;

void TabBarController::loadView() {
    auto v = std::make_shared<View>(Rect{{0, 0}, platform::environment().screenSize});
    v->setObjectName("tabBarController");
    v->addSubview(bar_);
    // The view must be set before showSelected(), which fetches the container through view().
    setView(v);
    showSelected();
}

const std::shared_ptr<TabBar>& TabBarController::tabBar() {
    view();
    return bar_;
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    return selected_ >= 0 && selected_ < static_cast<int>(tabs_.size()) ? tabs_[static_cast<std::size_t>(selected_)]
                                                                         : nullptr;
}

std::vector<std::shared_ptr<ViewController>> TabBarController::appearanceChildren() const {
    if (auto s = selectedViewController()) return {s};
    return {};
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers) {
    auto self = shared_from_this();
    auto old = selectedViewController();
    const bool onScreen = isVisible();
    if (old && onScreen) old->beginAppearanceTransition(false, false);
    // Old tabs lose their parent before the new ones get theirs, so a controller found in both
    // lists ends up with this one as its parent.
    for (auto& t : tabs_) t->setParent({});
    if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
    tabs_ = std::move(controllers);
    for (auto& t : tabs_) t->setParent(weak_from_this());
    selected_ = tabs_.empty() ? -1 : 0;
    std::vector<std::shared_ptr<TabBarItem>> items;
    for (auto& t : tabs_) items.push_back(t->tabBarItemPtr());
    // The bar belongs to this controller and stores the callback, so a strong pointer in it would
    // form a cycle that keeps both alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    bar_->setItems(std::move(items), [weak](int i) {
        if (auto s = std::static_pointer_cast<TabBarController>(weak.lock())) s->setSelectedIndex(i);
    });
    bar_->setSelectedIndex(selected_);
    if (isViewLoaded()) showSelected();
    if (old && onScreen) old->endAppearanceTransition();
    if (auto now = selectedViewController(); now && onScreen) {
        now->beginAppearanceTransition(true, false);
        now->endAppearanceTransition();
    }
    changed(Property::ViewControllers);
}

bool TabBarController::setSelectedIndex(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size())) {
        platform::log("no tab %@", {std::to_string(index)});
        return false;
    }
    // Choosing the current tab again succeeds without appearance calls or a notification.
    if (index == selected_) return true;
    // Appearance calls and observers run other code that may release this controller, so self
    // keeps it alive to the end.
    auto self = shared_from_this();
    auto old = selectedViewController();
    auto next = tabs_[static_cast<std::size_t>(index)];
    const bool onScreen = isVisible();
    if (onScreen) {
        if (old) old->beginAppearanceTransition(false, false);
        next->beginAppearanceTransition(true, false);
    }
    // showSelected() finds the tab through selected_, so the index has to change first. The old
    // and next pointers were taken earlier and still name the right controllers for the end calls.
    selected_ = index;
    bar_->setSelectedIndex(index);
    if (isViewLoaded()) showSelected();
    if (onScreen) {
        if (old) old->endAppearanceTransition();
        next->endAppearanceTransition();
    }
    changed(Property::SelectedIndex);
    return true;
}

bool TabBarController::tapTab(int index) {
    if (index < 0 || index >= static_cast<int>(bar_->buttons().size())) return false;
    return bar_->buttons()[static_cast<std::size_t>(index)]->tap();
}

void TabBarController::showSelected() {
    auto& container = view();
    // A copy, because removeFromSuperview() changes the container's own list during the loop.
    auto children = container->subviews();
    auto now = selectedViewController();
    for (auto& v : children) {
        if (v != bar_ && (!now || v != now->view())) v->removeFromSuperview();
    }
    // Index 0 puts the tab's view behind the bar. A view that is already in the container is left
    // in place.
    if (now && now->view()->superview() != container) container->insertSubview(now->view(), 0);
    layoutContent();
}

bool TabBarController::isTabBarHidden() const {
    // The cast gives null for a tab of another type and for no tab at all, and then the bar stays
    // visible.
    auto nav = std::dynamic_pointer_cast<NavigationController>(selectedViewController());
    return nav && nav->wantsBottomBarHidden();
}

void TabBarController::layoutContent() {
    // A child may report a change before the view is loaded; loadView() does the layout later
    // through showSelected().
    if (!isViewLoaded()) return;
    const Rect b = view()->bounds();
    const bool hidden = isTabBarHidden();
    bar_->setHidden(hidden);
    bar_->setFrame(makeRect(0, b.height() - TabBar::kHeight, b.width(), TabBar::kHeight));
    // In a view 800 high the bar starts at 751 and the tab's view is 751 high, or the full 800
    // when the bar is hidden.
    const double h = hidden ? b.height() : b.height() - TabBar::kHeight;
    if (auto s = selectedViewController()) s->view()->setFrame(makeRect(0, 0, b.width(), h));
}

}  // namespace ui
