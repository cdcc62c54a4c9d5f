// The main tab bar's appearance calls: which tab screens come into view, and how often, when the
// tab set is built under a window, rebuilt on screen, and when tabs are switched.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/ControllerRegistry.h"
#include "app/MainViewController.h"
#include "tests/support/AppHarness.h"

using testsupport::AppHarness;

namespace {

const char* const kTabClasses[] = {"HistoryViewController", "InputAmountViewController", "AccountViewController"};

// A tab screen that counts what it hears. The tab set's early will-appear (sent by hand before
// the container shows anything) is told apart from the container's by the tracked state.
class CountingScreen : public ui::ViewController {
public:
    explicit CountingScreen(std::map<std::string, int>& counts, std::string name)
        : counts_(counts), name_(std::move(name)) {}
    void viewWillAppear(bool) override {
        note(appearance() == Appearance::Appearing ? ":willAppear" : ":early");
    }
    void viewWillDisappear(bool) override { note(":willDisappear"); }
    // What this one screen heard.
    int heard(const std::string& call) const {
        auto it = own_.find(call);
        return it == own_.end() ? 0 : it->second;
    }

private:
    void note(const std::string& call) {
        ++counts_[name_ + call];
        ++own_[call];
    }
    std::map<std::string, int>& counts_;
    std::map<std::string, int> own_;
    std::string name_;
};

class TabSet : public ::testing::Test {
protected:
    void SetUp() override {
        app.launch();  // registers the real screens; the counting ones take their places below
        for (const char* name : kTabClasses) {
            controllers::registerController(name, [this, name] {
                auto screen = std::make_shared<CountingScreen>(counts, name);
                created.push_back(screen);
                return screen;
            });
        }
        main = std::make_shared<MainViewController>();
        app.window()->setRootViewController(main);
        app.settle();
    }
    void TearDown() override {
        main.reset();
        app.window()->setRootViewController(nullptr);
        controllers::registerScreens();
    }
    int heard(const std::string& what) const {
        auto it = counts.find(what);
        return it == counts.end() ? 0 : it->second;
    }
    std::shared_ptr<ui::ViewController> screenOf(int tab) const {
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(main->tabBarController->viewControllers()[tab]);
        return nav->viewControllers().front();
    }

    AppHarness app;
    std::map<std::string, int> counts;
    std::vector<std::shared_ptr<CountingScreen>> created;
    std::shared_ptr<MainViewController> main;
};

TEST_F(TabSet, TheFirstBuildShowsOnlyThePaymentTab) {
    for (const char* name : kTabClasses) EXPECT_EQ(heard(std::string(name) + ":early"), 1) << name;
    EXPECT_EQ(heard("HistoryViewController:willAppear"), 0);
    EXPECT_EQ(heard("InputAmountViewController:willAppear"), 1);
    EXPECT_EQ(heard("AccountViewController:willAppear"), 0);
    EXPECT_TRUE(screenOf(MainViewController::kPaymentTab)->isVisible());
}

TEST_F(TabSet, ARebuildOnScreenThenTheHistoryTabShowsTheFreshHistoryScreenOnce) {
    auto oldPayment = std::dynamic_pointer_cast<CountingScreen>(screenOf(MainViewController::kPaymentTab));
    ASSERT_TRUE(oldPayment);
    created.clear();
    main->SetTabBar();
    main->setTabbarIndex(MainViewController::kHistoryTab);
    app.settle();
    ASSERT_EQ(created.size(), 3u);
    auto history = created[0], payment = created[1], account = created[2];
    EXPECT_EQ(screenOf(MainViewController::kHistoryTab), history);
    EXPECT_EQ(history->heard(":early"), 1);
    EXPECT_EQ(history->heard(":willAppear"), 1);
    EXPECT_EQ(history->heard(":willDisappear"), 0);
    // The payment tab is selected when the set is built, then left for the history tab.
    EXPECT_EQ(payment->heard(":willAppear"), 1);
    EXPECT_EQ(payment->heard(":willDisappear"), 1);
    EXPECT_EQ(account->heard(":willAppear"), 0);
    EXPECT_EQ(oldPayment->heard(":willDisappear"), 1);  // the old set leaves with its screen
    EXPECT_TRUE(history->isVisible());
    EXPECT_FALSE(payment->isVisible());
}

TEST_F(TabSet, EverySelectionIsOneAppearanceAndOneDisappearance) {
    // From the payment tab: each step selects a tab; what the coming and the leaving screens hear.
    struct Step {
        int tab;
        const char* coming;
        const char* leaving;
    };
    const Step steps[] = {
        {2, "AccountViewController", "InputAmountViewController"},
        {0, "HistoryViewController", "AccountViewController"},
        {2, "AccountViewController", "HistoryViewController"},
        {1, "InputAmountViewController", "AccountViewController"},
        {0, "HistoryViewController", "InputAmountViewController"},
    };
    for (const auto& step : steps) {
        const auto before = counts;
        main->setTabbarIndex(step.tab);
        app.settle();
        auto diff = [&](const std::string& key) {
            auto it = before.find(key);
            return heard(key) - (it == before.end() ? 0 : it->second);
        };
        for (const char* name : kTabClasses) {
            const std::string n = name;
            EXPECT_EQ(diff(n + ":willAppear"), n == step.coming ? 1 : 0) << step.tab << " " << n;
            EXPECT_EQ(diff(n + ":willDisappear"), n == step.leaving ? 1 : 0) << step.tab << " " << n;
        }
    }
}

}  // namespace
