// The login screen against a local server: checks, success, -49, refusals, remembered login,
// transport failure and the one-call-at-a-time rule.
#include <gtest/gtest.h>

#include "app/MainViewController.h"
#include "screens/account/LoginViewController.h"
#include "screens/account/RegisterViewController.h"
#include "service/Session.h"
#include "tests/support/AppHarness.h"
#include "toolkit/LoadingOverlay.h"

using testsupport::AppHarness;
using testsupport::Reply;
using testsupport::TestHttpServer;

namespace {

const std::string kLogin = AppHarness::driver("/login");
const std::string kGetAccount = AppHarness::driver("/getaccount");

Reply json(const std::string& body) { return Reply{200, "application/json", body}; }

class LoginScreen : public ::testing::Test {
protected:
    TestHttpServer server;
    AppHarness app;
    std::shared_ptr<LoginViewController> login;

    void SetUp() override {
        ASSERT_TRUE(server.ok());
        app.useServer(server);
    }
    void launch() {
        app.launch();
        ASSERT_TRUE(app.waitForVersionCheck());
        login = app.top<LoginViewController>();
        ASSERT_TRUE(login);
    }
    std::size_t count(const std::string& path) const {
        std::size_t n = 0;
        for (auto& r : server.requests()) n += r.path == path;
        return n;
    }
    void signIn(const std::string& phone, const std::string& password) {
        app.type(login->txtPhoneNumber, phone);
        app.type(login->txtPassword, password);
        ASSERT_TRUE(app.tap(*login, "btnLoginClicked:"));
    }
};

TEST_F(LoginScreen, InputChecksShowInlineErrorsAndSendNothing) {
    launch();
    struct Case {
        const char *phone, *password, *message;
        bool phoneRed, passwordRed;
    };
    const Case cases[] = {
        {"", "Secret123", "Vui lòng nhập số điện thoại của bạn!", true, false},
        {"09812", "Secret123", "Số điện thoại không hợp lệ!", true, false},
        {"098123456a", "Secret123", "Số điện thoại chỉ bao gồm các chữ số!", true, false},
        {"0111234567", "Secret123", "Số điện thoại không hợp lệ!", true, false},
        {"0981234567", "", "Vui lòng nhập mật khẩu!", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phone);
        signIn(c.phone, c.password);
        EXPECT_FALSE(login->lbErrorMessager->isHidden());
        EXPECT_EQ(login->lbErrorMessager->text(), c.message);
        EXPECT_EQ(login->txtPhoneNumber->backgroundImage() == "textfield_red_frame", c.phoneRed);
        EXPECT_EQ(login->txtPassword->backgroundImage() == "textfield_red_frame", c.passwordRed);
        EXPECT_FALSE(app.overlayUp());
        // Editing again hides the error and frames the field blue, then plain when it ends.
        login->txtPhoneNumber->becomeFirstResponder();
        EXPECT_TRUE(login->lbErrorMessager->isHidden());
        EXPECT_EQ(login->txtPhoneNumber->backgroundImage(), "textfield_blue_frame");
        login->txtPhoneNumber->resignFirstResponder();
        EXPECT_EQ(login->txtPhoneNumber->backgroundImage(), "textfield_frame");
        login->txtPassword->setBackgroundImage("textfield_frame");
    }
    EXPECT_EQ(count(kLogin), 0u);
}

TEST_F(LoginScreen, SuccessStoresTheLoginAndMakesTheTabBarTheRoot) {
    server.reply(kLogin, json(R"({"ResponseCode": 0, "AccountID": 7, "PasswordKey": "pk", "SessionKey": "sk",
                                  "mscode": "MS7", "Avatar": "http://img/a.png"})"));
    server.reply(kGetAccount, json(R"({"ResponseCode": 0, "Fullname": "Nguyen Lan"})"));
    server.hold(kLogin);  // the answer waits, so the overlay can be seen while the call runs
    launch();
    signIn("0981234567", "Secret123");
    EXPECT_TRUE(app.overlayUp());
    server.release();
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_FALSE(app.overlayUp());

    auto main = std::dynamic_pointer_cast<MainViewController>(app.root());
    ASSERT_TRUE(main);
    EXPECT_EQ(main->tabBarController->selectedIndex(), 1);
    EXPECT_TRUE(app.app()->isLogin());
    EXPECT_EQ(app.prefs()->stringForKey(session::key::AccountName), "0981234567");
    EXPECT_EQ(app.credentials->secret(session::key::Password), "Secret123");
    // The password is kept only in the credential store.
    EXPECT_FALSE(app.prefs()->objectForKey(session::key::Password).has_value());
    auto backend = BackendManager::ShareInstance();
    EXPECT_EQ(backend->account, "0981234567");
    EXPECT_EQ(backend->accountID, "7");
    EXPECT_EQ(backend->mscode, "MS7");
    EXPECT_EQ(app.prefs()->stringForKey(session::key::AvatarAccount), "http://img/a.png");
    EXPECT_EQ(count(kGetAccount), 1u);
}

TEST_F(LoginScreen, AResponseWithoutResponseCodeIsASuccess) {
    server.reply(kLogin, json(R"({})"));
    launch();
    signIn("0981234567", "Secret123");
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_TRUE(std::dynamic_pointer_cast<MainViewController>(app.root()));
}

TEST_F(LoginScreen, MinusFortyNineOpensTheWizardOnItsActivationPage) {
    server.reply(kLogin, json(R"({"ResponseCode": -49, "Desc": "Chưa kích hoạt"})"));
    launch();
    signIn("0981234567", "Secret123");
    ASSERT_TRUE(app.waitForCalls());
    auto wizard = app.top<RegisterViewController>();
    ASSERT_TRUE(wizard);
    EXPECT_EQ(wizard->index, 1);
    EXPECT_EQ(wizard->view(), wizard->viewODPActive);
    EXPECT_EQ(wizard->txtPhoneNumber->text(), "0981234567");
    EXPECT_FALSE(app.app()->isLogin());
}

TEST_F(LoginScreen, OtherRefusalsShowTheServersDescInline) {
    server.reply(kLogin, json(R"({"ResponseCode": "-2", "Desc": "Sai mật khẩu"})"));
    launch();
    signIn("0981234567", "Secret123");
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_EQ(app.top<LoginViewController>(), login);
    EXPECT_FALSE(login->lbErrorMessager->isHidden());
    EXPECT_EQ(login->lbErrorMessager->text(), "Sai mật khẩu");
    EXPECT_EQ(login->txtPhoneNumber->text(), "0981234567");
    EXPECT_FALSE(app.credentials->secret(session::key::Password).has_value());
}

TEST_F(LoginScreen, ATransportErrorIsLoggedRemovesTheOverlayAndShowsNothing) {
    app.useServer(Endpoints::forHost("127.0.0.1", AppHarness::refusingPort(), AppHarness::refusingPort()));
    launch();
    app.log->clear();
    signIn("0981234567", "Secret123");
    ASSERT_TRUE(login->hud);  // the overlay went up (the refusal may already have arrived)
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_FALSE(app.overlayUp());
    EXPECT_FALSE(login->hud->isShowing());
    EXPECT_TRUE(ui::LoadingOverlay::allIn(*login->view()).empty());
    EXPECT_TRUE(app.log->contains("Could not connect to the server."));
    EXPECT_EQ(app.alert(), nullptr);
    EXPECT_TRUE(login->lbErrorMessager->isHidden());
    EXPECT_EQ(app.top<LoginViewController>(), login);
}

TEST_F(LoginScreen, NoSecondLoginStartsWhileTheFirstIsInFlight) {
    server.reply(kLogin, json(R"({"ResponseCode": -2, "Desc": "Sai"})"));
    server.hold(kLogin);
    launch();
    signIn("0981234567", "Secret123");
    ASSERT_TRUE(app.overlayUp());
    EXPECT_FALSE(login->tap("btnLoginClicked:"));  // the overlay takes the touch
    login->login();                                // and code that bypasses touches is refused
    EXPECT_EQ(BaseViewController::callsInFlight(), 1u);
    server.release();
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_EQ(count(kLogin), 1u);
    EXPECT_FALSE(app.overlayUp());
    auto button = login->controlsFor("btnLoginClicked:");
    ASSERT_FALSE(button.empty());
    EXPECT_TRUE(button[0]->canReceiveTouches());  // reachable again afterwards
}

TEST_F(LoginScreen, RememberedLoginSignsInOnEveryAppearance) {
    server.reply(kLogin, json(R"({"ResponseCode": -2, "Desc": "Sai"})"));
    app.prefs()->setBool(true, session::key::IsRememberLogin);
    app.prefs()->setString("0981234567", session::key::AccountName);
    app.credentials->setSecret(session::key::Password, "Secret123");
    launch();
    EXPECT_TRUE(login->btnRemeberLogin->isSelected());
    ASSERT_TRUE(app.waitForCalls());
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(count(kLogin), 1u);  // beside the launch's version check, in either order
    EXPECT_EQ(login->txtPhoneNumber->text(), "0981234567");
    EXPECT_EQ(login->txtPassword->text(), "Secret123");

    // Pushing a screen and coming back is another appearance.
    ASSERT_TRUE(app.tap(*login, "btnForgotPasswordClicked:"));
    app.settle();
    login->navigationController()->popViewControllerAnimated(false);
    app.settle();
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_EQ(count(kLogin), 2u);
}

TEST_F(LoginScreen, RememberToggleIsStoredAndOffMeansNoAutomaticLogin) {
    app.prefs()->setString("0981234567", session::key::AccountName);
    app.credentials->setSecret(session::key::Password, "Secret123");
    launch();
    EXPECT_FALSE(login->btnRemeberLogin->isSelected());
    EXPECT_TRUE(login->txtPhoneNumber->text().empty());
    ASSERT_TRUE(app.tap(*login, "btnRememberLoginClicked:"));
    EXPECT_TRUE(login->btnRemeberLogin->isSelected());
    EXPECT_TRUE(app.prefs()->boolForKey(session::key::IsRememberLogin));
    ASSERT_TRUE(app.tap(*login, "btnRememberLoginClicked:"));
    EXPECT_FALSE(app.prefs()->boolForKey(session::key::IsRememberLogin));
    EXPECT_EQ(count(kLogin), 0u);
}

TEST_F(LoginScreen, APasswordTheCredentialStoreRefusesIsNotRemembered) {
    server.reply(kLogin, json(R"({"ResponseCode": 1})"));
    app.credentials->setAvailable(false);
    launch();
    signIn("0981234567", "Secret123");
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_TRUE(std::dynamic_pointer_cast<MainViewController>(app.root()));
    EXPECT_TRUE(app.log->contains("could not keep the password"));
    EXPECT_FALSE(app.prefs()->objectForKey(session::key::Password).has_value());
}

TEST_F(LoginScreen, KnownAccountLayoutAndShowHidePassword) {
    launch();
    struct Case {
        const char *fullName, *greeting;
    };
    for (const Case& c : {Case{"Lan", "Xin chào, Lan"}, Case{"", "Xin chào"}}) {
        auto known = std::make_shared<LoginViewController>();
        known->isAccountExit = 1;
        known->sotaikhoan = "0912345678";
        known->tendaydu = c.fullName;
        known->view();
        EXPECT_EQ(known->lbAccountName->text(), c.greeting);
        EXPECT_EQ(known->lbAccount->text(), "STK 0912345678");
        EXPECT_TRUE(known->txtPhoneNumber->isHidden());
        EXPECT_TRUE(known->iconPhone->isHidden());
        EXPECT_FALSE(known->lbAccount->isHidden());
        EXPECT_EQ(known->txtPhoneNumber->text(), "0912345678");
    }
    EXPECT_TRUE(login->lbAccount->isHidden());
    EXPECT_TRUE(login->txtPassword->isSecureTextEntry());
    ASSERT_TRUE(login->btnShowPassword->tap());
    EXPECT_FALSE(login->txtPassword->isSecureTextEntry());
    EXPECT_EQ(login->btnShowPassword->currentImage(), "ic_show_pass");
    ASSERT_TRUE(login->btnShowPassword->tap());
    EXPECT_TRUE(login->txtPassword->isSecureTextEntry());
    EXPECT_EQ(login->btnShowPassword->currentImage(), "ic_hidden_pass");
    EXPECT_EQ(login->txtPhoneNumber->rightView(), login->btnContact);
    EXPECT_EQ(login->txtPhoneNumber->rightViewMode(), ui::RightViewMode::Always);
}

}  // namespace
