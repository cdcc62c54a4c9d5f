// A new rider's first steps, headless, against the sandbox started in-process on free ports:
// register through the wizard, activate with the code from the sandbox's outbox, log in.
#include <gtest/gtest.h>

#include "app/MainViewController.h"
#include "screens/account/LoginViewController.h"
#include "screens/account/RegisterViewController.h"
#include "server/Outbox.h"
#include "server/Server.h"
#include "service/Session.h"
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

        auto login = app.top<LoginViewController>();
        ASSERT_TRUE(login);
        ASSERT_TRUE(app.tap(*login, "btnRegisterClicked:"));
        app.settle();
        auto wizard = app.top<RegisterViewController>();
        ASSERT_TRUE(wizard);

        const std::string phone = "0971234567", password = "Secret123";
        auto step = [&](const std::shared_ptr<ui::TextField>& field, const std::string& text, const char* action,
                        const std::shared_ptr<ui::View>& next) {
            SCOPED_TRACE(action);
            app.type(field, text);
            ASSERT_TRUE(app.tap(*wizard, action));
            ASSERT_TRUE(app.waitForCalls());
            ASSERT_EQ(app.alert(), nullptr) << app.alert()->message();
            EXPECT_EQ(wizard->view(), next);
        };
        step(wizard->txtPhoneNumber, phone, "btnNextViewStartClicked:", wizard->viewName);
        app.type(wizard->txtFirstName, "Nguyễn Thị");
        step(wizard->txtLastName, "Lan", "btnNextViewNameClicked:", wizard->viewPassword);
        step(wizard->txtPassword, password, "btnNextViewPasswordClicked:", wizard->viewEmail);
        step(wizard->txtEmail, "lan@example.com", "btnNextViewEmailClicked:", wizard->viewPassport);
        step(wizard->txtPassport, "012345678901", "btnNextViewPassportClicked:", wizard->viewODPActive);

        auto messages = server->outbox().forPhone(phone, 1);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].kind, "activation");
        step(wizard->txtODP, messages[0].code, "btnActiveClicked:", wizard->viewEnd);

        ASSERT_TRUE(app.tap(*wizard, "btnBackLoginClicked:"));
        app.settle();
        login = app.top<LoginViewController>();
        ASSERT_TRUE(login);
        app.type(login->txtPhoneNumber, phone);
        app.type(login->txtPassword, password);
        ASSERT_TRUE(app.tap(*login, "btnLoginClicked:"));
        ASSERT_TRUE(app.waitForCalls());
        ASSERT_TRUE(login->lbErrorMessager->isHidden()) << login->lbErrorMessager->text();

        auto main = std::dynamic_pointer_cast<MainViewController>(app.root());
        ASSERT_TRUE(main);
        EXPECT_EQ(main->tabBarController->selectedIndex(), 1);
        EXPECT_TRUE(app.app()->isLogin());
        EXPECT_EQ(app.prefs()->stringForKey(session::key::AccountName), phone);
        EXPECT_EQ(app.credentials->secret(session::key::Password), password);
        EXPECT_TRUE(BackendManager::ShareInstance()->accountID.has_value());
        ASSERT_TRUE(app.waitForCalls());  // the account tab's first fetch
    }
    server->stop();
}

}  // namespace
