// The registration wizard's state table against a local server.
#include <gtest/gtest.h>

#include "app/StartViewController.h"
#include "screens/account/LoginViewController.h"
#include "screens/account/RegisterViewController.h"
#include "service/Session.h"
#include "tests/support/AppHarness.h"

using testsupport::AppHarness;
using testsupport::Reply;
using testsupport::TestHttpServer;

namespace {

// Drives the registration wizard through its buttons against a local HTTP server and checks which
// page, alert or request follows. The fixture launches the app, walks from the login screen into
// the wizard and keeps it in `wizard`. A test then scripts a reply, fills the fields, taps an
// action by its name, waits for the calls and compares `view()` with the wizard's page members.
// Replies have to be scripted before the tap that sends the request. Tables of pointers to members
// let one loop cover several pages.
Reply json(const std::string& body) { return Reply{200, "application/json", body}; }

// Members are destroyed in reverse order, so `wizard` and then the app go before the server, and
// the app never outlives the server it talks to.
class RegisterScreen : public ::testing::Test {
protected:
    TestHttpServer server;
    AppHarness app;
    // Holding the wizard here keeps it alive after it has left the navigation stack. A test that
    // opens another one must assign it again, or it would go on tapping the old one.
    std::shared_ptr<RegisterViewController> wizard;

    // The app is pointed at the server before it launches because launching already makes the
    // version check. A failed ASSERT here makes gtest skip the test body, so tests can use
    // `wizard` without checking it.
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        app.useServer(server);
        app.launch();
        // Waiting for the version check keeps its request from arriving among those a test makes
        // itself.
        ASSERT_TRUE(app.waitForVersionCheck());
        auto login = app.top<LoginViewController>();
        ASSERT_TRUE(app.tap(*login, "btnRegisterClicked:"));
        app.settle();
        wizard = app.top<RegisterViewController>();
        ASSERT_TRUE(wizard);
    }
    // Reads the alert and also closes it, so the next case of a loop starts with none on screen.
    // No alert gives "", which lets a table write "" for "no alert expected".
    std::string alertMessage() {
        auto a = app.alert();
        if (!a) return "";
        std::string m = a->message();
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not
        // compile in a function that returns a string.
        EXPECT_EQ(a->title(), "Thông báo");
        a->tapButton(0L);
        app.settle();
        return m;
    }
    // Fills the pages up to (not including) `page` with valid input.
    void fillUpTo(const std::shared_ptr<ui::View>& page) {
        // The values are chosen to pass the page checks: "Secret123" has 9 characters with a
        // capital, small letters and digits, and the identity number has exactly the minimum of 9
        // digits. Every field is filled whatever the page, but txtODP is not, so a test that
        // activates must set it.
        wizard->txtPhoneNumber->setText("0981234567");
        wizard->txtFirstName->setText("Nguyễn Thị");
        wizard->txtLastName->setText("Lan");
        wizard->txtPassword->setText("Secret123");
        wizard->txtEmail->setText("lan@example.com");
        wizard->txtPassport->setText("123456789");
        // Jumps straight to the page, without the checks and requests that the next buttons would
        // make on the way.
        wizard->setView(page);
    }
};

