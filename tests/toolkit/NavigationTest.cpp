/*
 * Checks navigation and tab containers by the lifecycle calls their screens receive. Screens built
 * by make() write into one shared journal, so the order of calls between two screens can be
 * compared as a single list. Several tests install a root, show the window and clear the journal
 * first, which leaves just the calls of the step under test. Transitions without animation finish
 * inside the call; animated ones need the loop's clock to be advanced.
 */
#include <gtest/gtest.h>

#include "ToolkitFixture.h"
#include "toolkit/NavigationController.h"
#include "toolkit/TabBarController.h"

using namespace toolkit_test;
using Journal = std::vector<std::string>;

class Navigation : public ToolkitTest {
protected:
    Journal journal;
    std::shared_ptr<RecordingController> make(const std::string& name) {
        return std::make_shared<RecordingController>(name, journal);
    }
};

TEST_F(Navigation, NothingAppearsBeforeTheWindowIsShown) {
    auto a = make("A");
    auto nav = std::make_shared<ui::NavigationController>(a);
    window->setRootViewController(nav);
    EXPECT_EQ(journal, (Journal{"A:didLoad"}));  // the root view is loaded, nothing is on screen yet
    window->makeKeyAndVisible();
    EXPECT_EQ(journal, (Journal{"A:didLoad", "A:willAppear", "A:didAppear"}));
    EXPECT_EQ(a->navigationController(), nav);
    EXPECT_EQ(ui::Window::keyWindow(), window);
}

TEST_F(Navigation, PushAndPopTellTheScreensInOrder) {
    auto a = make("A"), b = make("B");
    auto nav = std::make_shared<ui::NavigationController>(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    journal.clear();

    nav->pushViewController(b, false);
    // The two will calls come first, then the two did calls, and in each pair the screen that
    // leaves is told first. B's view is loaded before A hears anything.
    EXPECT_EQ(journal, (Journal{"B:didLoad", "A:willDisappear", "B:willAppear", "A:didDisappear", "B:didAppear"}));
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(b->navigationController(), nav);
    EXPECT_EQ(b->view()->superview(), nav->view());
    EXPECT_EQ(a->view()->superview(), nullptr);  // only the top screen's view is shown
    journal.clear();

    EXPECT_EQ(nav->popViewControllerAnimated(false), b);
    EXPECT_EQ(journal, (Journal{"B:willDisappear", "A:willAppear", "B:didDisappear", "A:didAppear"}));
    EXPECT_EQ(b->navigationController(), nullptr);
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr);  // the root stays
}

TEST_F(Navigation, AnimatedTransitionsFinishOnTheClock) {
    auto a = make("A"), b = make("B");
    auto nav = std::make_shared<ui::NavigationController>(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    journal.clear();
    nav->pushViewController(b, true);
    EXPECT_EQ(journal, (Journal{"B:didLoad", "A:willDisappear", "B:willAppear"}));
    // One millisecond short of the end the did calls are still outstanding, so the count stays at
    // three.
    loop->advance(ui::kTransitionDuration - 1ms);
    EXPECT_EQ(journal.size(), 3u);
    loop->advance(1ms);
    EXPECT_EQ(journal, (Journal{"B:didLoad", "A:willDisappear", "B:willAppear", "A:didDisappear", "B:didAppear"}));
}

TEST_F(Navigation, PopToRootAndSetViewControllersSkipTheScreensInBetween) {
    auto a = make("A"), b = make("B"), c = make("C"), d = make("D");
    auto nav = std::make_shared<ui::NavigationController>(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    journal.clear();
    auto popped = nav->popToRootViewControllerAnimated(false);
    // The popped screens come back in stack order, B below C, yet B is missing from the journal:
    // it was not in view, so it neither appears nor disappears on the way to the root.
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ui::ViewController>>{b, c}));
    EXPECT_EQ(journal, (Journal{"C:willDisappear", "A:willAppear", "C:didDisappear", "A:didAppear"}));
    journal.clear();

    auto stack = nav->viewControllers();
    // auto makes stack a copy, so this edit changes nothing until setViewControllers() takes it.
    // The top then changes from A to D, which runs as an ordinary transition.
    stack[0] = d;  // replace the first entry, as a welcome screen does
    nav->setViewControllers(stack, true);
    // One second has to outlast the transition, or the two did calls would be missing below.
    loop->advance(1s);
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ui::ViewController>>{d}));
    EXPECT_EQ(journal, (Journal{"D:didLoad", "A:willDisappear", "D:willAppear", "A:didDisappear", "D:didAppear"}));
    EXPECT_EQ(a->navigationController(), nullptr);
}

