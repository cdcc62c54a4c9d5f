// Every account screen's layout holds the outlets and actions its controller declares, loads
// into a phone-sized view and keeps its buttons where a person can reach them.
#include <gtest/gtest.h>

#include <functional>

#include "app/StartViewController.h"
#include "screens/account/AccountViewController.h"
#include "screens/account/ChangePassViewController.h"
#include "screens/account/ForgotPassViewController.h"
#include "screens/account/LoginViewController.h"
#include "screens/account/RegisterViewController.h"
#include "tests/support/AppHarness.h"
#include "toolkit/LayoutLoader.h"

namespace {

// One row of the table below. The name does double duty: it is compared with the controller's
// layoutName() and handed to LayoutLoader, so a controller pointing at another layout fails. The
// factory puts off construction until the row's turn, when the harness already exists.
struct LayoutCase {
    const char* name;
    std::function<std::shared_ptr<ui::ViewController>()> make;
};

// Each layout is loaded twice, once by name to look at the loader's warnings and the root's 390 by
// 780 frame, and once through view(), since layoutProblems() is about the controller's own load.
TEST(AccountLayouts, EachMatchesItsControllerAndLoadsPhoneShaped) {
    testsupport::AppHarness app;
    const LayoutCase cases[] = {
        {"StartViewController", [] { return std::make_shared<StartViewController>(); }},
        {"LoginViewController", [] { return std::make_shared<LoginViewController>(); }},
        {"RegisterViewController", [] { return std::make_shared<RegisterViewController>(); }},
        {"ForgotPassViewController", [] { return std::make_shared<ForgotPassViewController>(); }},
        {"ChangePassViewController", [] { return std::make_shared<ChangePassViewController>(); }},
        {"AccountViewController", [] { return std::make_shared<AccountViewController>(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = c.make();
        EXPECT_EQ(controller->layoutName(), c.name);
        EXPECT_EQ(controller->verifyLayout(), std::vector<std::string>{});
        auto loaded = ui::LayoutLoader::load(c.name);
        // The lines below dereference the loaded layout, so a failed load has to end the test
        // here; the rows after it are then not tried.
        ASSERT_TRUE(loaded) << loaded.error;
        EXPECT_EQ(loaded.layout->warnings, std::vector<std::string>{});
        EXPECT_EQ(loaded.layout->root->frame().width(), 390);
        EXPECT_EQ(loaded.layout->root->frame().height(), 780);
        controller->view();
        EXPECT_EQ(controller->layoutProblems(), std::vector<std::string>{});
    }
}

TEST(AccountLayouts, WizardPagesAreDetachedAndTheFirstIsTheView) {
    testsupport::AppHarness app;
    auto wizard = std::make_shared<RegisterViewController>();
    EXPECT_EQ(wizard->pageNames(), (std::vector<std::string>{"viewStart", "viewName", "viewPassword", "viewEmail",
                                                              "viewPassport", "viewODPActive", "viewEnd"}));
    // Calling view() loads the layout, so it comes before the outlets are read. The same holds for
    // the two controllers below, whose constraint constants and secure fields are checked only
    // after their view() call.
    EXPECT_EQ(wizard->view(), wizard->viewStart);
    auto recovery = std::make_shared<ForgotPassViewController>();
    EXPECT_EQ(recovery->view(), recovery->viewInputPhone);
    EXPECT_EQ(recovery->heightContraint->constant(), 110);
    auto change = std::make_shared<ChangePassViewController>();
    change->view();
    EXPECT_EQ(change->heightConstraintNote->constant(), 100);
    EXPECT_TRUE(change->contentScroll->isKeyboardAvoiding());
    EXPECT_TRUE(change->txtOldPass->isSecureTextEntry());
    EXPECT_TRUE(change->txtNewPass->isSecureTextEntry());
    EXPECT_TRUE(change->txtNewRetypePass->isSecureTextEntry());
}

}  // namespace
