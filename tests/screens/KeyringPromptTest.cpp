// The sign-in against a keyring that fails in every way it can: the sign-in never waits on the
// keyring, the keyring is asked only for a login to remember and only once the tab bar is up,
// and a run asks it one look-up and at most one store.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/MainViewController.h"
#include "platform/KeyringCredentialStore.h"
#include "screens/account/LoginViewController.h"
#include "service/BackendManager.h"
#include "service/Session.h"
#include "tests/support/AppHarness.h"
#include "toolkit/Toast.h"

using testsupport::AppHarness;
using testsupport::Reply;
using testsupport::TestHttpServer;
using namespace std::chrono_literals;

namespace {

class KeyringPrompt : public ::testing::Test {
protected:
    static constexpr auto kDeadline = 60s;

    void SetUp() override {
        ASSERT_TRUE(server.ok());
        // Far beyond the clock's moves of a sign-in (each settle() is a second).
        platform::environment().credentials = std::make_shared<platform::KeyringCredentialStore>(app.credentials, kDeadline);
        app.useServer(server);
        server.reply(AppHarness::driver("/login"),
                     Reply{200, "application/json",
                           R"({"ResponseCode": 0, "AccountID": 7, "PasswordKey": "pk", "SessionKey": "sk", "mscode": "MS7"})"});
    }
    std::shared_ptr<LoginViewController> launch() {
        app.launch();
        EXPECT_TRUE(app.waitForVersionCheck());
        auto login = app.top<LoginViewController>();
        EXPECT_TRUE(login);
        return login;
    }
    void signIn(LoginViewController& login, bool remember) {
        if (remember != login.btnRemeberLogin->isSelected()) {
            ASSERT_TRUE(app.tap(login, "btnRememberLoginClicked:"));
        }
        app.type(login.txtPhoneNumber, "0981234567");
        app.type(login.txtPassword, "Secret123");
        ASSERT_TRUE(app.tap(login, "btnLoginClicked:"));
        ASSERT_TRUE(app.waitForCalls());
    }
    bool onTabBar() const { return std::dynamic_pointer_cast<MainViewController>(app.root()) != nullptr; }
    std::string toastText() const {
        auto toast = app.window()->toasts().current();
        return toast ? toast->text() : "";
    }
    long logged(const std::string& piece) const {
        const auto lines = app.log->lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(piece) != std::string::npos; });
    }

    TestHttpServer server;
    AppHarness app;
};

// Ticked or not, the sign-in ends on the tab bar while the keyring still has not answered.
class KeyringNeverAnswering : public KeyringPrompt, public ::testing::WithParamInterface<bool> {};

TEST_P(KeyringNeverAnswering, TheSignInEndsOnTheTabBarWhileTheKeyringHasNotAnswered) {
    const bool remember = GetParam();
    app.credentials->setHangs(true);
    auto login = launch();
    ASSERT_TRUE(login);
    signIn(*login, remember);
    EXPECT_TRUE(onTabBar());
    EXPECT_EQ(app.credentials->readAttempts(), 0);  // nothing to look up without a remembered login
    // Remembering asks one store, once the tab bar is up; not remembering asks nothing.
    if (remember) {
        EXPECT_TRUE(app.credentials->waitForBlockedCalls(1));
    }
    EXPECT_EQ(app.credentials->writeAttempts(), remember ? 1 : 0);
    EXPECT_EQ(app.credentials->blockedCalls(), remember ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Remember, KeyringNeverAnswering, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& ticked) {
                             return std::string(ticked.param ? "Ticked" : "NotTicked");
                         });

// A remembered login at launch, a keyring that never answers: the login screen takes typing
// meanwhile, the look-up is given up at its deadline, and the login typed then is not stored.
TEST_F(KeyringPrompt, ALookUpThatNeverAnswersLeavesTheScreenToThePersonAndIsNotFollowedByAStore) {
    app.prefs()->setBool(true, session::key::IsRememberLogin);
    app.prefs()->setString("0981234567", session::key::AccountName);
    app.credentials->setHangs(true);
    auto login = launch();
    ASSERT_TRUE(login);
    ASSERT_TRUE(app.credentials->waitForBlockedCalls(1));
    EXPECT_EQ(login->txtPhoneNumber->text(), "0981234567");
    EXPECT_EQ(server.requests().size(), 1u);  // the version check only

    signIn(*login, true);
    EXPECT_TRUE(onTabBar());
    EXPECT_EQ(app.credentials->writeAttempts(), 0);  // the store waits behind the look-up
    // Up to the look-up's deadline, a second at a time, so that the toast it brings is not
    // timed out by the same move of the clock.
    for (auto moved = 0s; moved <= kDeadline && app.credentials->blockedCalls() > 0; moved += 1s) app.advance(1s);
    ASSERT_TRUE(app.waitUntil([&] { return !app.prefs()->boolForKey(session::key::IsRememberLogin); }));
    EXPECT_EQ(toastText(), LoginViewController::kPasswordNotKeptMessage);
    EXPECT_EQ(app.credentials->readAttempts(), 1);
    EXPECT_EQ(app.credentials->writeAttempts(), 0);
    EXPECT_EQ(logged("the keyring did not answer in time"), 1);
    EXPECT_EQ(BackendManager::ShareInstance()->sessionKey, "sk");  // in memory for the run
}

// The look-up answers later than the first appearance: the automatic sign-in starts then.
TEST_F(KeyringPrompt, ARememberedLoginSignsInOnceTheKeyringHasAnswered) {
    ASSERT_TRUE(app.credentials->setSecret(platform::KeyringCredentialStore::kItem,
                                           platform::KeyringCredentialStore::encode({{"Password", "Secret123"}})));
    app.prefs()->setBool(true, session::key::IsRememberLogin);
    app.prefs()->setString("0981234567", session::key::AccountName);
    app.launch();
    ASSERT_TRUE(app.waitUntil([&] { return onTabBar(); }));
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(server.requests().back().json()["AccountName"], "0981234567");
    // The store of the new session follows the tab bar.
    ASSERT_TRUE(app.waitUntil([&] {
        return platform::KeyringCredentialStore::decode(app.credentials->all()["Password"]).count("SessionKey") == 1;
    }));
    EXPECT_EQ(app.credentials->readAttempts(), 1);
    EXPECT_EQ(app.credentials->writeAttempts(), 2);  // the setup's, and the one store of the run
}

// A keyring whose "new keyring" prompt is dismissed: one store is asked, after the tab bar, and
// the refusal is told once.
TEST_F(KeyringPrompt, ARefusingKeyringIsAskedOnceAndTheSignInGoesOn) {
    app.credentials->setRefusesWrites(true);
    auto login = launch();
    ASSERT_TRUE(login);
    signIn(*login, true);
    EXPECT_TRUE(onTabBar());
    ASSERT_TRUE(app.waitUntil([&] { return toastText() == LoginViewController::kPasswordNotKeptMessage; }));

    // Three secrets (password key, session key, password), one question to the keyring.
    EXPECT_EQ(app.credentials->writeAttempts(), 1);
    EXPECT_FALSE(app.prefs()->boolForKey(session::key::IsRememberLogin));
    auto backend = BackendManager::ShareInstance();
    EXPECT_EQ(backend->passwordKey, "pk");
    EXPECT_EQ(backend->sessionKey, "sk");
    EXPECT_EQ(logged("the keyring did not keep the login"), 1);
}

}  // namespace
