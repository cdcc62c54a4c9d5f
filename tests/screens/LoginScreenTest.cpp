// The login screen against a local server: checks, success, -49, refusals, remembered login,
// transport failure and the one-call-at-a-time rule.
#include <gtest/gtest.h>

#include "app/MainViewController.h"
#include "screens/account/LoginViewController.h"
#include "screens/account/RegisterViewController.h"
#include "service/Session.h"
#include "tests/support/AppHarness.h"
#include "toolkit/LoadingOverlay.h"
#include "toolkit/Toast.h"

using testsupport::AppHarness;
using testsupport::Reply;
using testsupport::TestHttpServer;
using namespace std::chrono_literals;

namespace {

// The same strings set the canned answers and filter the recorded requests in count(), so an
// answer and its tally cannot drift apart.
const std::string kLogin = AppHarness::driver("/login");
const std::string kGetAccount = AppHarness::driver("/getaccount");

// The HTTP status is 200 even for refusals: in these tests a refusal is told by the ResponseCode
// in the body, while a failed transport is made with a port that refuses connections.
Reply json(const std::string& body) { return Reply{200, "application/json", body}; }

// Each test gets a fresh server, harness and login screen. The usual path is to set the server's
// answers and the stored login, launch(), signIn(), wait for the calls to end, and then look at
// the screen, the preferences, the credential store and the recorded requests. Members are
// destroyed in reverse order, so the screen pointer goes first, then the app, and the server
// outlives both.
class LoginScreen : public ::testing::Test {
protected:
    TestHttpServer server;
    AppHarness app;
    std::shared_ptr<LoginViewController> login;

    // The app is pointed at the server but not launched, because many tests must first store a
    // remembered login or change the endpoints, and the launch already acts on both.
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        app.useServer(server);
    }
    // Waiting for the version check keeps its request from being in flight while a test counts
    // calls or reads the log. An ASSERT in a helper leaves only the helper: the test body runs on,
    // so a failed launch can leave the login pointer null.
    void launch() {
        app.launch();
        ASSERT_TRUE(app.waitForVersionCheck());
        login = app.top<LoginViewController>();
        ASSERT_TRUE(login);
    }
    // Filtering by path leaves out the other requests of a run, such as the version check, so a
    // test can expect exactly 0 or 1 for the call it is about.
    std::size_t count(const std::string& path) const {
        std::size_t n = 0;
        for (auto& r : server.requests()) n += r.path == path;
        return n;
    }
    // With no toast on show this gives an empty string, which is how tests below check that
    // nothing was said.
    std::string toastText() const {
        auto toast = app.window()->toasts().current();
        return toast ? toast->text() : "";
    }
    // Another screen pushed over the login screen and popped again: one more appearance.
    void leaveAndComeBack() {
        // The wait at the end matters because coming back may start an automatic sign-in; without
        // it, a caller could count requests or log lines too early.
        ASSERT_TRUE(app.tap(*login, "btnRegisterClicked:"));
        app.settle();
        login->navigationController()->popViewControllerAnimated(false);
        app.settle();
        ASSERT_TRUE(app.waitForCalls());
    }
    // Returns right after the tap, not after the answer. That lets a test look at the overlay
    // while a held call is running; a test that needs the outcome must call waitForCalls() itself.
    void signIn(const std::string& phone, const std::string& password) {
        app.type(login->txtPhoneNumber, phone);
        app.type(login->txtPassword, password);
        ASSERT_TRUE(app.tap(*login, "btnLoginClicked:"));
    }
};

// Each row breaks one rule and names the field that must turn red. Two rows share a message for
// different reasons: 09812 has five digits, while 0111234567 has the ten digits of the accepted
// number but another prefix. 098123456a also has ten characters, yet gets the message about
// digits.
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
        // Comparing two booleans checks both directions: a row with false fails if the field is
        // red, so an error framing both fields is caught.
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
    // Checked once after the loop, so a request sent by any row would show here.
    EXPECT_EQ(count(kLogin), 0u);
}

