// A new rider's first steps, headless, against the sandbox started in-process on free ports:
// register through the wizard, activate with the code from the sandbox's outbox, log in.
#include <gtest/gtest.h>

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

}  // namespace