TEST_F(Navigation, TheBarShowsTheTopItemAndItsBackButtonPops) {
    auto a = make("A"), b = make("B");
    auto nav = std::make_shared<ui::NavigationController>(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    auto bar = nav->navigationBar();
    a->navigationItem().setTitle("Thanh toán");
    ASSERT_NE(bar->titleLabel(), nullptr);
    EXPECT_EQ(bar->titleLabel()->text(), "Thanh toán");
    EXPECT_EQ(bar->backButton(), nullptr);  // nothing to go back to

    nav->pushViewController(b, false);
    auto back = std::make_shared<ui::Button>(ui::makeRect(0, 0, 32, 32));
    back->setImage("btn_back");
    // nav is captured by reference, which is enough because the button is tapped while the local
    // is in scope. A copied shared_ptr would let the button own the container whose bar shows it.
    back->addAction(ui::ControlEvent::TouchUpInside, [&](ui::View&) { nav->popViewControllerAnimated(true); });
    b->navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(back));
    auto title = std::make_shared<ui::Label>(ui::makeRect(0, 0, 200, 30));
    b->navigationItem().setTitleView(title);
    EXPECT_EQ(back->superview(), bar);
    EXPECT_EQ(title->superview(), bar);
    EXPECT_EQ(title->frame().x(), (390 - 200) / 2.0);
    EXPECT_TRUE(back->tap());
    loop->advance(1s);
    EXPECT_EQ(nav->topViewController(), a);
}

TEST_F(Navigation, AHiddenBarGivesTheScreenTheWholeHeight) {
    auto a = make("A");
    auto nav = std::make_shared<ui::NavigationController>(a);
    window->setRootViewController(nav);
    // Below a bar of 44 points the screen gets y = 44 and 736 of the 780 points. The layout is
    // already in place before the window is shown.
    EXPECT_EQ(a->view()->frame(), ui::makeRect(0, 44, 390, 780 - 44));
    // Although this asks for animation, the new frame is expected at once, without advancing the
    // loop.
    nav->setNavigationBarHidden(true, true);
    EXPECT_TRUE(nav->navigationBar()->isHidden());
    EXPECT_EQ(a->view()->frame(), ui::makeRect(0, 0, 390, 780));
}

TEST_F(Navigation, TheAppearanceAppliesToEveryBarUnlessABarHasItsOwn) {
    auto nav1 = std::make_shared<ui::NavigationController>(make("A"));
    auto nav2 = std::make_shared<ui::NavigationController>(make("B"));
    // This bar gets its own tint before the shared appearance changes, and keeps it. A value it
    // has not set itself, such as the title colour, is still read from the appearance.
    nav2->navigationBar()->setBarTintColor(ui::Color::white());
    const auto teal = ui::Color::fromRGB255(0, 105, 92);
    ui::NavigationBar::appearance().setBarTintColor(teal);
    ui::NavigationBar::appearance().setTitleTextColor(ui::Color::white());
    ui::NavigationBar::appearance().setBackgroundImage("");
    EXPECT_EQ(nav1->navigationBar()->barTintColor(), teal);
    EXPECT_EQ(nav1->navigationBar()->backgroundColor(), teal);
    EXPECT_EQ(nav1->navigationBar()->backgroundImageName(), std::optional<std::string>(""));
    EXPECT_EQ(nav2->navigationBar()->barTintColor(), ui::Color::white());
    EXPECT_EQ(nav2->navigationBar()->titleTextColor(), ui::Color::white());
    nav2->navigationBar()->setShadowImage("");
    EXPECT_EQ(nav2->navigationBar()->shadowImage(), std::optional<std::string>(""));
    EXPECT_EQ(nav1->navigationBar()->shadowImage(), std::nullopt);
}

