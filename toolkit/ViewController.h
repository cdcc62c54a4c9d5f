#pragma once
// A screen: it owns a view (read from its layout resource on first access), outlets and actions
// (LayoutOwner), and hears the lifecycle: viewDidLoad once, then viewWillAppear /
// viewDidAppear / viewWillDisappear / viewDidDisappear as containers show and hide it, and
// viewDidLayoutSubviews after its view is laid out. Controllers are shared objects; containers
// and presenters hold them, back-pointers (parent, presenter) are weak.
//
// Observers hear View (setView), PresentedViewController, and for containers ViewControllers,
// SelectedIndex and Hidden (the navigation bar).
//
// Animated transitions take kTransitionDuration on the main queue's clock: the will-calls come at
// once, the did-calls and completions when the time has passed (at once when not animated).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/LayoutOwner.h"
#include "toolkit/NavigationItem.h"
#include "toolkit/TabBarItem.h"
#include "toolkit/View.h"

namespace ui {

class NavigationController;
class TabBarController;
class Window;

enum class PresentationStyle { FullScreen, Popup };

// A popup: a view of `size` centred on the screen above a full-screen background of `dimColor`
// at `dimOpacity`; a tap on the background closes it (animated, no completion).
struct PopupOptions {
    Size size;
    Color dimColor = Color::black();
    double dimOpacity = 0.6;
    bool dismissOnBackgroundTap = true;
};

class ViewController : public LayoutOwner, public Observable, public std::enable_shared_from_this<ViewController> {
public:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    // `layoutName`: the layout resource of the view ("" = an empty view of the screen's size).
    explicit ViewController(std::string layoutName = {});
    ~ViewController() override;

    const std::string& layoutName() const { return layoutName_; }

    // Loads the view on first access (loadView, then viewDidLoad).
    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return static_cast<bool>(view_); }
    // Replaces the whole view (screens that switch pages). The new view takes the old one's place
    // and frame in its superview.
    void setView(std::shared_ptr<View> view);

    // Lifecycle. Subclasses call the base versions of loadView only.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewDidLayoutSubviews() {}
    virtual void didReceiveMemoryWarning() {}

    // Used by containers: tracked, so a controller never hears will-appear twice in a row.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    Appearance appearance() const { return appearance_; }
    bool isVisible() const { return appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing; }

    NavigationItem& navigationItem() { return *navigationItem_; }
    const std::shared_ptr<NavigationItem>& navigationItemPtr() const { return navigationItem_; }
    TabBarItem& tabBarItem() { return *tabBarItemPtr(); }
    // A navigation stack shows its root screen's item.
    virtual std::shared_ptr<TabBarItem> tabBarItemPtr() const { return tabBarItem_; }
    bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool on) { hidesBottomBar_ = on; }

    // Containment. Containers set the parent; a controller embedding another one's view calls
    // addChildViewController so appearance calls reach it.
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    // The nearest enclosing container of that kind.
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;

    // Modal presentation. A controller presents one controller at a time.
    void present(std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion = {});
    void presentPopup(std::shared_ptr<ViewController> controller, const PopupOptions& options, bool animated,
                      std::function<void()> completion = {});
    // Dismisses what this controller presents, or this controller when it is presented.
    void dismiss(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    PresentationStyle presentationStyle() const { return style_; }
    // The dimmed background of a popup presentation.
    const std::shared_ptr<View>& presentationBackground() const { return dimView_; }

    // The window showing this controller's view, if any.
    Window* window() const;

    // Checks the declared outlets and actions against this controller's layout file.
    std::vector<std::string> verifyLayout() const { return checkLayout(layoutName_); }

    // A weak pointer to an interface this controller implements (delegates are held weakly).
    template <class I>
    std::weak_ptr<I> weakAs() {
        return std::shared_ptr<I>(shared_from_this(), dynamic_cast<I*>(this));
    }

protected:
    std::shared_ptr<View> tapRoot() const override { return view_; }
    // The controllers whose appearance follows this one's (containers override).
    virtual std::vector<std::shared_ptr<ViewController>> appearanceChildren() const;
    // Called when a child's wish about the bars may have changed.
    virtual void childStateChanged() {}
    void setParent(const std::weak_ptr<ViewController>& parent) { parent_ = parent; }
    friend class NavigationController;
    friend class TabBarController;
    friend class Window;

private:
    void presentWithStyle(std::shared_ptr<ViewController> controller, PresentationStyle style,
                          const PopupOptions& options, bool animated, std::function<void()> completion);
    std::shared_ptr<ViewController> coveredByFullScreen();

    std::string layoutName_;
    std::shared_ptr<View> view_;
    ObserverId frameObserver_ = 0;
    bool loading_ = false;
    Appearance appearance_ = Appearance::Disappeared;
    bool lastAnimated_ = false;
    std::shared_ptr<NavigationItem> navigationItem_ = std::make_shared<NavigationItem>();
    std::shared_ptr<TabBarItem> tabBarItem_ = std::make_shared<TabBarItem>();
    bool hidesBottomBar_ = false;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::weak_ptr<ViewController> coveredController_;  // what a full-screen presentation hid
    PresentationStyle style_ = PresentationStyle::FullScreen;
    std::shared_ptr<View> dimView_;
};

}  // namespace ui
