// A sign-in against a keyring that refuses to keep secrets: the keyring is asked once, not once
// per secret, the sign-in goes on with the secrets in memory, and the refusal is logged once.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/MainViewController.h"
#include "platform/KeyringCredentialStore.h"
#include "screens/account/LoginViewController.h"
#include "service/BackendManager.h"
#include "service/Session.h"
#include "tests/support/AppHarness.h"

using testsupport::AppHarness;
using testsupport::Reply;
using testsupport::TestHttpServer;

namespace {

TEST(KeyringPrompt, ARefusingKeyringIsAskedOnceAndTheSignInGoesOn) {
    TestHttpServer server;
    ASSERT_TRUE(server.ok());
    AppHarness app;
    app.useServer(server);
    app.credentials->setRefusesWrites(true);
    platform::environment().credentials = std::make_shared<platform::KeyringCredentialStore>(app.credentials);
    server.reply(AppHarness::driver("/login"),
                 Reply{200, "application/json",
                       R"({"ResponseCode": 0, "AccountID": 7, "PasswordKey": "pk", "SessionKey": "sk", "mscode": "MS7"})"});

    app.launch();
    ASSERT_TRUE(app.waitForVersionCheck());
    auto login = app.top<LoginViewController>();
    ASSERT_TRUE(login);
    ASSERT_TRUE(app.tap(*login, "btnRememberLoginClicked:"));
    app.type(login->txtPhoneNumber, "0981234567");
    app.type(login->txtPassword, "Secret123");
    ASSERT_TRUE(app.tap(*login, "btnLoginClicked:"));
    ASSERT_TRUE(app.waitForCalls());

    // Three secrets (password key, session key, password), one question to the keyring.
    EXPECT_EQ(app.credentials->writeAttempts(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<MainViewController>(app.root()));
    auto backend = BackendManager::ShareInstance();
    EXPECT_EQ(backend->passwordKey, "pk");
    EXPECT_EQ(backend->sessionKey, "sk");
    const auto lines = app.log->lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("the keyring did not keep a secret") != std::string::npos; }),
              1);
}

}  // namespace