// Each case starts from wholly valid fields and spoils one, so only the check under test can stop
// the page. A refused page must neither move on nor reach the server.
TEST_F(RegisterScreen, PageChecksShowTheirMessagesAndStay) {
    struct Case {
        // Pointers to members, because the table names pages and fields before they are looked up
        // in the fixture's wizard.
        std::shared_ptr<ui::View> RegisterViewController::*page;
        std::shared_ptr<ui::TextField> RegisterViewController::*field;
        const char *text, *action, *message;
    };
    using R = RegisterViewController;
    // The wrong values miss by little. "0111234567" has ten digits like the accepted "0981234567",
    // so its length is not what is refused; "secret123" lacks only the capital; "lan@example"
    // lacks a dot after the @; "12345678" is one digit short of 9.
    const Case cases[] = {
        {&R::viewStart, &R::txtPhoneNumber, "", "btnNextViewStartClicked:", "Vui lòng nhập số điện thoại của bạn!"},
        {&R::viewStart, &R::txtPhoneNumber, "0111234567", "btnNextViewStartClicked:", "Số điện thoại không hợp lệ!"},
        {&R::viewName, &R::txtFirstName, "", "btnNextViewNameClicked:", "Vui lòng nhập họ và tên đệm"},
        {&R::viewName, &R::txtLastName, "", "btnNextViewNameClicked:", "Vui lòng nhập tên của bạn"},
        {&R::viewPassword, &R::txtPassword, "", "btnNextViewPasswordClicked:", "Vui lòng nhập mật khẩu"},
        {&R::viewPassword, &R::txtPassword, "secret123", "btnNextViewPasswordClicked:",
         "Mật khẩu phải từ 8-16 ký tự chữ hoa, chữ thường & chữ số."},
        {&R::viewEmail, &R::txtEmail, "", "btnNextViewEmailClicked:", "Vui lòng nhập email"},
        {&R::viewEmail, &R::txtEmail, "lan@example", "btnNextViewEmailClicked:", "Định dang email không chính xác"},
        {&R::viewPassport, &R::txtPassport, "", "btnNextViewPassportClicked:", "Vui lòng nhập chứng minh thư nhân dân"},
        {&R::viewPassport, &R::txtPassport, "12345678", "btnNextViewPassportClicked:",
         "Chứng minh thư phải có tối thiểu là 9 chữ số"},
        {&R::viewODPActive, &R::txtODP, "", "btnActiveClicked:", "Bạn chưa nhập mã kích hoạt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Unary * binds tighter than .*, so this reads as (*wizard).*page. The next line needs its
        // parentheses because -> binds tighter still.
        fillUpTo(*wizard.*c.page);
        (*wizard.*c.field)->setText(c.text);
        ASSERT_TRUE(app.tap(*wizard, c.action));
        EXPECT_EQ(alertMessage(), c.message);
        EXPECT_EQ(wizard->view(), *wizard.*c.page);
    }
    // The frame is left from the two phone cases. Later rounds put a valid number back with
    // setText, which does not clear it; passing the phone check does, as a later test shows.
    EXPECT_EQ(wizard->txtPhoneNumber->backgroundImage(), "textfield_red_frame");
    EXPECT_TRUE(server.requests().size() <= 1u);  // only the version check
}

// Only -49 leads to activation. Zero, another negative number and an answer without AccountID all
// count as a new customer and open the name page; a positive ID is the next test's subject.
TEST_F(RegisterScreen, CheckAnswersChooseTheNextPage) {
    struct Case {
        const char* check;
        std::shared_ptr<ui::View> RegisterViewController::*page;
    };
    using R = RegisterViewController;
    const Case cases[] = {
        {R"({"AccountID": -49})", &R::viewODPActive},
        {R"({"AccountID": 0})", &R::viewName},
        {R"({"AccountID": -3})", &R::viewName},
        {R"({})", &R::viewName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.check);
        server.reply(AppHarness::driver("/checkaccount"), json(c.check));
        // The round before ended on another page, so the wizard is put back on the phone page
        // first.
        wizard->setView(wizard->viewStart);
        app.type(wizard->txtPhoneNumber, "0981234567");
        ASSERT_TRUE(app.tap(*wizard, "btnNextViewStartClicked:"));
        ASSERT_TRUE(app.waitForCalls());
        EXPECT_EQ(wizard->view(), *wizard.*c.page);
        // The move is silent, even when the account turns out to be waiting for activation.
        EXPECT_EQ(app.alert(), nullptr);
    }
}

// A positive AccountID makes the wizard ask /getaccount for the name before it leaves. The second
// half repeats the tap with that call failing: its Desc is shown and the wizard stays on the phone
// page.
TEST_F(RegisterScreen, AnExistingAccountGoesToTheLoginScreenWithItsName) {
    server.reply(AppHarness::driver("/checkaccount"), json(R"({"AccountID": 12})"));
    server.reply(AppHarness::driver("/getaccount"), json(R"({"ResponseCode": 0, "Fullname": "Lan"})"));
    app.type(wizard->txtPhoneNumber, "0981234567");
    ASSERT_TRUE(app.tap(*wizard, "btnNextViewStartClicked:"));
    // Two calls are waited for here, the second made only once the first has answered.
    ASSERT_TRUE(app.waitForCalls());
    auto known = app.top<LoginViewController>();
    ASSERT_TRUE(known);
    EXPECT_EQ(known->isAccountExit, 1);
    EXPECT_EQ(known->lbAccountName->text(), "Xin chào, Lan");
    EXPECT_EQ(known->lbAccount->text(), "STK 0981234567");

    // Only this reply changes; /checkaccount still answers 12, so the second tap gets as far as
    // /getaccount again.
    server.reply(AppHarness::driver("/getaccount"), json(R"({"ResponseCode": -1, "Desc": "Lỗi hệ thống"})"));
    // Popping the login uncovers the same wizard with its number still typed, so it can be tapped
    // again without refilling.
    known->navigationController()->popViewControllerAnimated(false);
    app.settle();
    ASSERT_TRUE(app.tap(*wizard, "btnNextViewStartClicked:"));
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_EQ(alertMessage(), "Lỗi hệ thống");
    EXPECT_EQ(app.top<RegisterViewController>(), wizard);
    EXPECT_EQ(wizard->view(), wizard->viewStart);
}

// The three calls do not share a success code. ResponseCode 0 takes /register on to the activation
// page, but the same 0 keeps /activate where it is with "Sai mã", and 1 is what reaches the end
// page. /resendactivecode shows its Desc and stays, whether it answers 1 or -1.
TEST_F(RegisterScreen, RegisterActivateAndResendThresholds) {
    struct Case {
        const char* path;
        const char* body;
        std::shared_ptr<ui::View> RegisterViewController::*from;
        const char* action;
        std::shared_ptr<ui::View> RegisterViewController::*to;
        const char* message;
    };
    using R = RegisterViewController;
    // An empty message means that no alert may appear, as when a registration or an activation
    // succeeds.
    const Case cases[] = {
        {"/register", R"({"ResponseCode": 0})", &R::viewPassport, "btnNextViewPassportClicked:", &R::viewODPActive, ""},
        {"/register", R"({"ResponseCode": -5, "Desc": "Trùng"})", &R::viewPassport, "btnNextViewPassportClicked:",
         &R::viewPassport, "Trùng"},
        {"/activate", R"({"ResponseCode": 1})", &R::viewODPActive, "btnActiveClicked:", &R::viewEnd, ""},
        {"/activate", R"({"ResponseCode": 0, "Desc": "Sai mã"})", &R::viewODPActive, "btnActiveClicked:",
         &R::viewODPActive, "Sai mã"},
        {"/resendactivecode", R"({"ResponseCode": 1, "Desc": "Đã gửi"})", &R::viewODPActive, "btnSendOTPClicked:",
         &R::viewODPActive, "Đã gửi"},
        {"/resendactivecode", R"({"ResponseCode": -1, "Desc": "Thử lại sau"})", &R::viewODPActive,
         "btnSendOTPClicked:", &R::viewODPActive, "Thử lại sau"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + c.body);
        server.reply(AppHarness::driver(c.path), json(c.body));
        // Forgets the rounds before, so lastRequest() below can only be a request of this round.
        server.clearRequests();
        fillUpTo(*wizard.*c.from);
        // An empty code would be stopped on the page before any request. The cases that start
        // elsewhere are not affected by it.
        wizard->txtODP->setText("123456");
        ASSERT_TRUE(app.tap(*wizard, c.action));
        ASSERT_TRUE(app.waitForCalls());
        EXPECT_EQ(alertMessage(), c.message);
        EXPECT_EQ(wizard->view(), *wizard.*c.to);
        auto sent = server.lastRequest();
        // ASSERT, because the next line reads through `sent`.
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->path, AppHarness::driver(c.path));
    }
}