// Follows one good login through everything it leaves behind: the root screen, the preferences,
// the credential store, the backend's fields in memory and the account request that comes after
// it.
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
    // The server sends AccountID as the number 7, and the backend holds it as text.
    EXPECT_EQ(backend->accountID, "7");
    EXPECT_EQ(backend->mscode, "MS7");
    EXPECT_EQ(app.prefs()->stringForKey(session::key::AvatarAccount), "http://img/a.png");
    EXPECT_EQ(count(kGetAccount), 1u);
}

// An empty object is the smallest answer that signs in: a missing ResponseCode counts as success,
// and so do missing account fields. Compare the test of answers that are not objects, which all
// fail.
TEST_F(LoginScreen, AResponseWithoutResponseCodeIsASuccess) {
    server.reply(kLogin, json(R"({})"));
    launch();
    signIn("0981234567", "Secret123");
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_TRUE(std::dynamic_pointer_cast<MainViewController>(app.root()));
}

// This code is neither a success nor an inline error: the person is taken to the registration
// wizard with the phone number already filled in, and is not yet logged in.
TEST_F(LoginScreen, MinusFortyNineOpensTheWizardOnItsActivationPage) {
    server.reply(kLogin, json(R"({"ResponseCode": -49, "Desc": "Chưa kích hoạt"})"));
    launch();
    signIn("0981234567", "Secret123");
    ASSERT_TRUE(app.waitForCalls());
    auto wizard = app.top<RegisterViewController>();
    ASSERT_TRUE(wizard);
    // The index is not a position in pageNames(): there viewODPActive comes sixth, at position 5,
    // while the wizard opened this way shows it with index 1.
    EXPECT_EQ(wizard->index, 1);
    EXPECT_EQ(wizard->view(), wizard->viewODPActive);
    EXPECT_EQ(wizard->txtPhoneNumber->text(), "0981234567");
    EXPECT_FALSE(app.app()->isLogin());
}

// The code comes as the string "-2" here and as a number in other tests; both forms must be read
// as a refusal. The typed phone number stays for another try, and the refused password is not
// stored.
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

// Replaces the endpoints set by SetUp with a port that refuses connections, so the call fails
// without any answer to read.
TEST_F(LoginScreen, ATransportErrorIsLoggedRemovesTheOverlayAndShowsTheConnectionToast) {
    app.useServer(Endpoints::forHost("127.0.0.1", AppHarness::refusingPort(), AppHarness::refusingPort()));
    launch();
    // The launch's version check has failed against the same port and logged the same line.
    // Clearing the log makes the line found below belong to the sign-in.
    app.log->clear();
    signIn("0981234567", "Secret123");
    ASSERT_TRUE(login->hud);  // the overlay went up (the refusal may already have arrived)
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_FALSE(app.overlayUp());
    // The login screen still holds its overlay object after the call, so the test asks whether it
    // is showing and also searches the view for overlays left behind.
    EXPECT_FALSE(login->hud->isShowing());
    EXPECT_TRUE(ui::LoadingOverlay::allIn(*login->view()).empty());
    EXPECT_TRUE(app.log->contains("Could not connect to the server."));
    EXPECT_EQ(app.alert(), nullptr);
    EXPECT_TRUE(login->lbErrorMessager->isHidden());
    EXPECT_EQ(app.top<LoginViewController>(), login);
    // One toast for the one failed tap, over the login screen.
    EXPECT_EQ(toastText(), BaseViewController::kConnectionFailedMessage);
    EXPECT_EQ(app.window()->toasts().current()->superview(), login->view());
    EXPECT_EQ(app.window()->toasts().waiting(), 0u);
    app.advance(3s);
    EXPECT_EQ(app.window()->toasts().current(), nullptr);
}

