// A new rider's first steps, headless, against the sandbox started in-process on free ports:
// register through the wizard, activate with the code from the sandbox's outbox, log in; and a
// driver who forgot the password recovers it with the code the outbox holds.
#include <gtest/gtest.h>

#include "screens/account/ForgotPassViewController.h"
#include "service/Session.h"
#include "tests/support/AccountSteps.h"
#include "tests/support/AppHarness.h"
#include "tests/support/InProcessSandbox.h"

using namespace std::chrono_literals;

namespace {

TEST(AccountJourney, RegisterActivateAndLogIn) {
    testsupport::TempDir data{"farepay-e2e-account"};
    std::string error;
    auto server = testsupport::startSandbox(data.path() / "sandbox", error, {.seedDemo = false});
    ASSERT_TRUE(server) << error;

    {
        testsupport::AppHarness app;
        app.useServer(testsupport::sandboxEndpoints(*server));
        app.launch();
        ASSERT_TRUE(app.waitForVersionCheck());
        EXPECT_EQ(app.alert(), nullptr);  // the sandbox publishes version 2

        const testsupport::NewRider rider;
        ASSERT_FALSE(testsupport::registerThroughWizard(app, *server, rider).empty());
        auto main = testsupport::signIn(app, rider.phone, rider.password);
        ASSERT_TRUE(main);
        EXPECT_EQ(main->tabBarController->selectedIndex(), 1);
        EXPECT_TRUE(app.app()->isLogin());
        EXPECT_EQ(app.prefs()->stringForKey(session::key::AccountName), rider.phone);
        EXPECT_EQ(app.credentials->secret(session::key::Password), rider.password);
        EXPECT_TRUE(BackendManager::ShareInstance()->accountID.has_value());
    }
    server->stop();
}

TEST(AccountJourney, RecoverThePasswordWithTheTextedCodeAndLogIn) {
    testsupport::TempDir data{"farepay-e2e-recovery"};
    std::string error;
    auto server = testsupport::startSandbox(data.path() / "sandbox", error);
    ASSERT_TRUE(server) << error;

    {
        testsupport::AppHarness app;
        app.useServer(testsupport::sandboxEndpoints(*server));
        // Remember-login on, but no password kept: the launch fills the number and waits.
        const std::string phone = sandbox::demo::DriverPhone, password = "NewTaxi2025";
        app.prefs()->setBool(true, session::key::IsRememberLogin);
        app.prefs()->setString(phone, session::key::AccountName);
        app.launch();
        ASSERT_TRUE(app.waitForVersionCheck());
        auto login = app.top<LoginViewController>();
        ASSERT_TRUE(login);
        EXPECT_EQ(login->txtPhoneNumber->text(), phone);
        EXPECT_FALSE(login->isCallInFlight());

        ASSERT_TRUE(app.tap(*login, "btnForgotPasswordClicked:"));
        app.settle();
        auto recovery = app.top<ForgotPassViewController>();
        ASSERT_TRUE(recovery);
        app.type(recovery->txtPhoneNumber, phone);
        ASSERT_TRUE(app.tap(*recovery, "btnNextClicked:"));
        ASSERT_TRUE(app.waitForCalls());
        ASSERT_EQ(recovery->view(), recovery->viewODP);

        // The code the recovery screen promised is in the outbox.
        auto messages = server->outbox().forPhone(phone, 1);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].kind, "otp");
        app.type(recovery->txtODPCode, messages[0].code);
        app.type(recovery->txtNewPass, password);
        app.type(recovery->txtRetypeNewPass, password);
        ASSERT_TRUE(app.tap(*recovery, "btnGetNewPassClicked:"));
        ASSERT_TRUE(app.waitForCalls());
        auto done = app.alert();
        ASSERT_TRUE(done);
        ASSERT_EQ(done->buttonTitles(), std::vector<std::string>{"Đăng nhập ngay"});
        ASSERT_TRUE(done->tapButton(0L));
        app.settle();

        // The same login screen, the number filled in; the new password signs in.
        ASSERT_EQ(app.top<LoginViewController>(), login);
        EXPECT_EQ(login->navigationController()->viewControllers().size(), 1u);
        EXPECT_EQ(login->txtPhoneNumber->text(), phone);
        ASSERT_TRUE(testsupport::signIn(app, phone, password));
        EXPECT_EQ(app.credentials->secret(session::key::Password), password);
    }
    server->stop();
}

}  // namespace