// Only the request matters here, so no reply is scripted and the page that follows is not checked.
// "Nguyễn Thị" and "Lan" have to arrive as "Nguyễn Thị Lan".
TEST_F(RegisterScreen, FullNameIsJoinedWithOneSpace) {
    fillUpTo(wizard->viewPassport);
    ASSERT_TRUE(app.tap(*wizard, "btnNextViewPassportClicked:"));
    ASSERT_TRUE(app.waitForCalls());
    auto sent = server.lastRequest();
    ASSERT_TRUE(sent);
    EXPECT_NE(sent->body.find("Nguyễn Thị Lan"), std::string::npos) << sent->body;
}

// Typing and pasting meet the limit differently. Of 13 typed characters the first 12 stay and the
// last is refused, while a paste goes in whole or not at all.
TEST_F(RegisterScreen, IdentityCardTakesAtMostTwelveCharacters) {
    wizard->setView(wizard->viewPassport);
    EXPECT_FALSE(app.type(wizard->txtPassport, "1234567890123"));
    EXPECT_EQ(wizard->txtPassport->text(), "123456789012");
    // Ten characters leave room for two: pasting three would make 13 and changes nothing, pasting
    // two makes exactly 12 and is taken.
    wizard->txtPassport->setText("1234567890");
    EXPECT_FALSE(wizard->txtPassport->paste("123"));  // a longer paste is refused whole
    EXPECT_EQ(wizard->txtPassport->text(), "1234567890");
    EXPECT_TRUE(wizard->txtPassport->paste("12"));
    // Deleting must still work in a full field, or a wrong number could not be corrected.
    EXPECT_TRUE(wizard->txtPassport->deleteBackward());
    // The limit belongs to the identity field alone; this name has 36 characters.
    EXPECT_TRUE(app.type(wizard->txtFirstName, "a very long family name that is fine"));
}

