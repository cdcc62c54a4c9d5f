#pragma once
// Tabs, each a controller (usually a navigation stack). Its view holds the selected tab's view
// above the tab bar. Selecting a tab tells the leaving tab viewWillDisappear, the coming one
// viewWillAppear, then the did-calls. The bar hides while a screen above the root of the
// selected navigation stack has hidesBottomBarWhenPushed.

#include <memory>
#include <vector>

#include "toolkit/TabBar.h"
#include "toolkit/ViewController.h"

namespace ui {

class TabBarController : public ViewController {
public:
    TabBarController();

    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }

    int selectedIndex() const { return selected_; }
    // False (and a log line) for an index that is not a tab.
    bool setSelectedIndex(int index);
    std::shared_ptr<ViewController> selectedViewController() const;

    const std::shared_ptr<TabBar>& tabBar();
    bool isTabBarHidden() const;

    // A person's tap on a tab's button.
    bool tapTab(int index);

    void loadView() override;
    void viewDidLayoutSubviews() override { layoutContent(); }

protected:
    std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;
    void childStateChanged() override { layoutContent(); }

private:
    void showSelected();
    void layoutContent();

    std::vector<std::shared_ptr<ViewController>> tabs_;
    int selected_ = -1;
    std::shared_ptr<TabBar> bar_ = std::make_shared<TabBar>();
};

}  // namespace ui
