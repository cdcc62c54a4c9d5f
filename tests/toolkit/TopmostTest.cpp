// What lies on top of the window: presentations made from screens inside tab and navigation
// containers, and the screen a person sees.
#include "tests/toolkit/ToolkitFixture.h"
#include "toolkit/NavigationController.h"
#include "toolkit/TabBarController.h"

using namespace toolkit_test;

namespace {

// A screen that embeds a tab container in its own view, as the logged-in main screen does.
class EmbeddingScreen : public ui::ViewController {
public:
    std::shared_ptr<ui::TabBarController> tabs = std::make_shared<ui::TabBarController>();
    void viewDidLoad() override {
        view()->addSubview(tabs->view());
        addChildViewController(tabs);
    }
};

class Topmost : public ToolkitTest {
protected:
    void SetUp() override {
        first = std::make_shared<ui::NavigationController>(firstRoot);
        second = std::make_shared<ui::NavigationController>(secondRoot);
        main->tabs->setViewControllers({first, second});
        window->setRootViewController(main);
        window->makeKeyAndVisible();
        second->pushViewController(pushed, false);
        main->tabs->setSelectedIndex(1);
    }
    std::shared_ptr<EmbeddingScreen> main = std::make_shared<EmbeddingScreen>();
    std::shared_ptr<ui::ViewController> firstRoot = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::ViewController> secondRoot = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::ViewController> pushed = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::NavigationController> first, second;
};

TEST_F(Topmost, WithNothingPresentedTheRootIsOnTopAndTheSelectedStacksTopIsSeen) {
    EXPECT_EQ(window->topmostViewController(), main);
    EXPECT_EQ(window->visibleViewController(), pushed);
    main->tabs->setSelectedIndex(0);
    EXPECT_EQ(window->visibleViewController(), firstRoot);
}

TEST_F(Topmost, APopupOrAFullScreenPresentationFromInsideTheContainersIsOnTop) {
    // Presented from: a screen inside a stack inside the tabs, the stack itself, the tab container.
    struct Case {
        const char* from;
        std::shared_ptr<ui::ViewController> presenter;
        bool popup;
    };
    const Case cases[] = {
        {"pushed screen, popup", pushed, true},
        {"pushed screen, full screen", pushed, false},
        {"stack, popup", second, true},
        {"tab container, full screen", main->tabs, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        auto shown = std::make_shared<ui::ViewController>();
        if (c.popup) c.presenter->presentPopup(shown, ui::PopupOptions{{300, 200}}, false);
        else c.presenter->present(shown, false);
        EXPECT_EQ(window->topmostViewController(), shown);
        EXPECT_EQ(window->visibleViewController(), shown);

        // A stack presented over it (a picker) and what its top screen presents are on top in turn.
        auto pickerRoot = std::make_shared<ui::ViewController>();
        auto picker = std::make_shared<ui::NavigationController>(pickerRoot);
        shown->present(picker, false);
        EXPECT_EQ(window->topmostViewController(), picker);
        EXPECT_EQ(window->visibleViewController(), pickerRoot);
        auto over = std::make_shared<ui::ViewController>();
        pickerRoot->presentPopup(over, ui::PopupOptions{{100, 100}}, false);
        EXPECT_EQ(window->topmostViewController(), over);
        EXPECT_EQ(window->visibleViewController(), over);

        c.presenter->dismiss(false);
        EXPECT_EQ(window->topmostViewController(), main);
        EXPECT_EQ(window->visibleViewController(), pushed);
    }
}

TEST_F(Topmost, APresentationFromAHiddenTabIsNotOnTop) {
    auto shown = std::make_shared<ui::ViewController>();
    firstRoot->presentPopup(shown, ui::PopupOptions{{300, 200}}, false);
    // The walk follows what is shown: the selected tab's stack, not the other one.
    EXPECT_EQ(window->topmostViewController(), main);
    EXPECT_EQ(window->visibleViewController(), pushed);
    main->tabs->setSelectedIndex(0);
    EXPECT_EQ(window->topmostViewController(), shown);
    firstRoot->dismiss(false);
}

TEST_F(Topmost, AnEmptyWindowHasNothingOnTop) {
    window->setRootViewController(nullptr);
    EXPECT_EQ(window->topmostViewController(), nullptr);
    EXPECT_EQ(window->visibleViewController(), nullptr);
}

}  // namespace