// An alert closed by the system is not a choice, so it must leave the page alone. Only a tap on
// the button opens the activation page.
TEST_F(RegisterScreen, AlertRequireShowsTheActivationPageOnItsButtonOnly) {
    wizard->showAlertViewRequire("Tài khoản chưa kích hoạt");
    ASSERT_TRUE(app.alert());
    EXPECT_EQ(app.alert()->buttonTitles(), std::vector<std::string>{"Kích hoạt tài khoản"});
    ASSERT_TRUE(app.alert()->dismissBySystem());
    EXPECT_EQ(wizard->view(), wizard->viewStart);
    // The first alert is gone by now, so a second one is needed to try the button.
    wizard->showAlertViewRequire("Tài khoản chưa kích hoạt");
    ASSERT_TRUE(app.alert()->tapButton(0L));
    EXPECT_EQ(wizard->view(), wizard->viewODPActive);
}

// Going back has to uncover the login that was already there, not push a new one. Hence the
// comparison with `below` and the stack size of 1 in each round.
TEST_F(RegisterScreen, BackToLoginReturnsToTheLoginScreenBelowWithThePhoneUsed) {
    auto below = wizard->navigationController()->viewControllers().front();
    using R = RegisterViewController;
    for (auto page : {&R::viewStart, &R::viewName, &R::viewEnd}) {
        // False in the first round, when the wizard from SetUp is on top. Later rounds start on
        // the login screen where the last one ended and must open a new wizard.
        if (auto login = app.top<LoginViewController>()) {
            ASSERT_TRUE(app.tap(*login, "btnRegisterClicked:"));
            app.settle();
            wizard = app.top<RegisterViewController>();
            ASSERT_TRUE(wizard);
        }
        fillUpTo(*wizard.*page);
        ASSERT_TRUE(app.tap(*wizard, "btnBackLoginClicked:"));
        app.settle();
        auto login = app.top<LoginViewController>();
        ASSERT_TRUE(login);
        EXPECT_EQ(login, below);
        EXPECT_EQ(login->navigationController()->viewControllers().size(), 1u);
        EXPECT_EQ(login->txtPhoneNumber->text(), "0981234567");
    }
}