struct Refusing : ui::GestureRecognizerDelegate {
    bool allow = false;
    bool gestureRecognizerShouldBegin() override { return allow; }
};

TEST_F(Navigation, SwipeBackAsksTheInteractivePopDelegate) {
    auto a = make("A"), b = make("B");
    auto nav = std::make_shared<ui::NavigationController>(a);
    auto d = std::make_shared<Refusing>();
    nav->setInteractivePopDelegate(d);
    nav->pushViewController(b, false);
    EXPECT_FALSE(nav->interactivePop());
    d->allow = true;
    EXPECT_TRUE(nav->interactivePop());
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_FALSE(nav->interactivePop());  // only the root left
}

// Holds three stacks of one screen each, in the order H, P, Acc. The screens must be declared
// before the stacks, whose initializers use them. The window gets no root here, so a test can
// choose a tab before or after showing it.
class Tabs : public Navigation {
protected:
    std::shared_ptr<RecordingController> h = make("H"), p = make("P"), acc = make("Acc");
    std::shared_ptr<ui::NavigationController> n0 = std::make_shared<ui::NavigationController>(h);
    std::shared_ptr<ui::NavigationController> n1 = std::make_shared<ui::NavigationController>(p);
    std::shared_ptr<ui::NavigationController> n2 = std::make_shared<ui::NavigationController>(acc);
    std::shared_ptr<ui::TabBarController> tabs = std::make_shared<ui::TabBarController>();

    void SetUp() override {
        // The images are set on the root screens, not on the navigation controllers that are the
        // actual tabs; the buttons find them through the stack.
        h->tabBarItem().setImage("ic_history");
        p->tabBarItem().setImage("ic_capture");
        acc->tabBarItem().setImage("ic_user");
        tabs->setViewControllers({n0, n1, n2});
    }
};

TEST_F(Tabs, SwitchingTabsTellsTheTopScreensOfBothStacks) {
    // Tab 1 is chosen before the window is shown, so H is not loaded at all at first; its didLoad
    // comes with the tap on tab 0 below.
    tabs->setSelectedIndex(1);
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    EXPECT_EQ(journal, (Journal{"P:didLoad", "P:willAppear", "P:didAppear"}));
    journal.clear();
    EXPECT_TRUE(tabs->tapTab(0));
    EXPECT_EQ(tabs->selectedIndex(), 0);
    EXPECT_EQ(journal, (Journal{"P:willDisappear", "H:didLoad", "H:willAppear", "P:didDisappear", "H:didAppear"}));
    EXPECT_EQ(h->tabBarController(), tabs);
    EXPECT_TRUE(tabs->tabBar()->buttons()[0]->isSelected());
    EXPECT_FALSE(tabs->tabBar()->buttons()[1]->isSelected());
    // With three tabs the highest index is 2; a bad index is refused and the selection stays.
    EXPECT_FALSE(tabs->setSelectedIndex(3));
    EXPECT_EQ(tabs->selectedIndex(), 0);
}

