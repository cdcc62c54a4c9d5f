#pragma once
// A stack of screens with a navigation bar. Its view holds the top screen's view below the bar
// (or under where the bar would be when the bar is hidden). Push and pop tell the screens in the
// platform's order: the leaving one viewWillDisappear, the coming one viewWillAppear, then
// viewDidDisappear and viewDidAppear (after kTransitionDuration when animated). Appearance calls
// are made only while the stack itself is on screen.

#include <memory>
#include <vector>

#include "toolkit/NavigationBar.h"
#include "toolkit/ViewController.h"

namespace ui {

// The swipe-back gesture asks its delegate before it starts.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin() { return true; }
};

class NavigationController : public ViewController {
public:
    explicit NavigationController(std::shared_ptr<ViewController> root);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    std::shared_ptr<ViewController> topViewController() const;
    // The top screen, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Null when only the root is left.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& c,
                                                                      bool animated);
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);

    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated);
    const std::shared_ptr<NavigationBar>& navigationBar();

    std::shared_ptr<GestureRecognizerDelegate> interactivePopDelegate() const { return popDelegate_.lock(); }
    void setInteractivePopDelegate(std::weak_ptr<GestureRecognizerDelegate> d) { popDelegate_ = std::move(d); }
    // A person's swipe from the left edge: pops when there is a screen below and the delegate agrees.
    bool interactivePop();

    // Whether some screen above the root wants the tab bar hidden.
    bool wantsBottomBarHidden() const;

    std::shared_ptr<TabBarItem> tabBarItemPtr() const override {
        return stack_.empty() ? ViewController::tabBarItemPtr() : stack_.front()->tabBarItemPtr();
    }

    void loadView() override;
    void viewDidLayoutSubviews() override { layoutContent(); }

protected:
    std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;

private:
    void replaceStack(std::vector<std::shared_ptr<ViewController>> next, bool animated);
    void layoutContent();
    void stackChanged();

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_ = NavigationBar::make();
    bool barHidden_ = false;
    std::weak_ptr<GestureRecognizerDelegate> popDelegate_;
};

}  // namespace ui