// The bodies are valid JSON of other kinds: an array, a string, a number and null. None may pass
// for an answer that merely lacks its ResponseCode, so nothing is stored and the person sees the
// connection message.
TEST_F(LoginScreen, AnAnswerThatIsNotAnObjectIsAFailure) {
    launch();
    for (const char* body : {"[1, 2]", "\"ok\"", "0", "null"}) {
        SCOPED_TRACE(body);
        server.reply(kLogin, json(body));
        signIn("0981234567", "Secret123");
        ASSERT_TRUE(app.waitForCalls());
        EXPECT_EQ(app.top<LoginViewController>(), login);
        EXPECT_FALSE(app.app()->isLogin());
        EXPECT_FALSE(app.prefs()->stringForKey(session::key::AccountName).has_value());
        EXPECT_FALSE(app.credentials->secret(session::key::Password).has_value());
        EXPECT_EQ(toastText(), BaseViewController::kConnectionFailedMessage);
        // Lets this row's toast run out, so that the next row cannot pass on a message left over
        // from this one.
        app.advance(3s);
    }
}

// Holding the answer keeps the first call open while a second is tried in two ways, by touch and
// by calling login() directly. The count of calls in flight and, after the release, the server's
// tally must both stay at one.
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
    // The server cannot be reached: the remembered password is not refused, so it stays.
    app.useServer(Endpoints::forHost("127.0.0.1", AppHarness::refusingPort(), AppHarness::refusingPort()));
    // The flag, the phone number and the password together make a login remembered. They are set
    // before the launch because the first appearance is what starts the sign-in.
    app.prefs()->setBool(true, session::key::IsRememberLogin);
    app.prefs()->setString("0981234567", session::key::AccountName);
    app.credentials->setSecret(session::key::Password, "Secret123");
    app.launch();
    login = app.top<LoginViewController>();
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->btnRemeberLogin->isSelected());
    ASSERT_TRUE(app.waitForCalls());
    // Read before the clock moves on: the answer may have come during the launch's own settling,
    // and the toast fades out two seconds after it shows.
    EXPECT_EQ(toastText(), BaseViewController::kConnectionFailedMessage);
    // The launch's version check fails alike, once; its line is counted before the sign-ins'.
    ASSERT_TRUE(app.waitForVersionCheck());
    EXPECT_EQ(login->txtPhoneNumber->text(), "0981234567");
    EXPECT_EQ(login->txtPassword->text(), "Secret123");
    // No request reaches a server in this test, so count() would see nothing; the log line of each
    // failed connection stands in for it.
    const auto attempts = [this] {
        std::size_t n = 0;
        for (const auto& line : app.log->lines()) n += line.find("Could not connect to the server.") != std::string::npos;
        return n;
    };
    const auto first = attempts();
    EXPECT_GE(first, 1u);

    leaveAndComeBack();
    // One appearance adds exactly one attempt: if the launch left 2 lines, the return makes it 3.
    // A version check or a second sign-in on the way back would break the sum.
    EXPECT_EQ(attempts(), first + 1);
    EXPECT_EQ(app.credentials->secret(session::key::Password), "Secret123");
}

// The flag and the phone number are stored but no password is, so the automatic sign-in has
// nothing to send. The screen must then wait quietly: the phone filled in, the password empty and
// no error shown.
TEST_F(LoginScreen, WithoutARememberedPasswordNothingIsSentAndThePhoneIsFilledIn) {
    app.prefs()->setBool(true, session::key::IsRememberLogin);
    app.prefs()->setString("0981234567", session::key::AccountName);
    launch();
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_EQ(count(kLogin), 0u);
    EXPECT_EQ(login->txtPhoneNumber->text(), "0981234567");
    EXPECT_TRUE(login->txtPassword->text().empty());
    EXPECT_TRUE(login->lbErrorMessager->isHidden());
}