TEST_F(Tabs, TheBarHidesWhileAPushedScreenAskedForIt) {
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    tabs->setSelectedIndex(1);
    auto scan = make("Scan");
    scan->setHidesBottomBarWhenPushed(true);
    n1->pushViewController(scan, false);
    EXPECT_TRUE(tabs->isTabBarHidden());
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    n1->pushViewController(make("Result"), false);  // screens after it keep the bar hidden
    EXPECT_TRUE(tabs->isTabBarHidden());
    // With the bar hidden the stack gets the full 780 points, and gives up TabBar::kHeight of them
    // once the bar is back.
    EXPECT_EQ(n1->view()->frame().height(), 780);
    // Whether the bar hides depends on the selected stack: n0 has no screen that asked for it,
    // while n1 still holds Scan until it is popped to its root.
    tabs->setSelectedIndex(0);  // another stack: the bar shows
    EXPECT_FALSE(tabs->isTabBarHidden());
    tabs->setSelectedIndex(1);
    n1->popToRootViewControllerAnimated(false);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    EXPECT_EQ(n1->view()->frame().height(), 780 - ui::TabBar::kHeight);
}

TEST_F(Tabs, CentredItemsOfAFixedWidthShowTheirInsetsAndOffsets) {
    auto bar = tabs->tabBar();
    bar->setItemPositioning(ui::TabBarItemPositioning::Centered);
    bar->setItemWidth(70);
    p->tabBarItem().setImageInsets({6, 0, -6, 0});
    p->tabBarItem().setTitlePositionAdjustment({0, 30000});
    ASSERT_EQ(bar->buttons().size(), 3u);
    // Three items of 70 take 210 of the 390 points, so the row starts at x = 90.
    EXPECT_EQ(bar->buttons()[0]->frame(), ui::makeRect((390 - 210) / 2.0, 0, 70, ui::TabBar::kHeight));
    EXPECT_EQ(bar->buttons()[1]->imageInsets(), (ui::EdgeInsets{6, 0, -6, 0}));
    EXPECT_EQ(bar->buttons()[1]->titleOffset(), (ui::Offset{0, 30000}));
    EXPECT_EQ(bar->buttons()[2]->currentImage(), "ic_user");
}

TEST_F(Tabs, AContainerEmbeddedInAScreenFollowsItsAppearance) {
    auto main = make("Main");
    tabs->setSelectedIndex(1);
    window->setRootViewController(main);
    main->addChildViewController(tabs);
    main->view()->addSubview(tabs->view());
    window->makeKeyAndVisible();
    // In both phases the parent is told before the screen inside it. H and Acc hear nothing,
    // because P is in the selected tab.
    EXPECT_EQ(journal, (Journal{"Main:didLoad", "P:didLoad", "Main:willAppear", "P:willAppear", "Main:didAppear",
                                "P:didAppear"}));
    journal.clear();
    // A rebuild: the old container leaves, a new one joins the visible screen.
    auto fresh = std::make_shared<ui::TabBarController>();
    auto p2 = make("P2");
    fresh->setViewControllers({std::make_shared<ui::NavigationController>(p2)});
    // The fixture still holds tabs, so the old container does not go away by itself: its view and
    // its place as a child are removed explicitly. The new one joins view first, the reverse of
    // the order above, and still appears just once.
    tabs->view()->removeFromSuperview();
    tabs->removeFromParentViewController();
    main->view()->addSubview(fresh->view());
    main->addChildViewController(fresh);
    EXPECT_EQ(journal, (Journal{"P:willDisappear", "P:didDisappear", "P2:didLoad", "P2:willAppear", "P2:didAppear"}));
}

TEST_F(Tabs, ReplacingTheWindowRootDropsTheOldOne) {
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    journal.clear();
    auto login = make("Login");
    window->setRootViewController(std::make_shared<ui::NavigationController>(login));
    // Unlike in a push, the old root is finished before the new one begins: H has didDisappear
    // before Login gets willAppear.
    EXPECT_EQ(journal, (Journal{"H:willDisappear", "Login:didLoad", "H:didDisappear", "Login:willAppear",
                                "Login:didAppear"}));
    EXPECT_EQ(tabs->view()->superview(), nullptr);
    EXPECT_EQ(window->subviews().size(), 1u);
}
