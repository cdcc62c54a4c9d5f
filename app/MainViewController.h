#pragma once
// The logged-in container: a tab bar of three navigation stacks — history, payment, account.
// Other screens reach it as the window's root to switch tabs or rebuild them.

#include <cstdint>
#include <memory>
#include <string>

#include "app/BaseViewController.h"
#include "service/PaymentReconciler.h"
#include "toolkit/TabBarController.h"

class MainViewController : public BaseViewController {
public:
    static constexpr int kHistoryTab = 0, kPaymentTab = 1, kAccountTab = 2;

    explicit MainViewController(std::string layoutName = {});

    void viewDidLoad() override;
    // Builds the tab set, or replaces the current one with fresh screens; selects the payment tab.
    void SetTabBar();
    std::shared_ptr<ui::NavigationController> tabBarItemWithClass(const std::string& className,
                                                                  const std::string& text,
                                                                  const std::string& image);
    // Ends editing in the main view, then selects the tab.
    void setTabbarIndex(std::int32_t index);

    std::shared_ptr<ui::TabBarController> tabBarController;

private:
    // Payments a previous run left without an outcome, checked once the account is logged in, and
    // each told as it settles.
    std::shared_ptr<PaymentReconciler> launchCheck_;
};