// A remembered password the server refuses must not be sent again on each appearance. The request
// count therefore stays at the launch's one through all the returns below, while the phone number
// and the remember flag are kept.
TEST_F(LoginScreen, ARefusedAutomaticLoginForgetsThePasswordAndLeavesTypingAlone) {
    server.reply(kLogin, json(R"({"ResponseCode": -2, "Desc": "Số điện thoại hoặc mật khẩu không đúng"})"));
    app.prefs()->setBool(true, session::key::IsRememberLogin);
    app.prefs()->setString("0981234567", session::key::AccountName);
    app.credentials->setSecret(session::key::Password, "OldSecret1");
    launch();
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_EQ(count(kLogin), 1u);
    EXPECT_EQ(login->lbErrorMessager->text(), "Số điện thoại hoặc mật khẩu không đúng");
    EXPECT_FALSE(app.credentials->secret(session::key::Password).has_value());
    EXPECT_TRUE(login->txtPassword->text().empty());
    EXPECT_TRUE(app.prefs()->boolForKey(session::key::IsRememberLogin));  // the next good login is kept

    // Back from another screen: nothing is sent, and what the person typed stays.
    for (const char* typed : {"", "NewSecret1"}) {
        SCOPED_TRACE(typed);
        app.type(login->txtPassword, typed);
        leaveAndComeBack();
        // Still the one request from the launch, whether the password field was left empty or
        // holds a new password that has not been submitted.
        EXPECT_EQ(count(kLogin), 1u);
        EXPECT_EQ(login->txtPhoneNumber->text(), "0981234567");
        EXPECT_EQ(login->txtPassword->text(), typed);
    }

    // Even a password remembered again (another device's login) does not replace typing.
    app.credentials->setSecret(session::key::Password, "Other123x");
    leaveAndComeBack();
    EXPECT_EQ(count(kLogin), 1u);
    EXPECT_EQ(login->txtPassword->text(), "NewSecret1");
}

// A stored phone number and password are not enough: with the flag off, the screen neither fills
// in the phone number nor signs in. The box is then tapped twice to see each state written to the
// preferences.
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

// A store that fails does not hold up the sign-in: the tab bar still opens, and the failure goes
// to the log. ResponseCode 1 also counts as success here, as 0 does elsewhere. The password must
// not fall back to the preferences.
TEST_F(LoginScreen, APasswordTheCredentialStoreRefusesIsNotRemembered) {
    server.reply(kLogin, json(R"({"ResponseCode": 1})"));
    app.credentials->setAvailable(false);
    launch();
    signIn("0981234567", "Secret123");
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_TRUE(std::dynamic_pointer_cast<MainViewController>(app.root()));
    EXPECT_TRUE(app.log->contains("could not keep the password"));
    EXPECT_FALSE(app.prefs()->objectForKey(session::key::Password).has_value());
    EXPECT_EQ(toastText(), "");  // nobody asked to remember it
}

// The tick is undone at once, in the button and in the preferences alike, so the box does not
// promise something the store cannot do. The empty queue shows that the person is told once.
TEST_F(LoginScreen, RememberingWhereNoPasswordCanBeKeptSaysSoAndStaysOff) {
    app.credentials->setAvailable(false);
    launch();
    ASSERT_TRUE(app.tap(*login, "btnRememberLoginClicked:"));
    EXPECT_FALSE(login->btnRemeberLogin->isSelected());
    EXPECT_FALSE(app.prefs()->boolForKey(session::key::IsRememberLogin));
    EXPECT_EQ(toastText(), LoginViewController::kPasswordNotKeptMessage);
    EXPECT_EQ(app.window()->toasts().waiting(), 0u);
}

TEST_F(LoginScreen, ATickedBoxTheStoreCannotHonourIsClearedAtLogin) {
    // Ticked while the keyring worked; it is gone by the time the login succeeds.
    server.reply(kLogin, json(R"({"ResponseCode": 1})"));
    server.reply(kGetAccount, json(R"({"ResponseCode": 0})"));
    launch();
    ASSERT_TRUE(app.tap(*login, "btnRememberLoginClicked:"));
    ASSERT_TRUE(app.prefs()->boolForKey(session::key::IsRememberLogin));
    // Ticking with a working store is silent, so the toast found after the login must come from
    // the failed store and not from the tap.
    EXPECT_EQ(toastText(), "");
    app.credentials->setAvailable(false);
    signIn("0981234567", "Secret123");
    ASSERT_TRUE(app.waitForCalls());
    ASSERT_TRUE(std::dynamic_pointer_cast<MainViewController>(app.root()));
    EXPECT_FALSE(app.prefs()->boolForKey(session::key::IsRememberLogin));
    EXPECT_EQ(toastText(), LoginViewController::kPasswordNotKeptMessage);
    // Over the screen now shown, not the login screen that has gone.
    EXPECT_EQ(app.window()->toasts().current()->superview(), app.topScreen()->view());
}