// The login below was showing a known account with another number. Going back has to drop that
// state and show the phone field with the wizard's number, not 0912345678.
TEST_F(RegisterScreen, BackToLoginFromAKnownAccountLeavesItForTheNumberUsed) {
    auto nav = wizard->navigationController();
    auto known = std::make_shared<LoginViewController>();
    known->isAccountExit = 1;
    known->sotaikhoan = "0912345678";
    // The stack is listed from bottom to top, so `known` lies under the wizard and is what going
    // back finds.
    nav->setViewControllers({known, wizard}, false);
    app.settle();
    fillUpTo(wizard->viewEnd);
    ASSERT_TRUE(app.tap(*wizard, "btnBackLoginClicked:"));
    app.settle();
    ASSERT_EQ(app.top<LoginViewController>(), known);
    EXPECT_EQ(known->isAccountExit, 0);
    EXPECT_FALSE(known->txtPhoneNumber->isHidden());
    EXPECT_EQ(known->txtPhoneNumber->text(), "0981234567");
}

// Here no login lies below. The wizard is alone in its stack, and leaving it must put a login in
// its place, so the stack holds one screen before and after.
TEST_F(RegisterScreen, FromTheWelcomeScreenTheLoginScreenTakesTheWizardsPlace) {
    // Set before the second launch, which reads it to choose the first screen; the launch in SetUp
    // ended on the login.
    app.prefs()->setBool(true, session::key::FirstRun);
    app.launch();
    auto welcome = app.top<StartViewController>();
    ASSERT_TRUE(welcome);
    ASSERT_TRUE(app.tap(*welcome, "btnRegisterClicked:"));
    app.settle();
    wizard = app.top<RegisterViewController>();
    ASSERT_TRUE(wizard);
    // Kept now, because the wizard is no longer in the stack when its size is checked at the end.
    auto nav = wizard->navigationController();
    ASSERT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(wizard->btnBackStart->isHidden());  // nothing to go back to
    EXPECT_FALSE(wizard->tap("backButtonClicked"));
    fillUpTo(wizard->viewEnd);
    ASSERT_TRUE(app.tap(*wizard, "btnBackLoginClicked:"));
    app.settle();
    auto login = app.top<LoginViewController>();
    ASSERT_TRUE(login);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(login->txtPhoneNumber->text(), "0981234567");
}

// Goes forward by the buttons and not by setView, so that the way back is tested on a path a user
// can take.
TEST_F(RegisterScreen, EveryPageGoesBackOnePageAndTheFirstLeavesTheWizard) {
    using R = RegisterViewController;
    // The phone page is the one step here that asks the server; 0 sends it on to the name page.
    server.reply(AppHarness::driver("/checkaccount"), json(R"({"AccountID": 0})"));
    fillUpTo(wizard->viewStart);
    EXPECT_FALSE(wizard->btnBackStart->isHidden());
    const std::pair<const char*, std::shared_ptr<ui::View> R::*> forward[] = {
        {"btnNextViewStartClicked:", &R::viewName},
        {"btnNextViewNameClicked:", &R::viewPassword},
        {"btnNextViewPasswordClicked:", &R::viewEmail},
        {"btnNextViewEmailClicked:", &R::viewPassport},
    };
    for (auto [action, page] : forward) {
        ASSERT_TRUE(app.tap(*wizard, action)) << action;
        ASSERT_TRUE(app.waitForCalls());
        ASSERT_EQ(wizard->view(), *wizard.*page) << action;
    }
    // Back through every page, each showing its arrow, with what was typed kept.
    const std::shared_ptr<ui::View> R::*back[] = {&R::viewEmail, &R::viewPassword, &R::viewName, &R::viewStart};
    for (auto page : back) {
        ASSERT_TRUE(app.tap(*wizard, "backButtonClicked"));
        EXPECT_EQ(wizard->view(), *wizard.*page);
    }
    EXPECT_EQ(wizard->txtEmail->text(), "lan@example.com");
    EXPECT_EQ(wizard->txtPhoneNumber->text(), "0981234567");
    // With the phone page showing there is no page left to go back to, so this tap pops the wizard
    // itself.
    ASSERT_TRUE(app.tap(*wizard, "backButtonClicked"));
    app.settle();
    EXPECT_TRUE(app.top<LoginViewController>());
    EXPECT_EQ(app.top<LoginViewController>()->navigationController()->viewControllers().size(), 1u);
}

