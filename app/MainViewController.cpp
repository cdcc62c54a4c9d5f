#include "app/MainViewController.h"

#include "app/ControllerRegistry.h"
#include "screens/payment/InterruptedPayments.h"
#include "toolkit/NavigationController.h"
#include "toolkit/TabBar.h"

MainViewController::MainViewController(std::string layoutName) : BaseViewController(std::move(layoutName)) {}

void MainViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    SetTabBar();
    launchCheck_ = interrupted_payments::checkAndTell(PaymentReconciler::Tries::UntilSettled);
}

std::shared_ptr<ui::NavigationController> MainViewController::tabBarItemWithClass(const std::string& className,
                                                                                  const std::string& text,
                                                                                  const std::string& image) {
    auto controller = controllers::create(className);
    controller->navigationItem().setTitle(text);
    // Sent once before anything shows; the container sends the real one when the tab is selected.
    controller->viewWillAppear(true);
    controller->tabBarItem().setImage(image);
    controller->view()->setBackgroundColor(ui::Color::clear());  // loads the view
    controller->tabBarItem().setImageInsets(ui::EdgeInsets{6, 0, -6, 0});
    controller->tabBarItem().setTitlePositionAdjustment(ui::Offset{0, 30000});  // images only
    return std::make_shared<ui::NavigationController>(controller);
}

void MainViewController::SetTabBar() {
    std::vector<std::shared_ptr<ui::ViewController>> tabs{
        tabBarItemWithClass("HistoryViewController", "Lịch sử giao dịch", "ic_history"),
        tabBarItemWithClass("InputAmountViewController", "Thanh toán", "ic_capture"),
        tabBarItemWithClass("AccountViewController", "Thông tin tài khoản", "ic_user"),
    };
    for (auto& tab : tabs) {
        auto& bar = std::static_pointer_cast<ui::NavigationController>(tab)->navigationBar();
        bar->setTranslucent(false);
        bar->setShadowImage("");  // no hairline under the bar
    }

    if (tabBarController) {
        tabBarController->view()->removeFromSuperview();
        tabBarController->removeFromParentViewController();
    }
    tabBarController = std::make_shared<ui::TabBarController>();
    auto& bar = tabBarController->tabBar();
    bar->setItemPositioning(ui::TabBarItemPositioning::Centered);
    bar->setItemWidth(70);
    bar->setBarTintColor(ui::Color::fromRGB255(185, 195, 194));
    bar->setTintColor(ui::Color::fromRGB255(33, 33, 33));
    // Tabs and selection are settled before the container joins a main view that may be on
    // screen: otherwise the first tab would come into view for a moment (and its screen start
    // its work) before the payment tab takes its place.
    tabBarController->setViewControllers(std::move(tabs));
    tabBarController->setSelectedIndex(kPaymentTab);

    auto& container = tabBarController->view();
    const auto size = view()->frame().size;
    container->setFrame(ui::makeRect(0, 0, size.width, size.height));
    view()->addSubview(container);
    addChildViewController(tabBarController);
}

void MainViewController::setTabbarIndex(std::int32_t index) {
    view()->endEditing();
    if (tabBarController) tabBarController->setSelectedIndex(index);
}
