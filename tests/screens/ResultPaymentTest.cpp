// The payment result: what it shows, its sound, and the ways out.
#include "screens/history/HistoryViewController.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "tests/screens/PaymentScreensFixture.h"
#include "toolkit/BarButtonItem.h"

using namespace screens_test;

namespace {

// Makes a one-time payment with the shared fixture and checks the result screen that follows, its
// sound and what each way out leaves behind. payOneTime() ends on that screen inside the payment
// tab; a test then taps one exit and looks at the tab bar in `main`, the payment stack and the
// requests. The history exit replaces the whole tab bar, so paymentStack() looks it up anew on
// each call. Two tests build the screen by itself, outside the tabs.
class ResultScreen : public PaymentScreens {
protected:
    // The cast is unchecked: the second tab must be a navigation controller.
    std::shared_ptr<ui::NavigationController> paymentStack() {
        return std::static_pointer_cast<ui::NavigationController>(main->tabBarController->viewControllers()[1]);
    }
};

}  // namespace

// The sound belongs to the screen coming into view, not to the payment: one payment gives one
// sound, and leaving the tab and returning gives a second.
TEST_F(ResultScreen, ShowsTheAmountAndCodeAndSoundsOnEveryAppearance) {
    auto result = payOneTime();
    ASSERT_NE(result, nullptr);
    auto title = std::dynamic_pointer_cast<ui::Label>(result->navigationItem().titleView());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Giao dịch thành công");
    EXPECT_EQ(result->lblAmount->text(), "150.000 VNĐ");
    EXPECT_EQ(result->lblMGD->text(), "PG - 98765");
    // The scanner's own sound is recorded in alertSounds(), so it does not show up in this list.
    EXPECT_EQ(app.sounds->systemSounds(), (std::vector<platform::SystemSoundId>{1007}));
    EXPECT_TRUE(main->tabBarController->isTabBarHidden());

    main->setTabbarIndex(MainViewController::kHistoryTab);
    app.waitForCalls();
    main->setTabbarIndex(MainViewController::kPaymentTab);
    app.settle();
    EXPECT_EQ(app.sounds->systemSounds(), (std::vector<platform::SystemSoundId>{1007, 1007}));
}

// The first round leaves by the bar's back button, the second by the home button. Both must end
// alike, and the second payment also shows that a new one can start after going back.
TEST_F(ResultScreen, BackAndHomeReturnToAnEmptyAmountScreen) {
    for (int way = 0; way < 2; ++way) {
        auto result = payOneTime();
        ASSERT_NE(result, nullptr) << way;
        if (way == 0) {
            auto back = result->navigationItem().leftBarButtonItem();
            ASSERT_NE(back, nullptr);
            ASSERT_TRUE(back->customView()->tap());
        } else {
            ASSERT_TRUE(app.tap(*result, "btnHomeClicked:"));
        }
        app.settle();
        auto amount = amountScreen();
        ASSERT_NE(amount, nullptr) << way;
        EXPECT_EQ(paymentStack()->viewControllers().size(), 1u);  // the scanner is left behind
        EXPECT_EQ(amount->txtAmountValue->text(), "");
        EXPECT_FALSE(main->tabBarController->isTabBarHidden());
    }
}

TEST_F(ResultScreen, HistoryRebuildsTheTabsAndShowsTheHistoryTab) {
    auto result = payOneTime();
    ASSERT_NE(result, nullptr);
    // Holding the old tab bar keeps it alive, so the new one cannot be given the same address and
    // the comparison below can be relied on.
    auto oldTabs = main->tabBarController;
    // Drops the requests made up to the payment, so the counts below cover the rebuilt tabs only.
    http.clearRequests();
    ASSERT_TRUE(app.tap(*result, "btnHistoryClicked:"));
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_NE(main->tabBarController, oldTabs);
    EXPECT_EQ(main->tabBarController->selectedIndex(), MainViewController::kHistoryTab);
    EXPECT_NE(app.top<HistoryViewController>(), nullptr);
    EXPECT_EQ(paymentStack()->viewControllers().size(), 1u);
    // The fresh history screen comes into view once: one list request, none refused.
    EXPECT_EQ(requestsTo(kHistoryPath).size(), 1u);
    EXPECT_FALSE(app.log->contains("still in flight"));
    EXPECT_EQ(requestsTo("/Mavrin/api/driver/getaccount").size(), 1u);  // the new set's early one
    EXPECT_FALSE(app.overlayUp());
}

// With a plain navigation controller as root there are no tabs to rebuild. The tap is still taken,
// but it only writes to the log and the root stays.
TEST_F(ResultScreen, HistoryOutsideTheTabBarIsLoggedAndHarmless) {
    auto result = std::make_shared<ResultPaymentViewController>();
    auto stack = std::make_shared<ui::NavigationController>(result);
    app.window()->setRootViewController(stack);
    app.settle();
    EXPECT_TRUE(app.tap(*result, "btnHistoryClicked:"));
    EXPECT_TRUE(app.log->contains("not the main tab bar"));
    EXPECT_EQ(app.root(), stack);
}

TEST_F(ResultScreen, ResultLayoutHasEveryOutletAndAction) {
    // verifyLayout() returns its complaints as strings; comparing with an empty list prints them
    // when the test fails.
    EXPECT_EQ(std::make_shared<ResultPaymentViewController>()->verifyLayout(), std::vector<std::string>{});
}