// Back from the activation page must not return to the identity page, where the next button would
// register the same person again. It leaves for the login with the number filled in.
TEST_F(RegisterScreen, OnceRegisteredBackLeavesForTheLoginAndNothingIsRegisteredTwice) {
    server.reply(AppHarness::driver("/register"), json(R"({"ResponseCode": 0})"));
    fillUpTo(wizard->viewPassport);
    ASSERT_TRUE(app.tap(*wizard, "btnNextViewPassportClicked:"));
    ASSERT_TRUE(app.waitForCalls());
    ASSERT_EQ(wizard->view(), wizard->viewODPActive);
    // Taken while the wizard is still open, to prove later that the same login is uncovered.
    auto login = std::dynamic_pointer_cast<LoginViewController>(wizard->navigationController()->viewControllers().front());
    ASSERT_TRUE(login);
    ASSERT_TRUE(app.tap(*wizard, "backButtonClicked"));
    app.settle();
    EXPECT_EQ(app.top<LoginViewController>(), login);
    EXPECT_EQ(login->txtPhoneNumber->text(), "0981234567");
    int registrations = 0;
    // The comparison adds 1 for a match and 0 otherwise. Requests were never cleared, so the count
    // covers the whole test.
    for (const auto& r : server.requests()) registrations += r.path == AppHarness::driver("/register");
    EXPECT_EQ(registrations, 1);
}

TEST_F(RegisterScreen, ARightNumberLosesTheRedFrameOfAWrongOne) {
    server.reply(AppHarness::driver("/checkaccount"), json(R"({"AccountID": 0})"));
    app.type(wizard->txtPhoneNumber, "0111234567");
    ASSERT_TRUE(app.tap(*wizard, "btnNextViewStartClicked:"));
    EXPECT_EQ(alertMessage(), "Số điện thoại không hợp lệ!");
    EXPECT_EQ(wizard->txtPhoneNumber->backgroundImage(), "textfield_red_frame");
    // Typing has to replace the wrong number, not add to it, for the check to pass.
    app.type(wizard->txtPhoneNumber, "0981234567");
    ASSERT_TRUE(app.tap(*wizard, "btnNextViewStartClicked:"));
    ASSERT_TRUE(app.waitForCalls());
    ASSERT_EQ(wizard->view(), wizard->viewName);
    // The frame is looked at after leaving the phone page and coming back, so the red one must not
    // return with the page.
    ASSERT_TRUE(app.tap(*wizard, "backButtonClicked"));
    ASSERT_EQ(wizard->view(), wizard->viewStart);
    EXPECT_EQ(wizard->txtPhoneNumber->backgroundImage(), "textfield_frame");
}

// Back from the activation page depends on how it was opened: reached from the phone page it
// returns there, opened directly it leaves the wizard.
TEST_F(RegisterScreen, TheActivationPageGoesBackToWhereItWasReachedFrom) {
    // From the check's -49: back to the phone page.
    server.reply(AppHarness::driver("/checkaccount"), json(R"({"AccountID": -49})"));
    app.type(wizard->txtPhoneNumber, "0981234567");
    ASSERT_TRUE(app.tap(*wizard, "btnNextViewStartClicked:"));
    ASSERT_TRUE(app.waitForCalls());
    ASSERT_EQ(wizard->view(), wizard->viewODPActive);
    ASSERT_TRUE(app.tap(*wizard, "backButtonClicked"));
    EXPECT_EQ(wizard->view(), wizard->viewStart);

    // Opened on it by a refused login: back to that login screen.
    auto login = std::dynamic_pointer_cast<LoginViewController>(wizard->navigationController()->viewControllers().front());
    // Takes the first wizard off, so the new one is pushed right above the login.
    wizard->navigationController()->popViewControllerAnimated(false);
    app.settle();
    auto direct = std::make_shared<RegisterViewController>();
    // Both values are set before the push, because the view built from them must open on the
    // activation page.
    direct->index = 1;
    direct->strPhoneNumber = "0981234567";
    login->navigationController()->pushViewController(direct, false);
    app.settle();
    ASSERT_EQ(direct->view(), direct->viewODPActive);
    ASSERT_TRUE(app.tap(*direct, "backButtonClicked"));
    app.settle();
    EXPECT_EQ(app.top<LoginViewController>(), login);
}

}  // namespace