// The known-account screens are built directly and their fields set before view(), since loading
// is what chooses the layout. An empty name gives the greeting without its comma. The launched
// screen, which has no known account, then serves for the ordinary layout and the password toggle.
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
        // The field is hidden but still holds the account number, even though the person sees only
        // the label.
        EXPECT_EQ(known->txtPhoneNumber->text(), "0912345678");
    }
    EXPECT_TRUE(login->lbAccount->isHidden());
    EXPECT_TRUE(login->btnNotMe->isHidden());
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

// Two accounts are in play: the one this screen was opened for, held in its own fields, and
// another one in the preferences and the credential store. Tapping the button must empty the first
// and leave the second untouched. The remember flag is not set, so no appearance signs in by
// itself.
TEST_F(LoginScreen, NotMeForgetsTheKnownAccountOnly) {
    // Someone else's remembered login, not signing in by itself.
    app.prefs()->setString("0977777777", session::key::AccountName);
    app.credentials->setSecret(session::key::Password, "Other123x");
    launch();
    auto known = std::make_shared<LoginViewController>();
    known->isAccountExit = 1;
    known->sotaikhoan = "0912345678";
    known->tendaydu = "Lan";
    login->navigationController()->pushViewController(known, false);
    app.settle();
    // Shows that the pushed screen is the one on top, so the taps below go to it and not to the
    // login screen underneath.
    ASSERT_EQ(app.top<LoginViewController>(), known);
    EXPECT_FALSE(known->btnNotMe->isHidden());
    EXPECT_TRUE(known->txtPhoneNumber->isHidden());

    ASSERT_TRUE(app.tap(*known, "btnNotMeClicked:"));
    EXPECT_EQ(known->isAccountExit, 0);
    EXPECT_TRUE(known->sotaikhoan.empty());
    EXPECT_TRUE(known->tendaydu.empty());
    EXPECT_FALSE(known->txtPhoneNumber->isHidden());
    EXPECT_FALSE(known->iconPhone->isHidden());
    EXPECT_TRUE(known->txtPhoneNumber->text().empty());
    EXPECT_TRUE(known->lbAccount->isHidden());
    EXPECT_TRUE(known->lbAccountName->isHidden());
    EXPECT_TRUE(known->btnNotMe->isHidden());
    EXPECT_FALSE(known->tap("btnNotMeClicked:"));  // hidden: nothing to tap
    EXPECT_EQ(app.prefs()->stringForKey(session::key::AccountName), "0977777777");
    EXPECT_EQ(app.credentials->secret(session::key::Password), "Other123x");
    EXPECT_EQ(count(kLogin), 0u);

    // The phone-field layout now signs in with what is typed.
    server.reply(kLogin, json(R"({"ResponseCode": -2, "Desc": "Sai"})"));
    app.type(known->txtPhoneNumber, "0981234567");
    app.type(known->txtPassword, "Secret123");
    ASSERT_TRUE(app.tap(*known, "btnLoginClicked:"));
    ASSERT_TRUE(app.waitForCalls());
    // The next line dereferences the request, so a missing one must stop the test. The login is
    // refused, which keeps it the last request: after a success, the account request would follow
    // it.
    ASSERT_TRUE(server.lastRequest());
    EXPECT_EQ(server.lastRequest()->json().value("AccountName", ""), "0981234567");
}

}  // namespace
