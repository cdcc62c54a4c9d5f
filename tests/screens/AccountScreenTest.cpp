// The account tab, the password change and logout, reached through a real login.
#include <gtest/gtest.h>

#include "app/MainViewController.h"
#include "screens/account/AccountViewController.h"
#include "screens/account/ChangePassViewController.h"
#include "screens/account/LoginViewController.h"
#include "service/Session.h"
#include "tests/support/AppHarness.h"
#include "toolkit/Toast.h"

using testsupport::AppHarness;
using testsupport::Reply;
using testsupport::TestHttpServer;

namespace {

Reply json(const std::string& body) { return Reply{200, "application/json", body}; }
const std::string kGetAccount = AppHarness::driver("/getaccount");

// Signs in through the stored login before each test and leaves the account tab's controller ready
// in account. The server is declared before the app, so it is destroyed after it and outlives any
// call the app still has out.
class AccountScreen : public ::testing::Test {
protected:
    TestHttpServer server;
    AppHarness app;
    std::shared_ptr<MainViewController> main;
    std::shared_ptr<AccountViewController> account;

    // Answers, picture and stored login must all be in place before launch, because launch signs
    // in by itself. A failed ASSERT here ends the set-up and keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        server.reply(AppHarness::driver("/login"),
                     json(R"({"ResponseCode": 0, "AccountID": 3, "Avatar": "http://pics/me.png"})"));
        server.reply(kGetAccount, json(R"({"ResponseCode": 0, "Fullname": "Trần Văn An", "Email": "an@example.com",
                                          "Passport": "123456789"})"));
        // Registered under the address that the login answer gives as Avatar; the first test
        // compares these three bytes.
        app.images->add("http://pics/me.png", {1, 2, 3});
        app.useServer(server);
        app.prefs()->setBool(true, session::key::IsRememberLogin);
        app.prefs()->setString("0981234567", session::key::AccountName);
        app.credentials->setSecret(session::key::Password, "Secret123");
        app.launch();
        ASSERT_TRUE(app.waitForCalls());
        main = std::dynamic_pointer_cast<MainViewController>(app.root());
        ASSERT_TRUE(main);
        // The first wait covers the login. The tab set that follows sends an account request of
        // its own, which has to be answered before the labels can be checked.
        ASSERT_TRUE(app.waitForCalls());
        // The tabs are history, payment and account, so index 2 is the account tab, and its
        // controller sits at the bottom of that tab's navigation stack.
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(main->tabBarController->viewControllers()[2]);
        account = std::dynamic_pointer_cast<AccountViewController>(nav->viewControllers().front());
        ASSERT_TRUE(account);
        app.images->waitIdle();
        app.settle();
    }
    // The password change, pushed from the account tab.
    std::shared_ptr<ChangePassViewController> openChangePass() {
        main->setTabbarIndex(2);
        EXPECT_TRUE(app.waitForCalls());
        // EXPECT is used here because the ASSERT macros return without a value and cannot stand in
        // a function that returns one. Callers assert the returned pointer instead, as it is null
        // when another screen is on top.
        EXPECT_TRUE(app.tap(*account, "btnChangePassClicked:"));
        app.settle();
        return app.top<ChangePassViewController>();
    }
    // A valid form sent, and its answer (or failure) handled.
    void sendValidChange(ChangePassViewController& change) {
        // Every field passes the form's own checks: the new password has 9 characters with
        // capitals, small letters and digits, and is repeated exactly. A failed ASSERT in here
        // leaves only this helper, not the test that called it.
        change.txtOldPass->setText("Secret123");
        change.txtNewPass->setText("Fresh2024");
        change.txtNewRetypePass->setText("Fresh2024");
        change.txtOTP->setText("999");
        ASSERT_TRUE(app.tap(change, "btnChangePassClicked:"));
        ASSERT_TRUE(app.waitForCalls());
    }
    std::size_t count(const std::string& path) const {
        std::size_t n = 0;
        // The comparison is worked out first and adds 1 for a matching path or 0 otherwise.
        for (auto& r : server.requests()) n += r.path == path;
        return n;
    }
};

TEST_F(AccountScreen, TabSetAsksOnceBeforeTheTabIsShownAndAgainWhenSelected) {
    EXPECT_EQ(count(kGetAccount), 1u);
    EXPECT_EQ(server.lastRequest()->json().value("AccountName", ""), "0981234567");
    EXPECT_EQ(account->lbName->text(), "Trần Văn An");
    EXPECT_EQ(account->lbEmail->text(), "an@example.com");
    EXPECT_EQ(account->lbPassport->text(), "123456789");
    EXPECT_EQ(account->imgAvatar->imageData(), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(account->imgAvatar->borderWidth(), 0.5);
    // Half the width as radius turns a square picture into a circle.
    EXPECT_EQ(account->imgAvatar->cornerRadius(), account->imgAvatar->frame().width() / 2);
    EXPECT_EQ(account->imgAvatar->contentMode(), ui::ContentMode::ScaleAspectFill);
    EXPECT_EQ(account->contentScroll->contentSize(), (ui::Size{390, 500}));

    // The request from set-up plus the one for this selection make two.
    main->setTabbarIndex(2);
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_EQ(count(kGetAccount), 2u);
}

TEST_F(AccountScreen, EveryAppearanceOfTheAccountTabAsksOnce) {
    // Tab selected in turn, and the account requests made so far (one came with the tab set).
    const std::pair<int, std::size_t> steps[] = {{2, 2}, {1, 2}, {2, 3}, {0, 3}, {2, 4}, {2, 4}, {1, 4}};
    // Only a change to tab 2 asks again. The sixth step selects the tab already shown, so the
    // count stays at 4, and leaving it in the last step adds nothing either.
    for (auto [tab, asked] : steps) {
        main->setTabbarIndex(tab);
        ASSERT_TRUE(app.waitForCalls());
        EXPECT_EQ(count(kGetAccount), asked) << "after selecting tab " << tab;
    }
    EXPECT_FALSE(app.log->contains("still in flight"));
}

TEST_F(AccountScreen, SelectingTheTabWhileTheFirstRequestIsOutEndsWithAFreshAnswer) {
    // Held before the new tab set is built, so that its request reaches the server and is counted
    // but gets no answer until release.
    server.hold(kGetAccount);
    main->SetTabBar();  // a new tab set asks once, and that answer waits
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(main->tabBarController->viewControllers()[2]);
    auto fresh = std::dynamic_pointer_cast<AccountViewController>(nav->viewControllers().front());
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(fresh->isCallInFlight());
    // One request from set-up and one from the new tab set. Waiting for it to arrive makes sure
    // that the selection below really overlaps an open request.
    ASSERT_TRUE(app.waitUntil([&] { return count(kGetAccount) == 2; }));

    main->setTabbarIndex(2);
    ASSERT_TRUE(app.waitUntil([&] { return count(kGetAccount) == 3; }));  // asked again, not swallowed
    // The answer is replaced while requests are still held. Were it replaced after release, the
    // old name could already be on its way.
    server.reply(kGetAccount, json(R"({"ResponseCode": 0, "Fullname": "Lê Thị Bình", "Email": "binh@example.com",
                                      "Passport": "987654321"})"));
    server.release();
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_EQ(count(kGetAccount), 3u);
    EXPECT_EQ(fresh->lbName->text(), "Lê Thị Bình");
    // Two requests overlapped, so this checks that neither the in-flight state nor the overlay is
    // left behind once both are done.
    EXPECT_FALSE(fresh->isCallInFlight());
    EXPECT_FALSE(app.overlayUp());
    EXPECT_FALSE(app.log->contains("still in flight"));
}

TEST_F(AccountScreen, ARefusalShowsDescAndKeepsTheLabels) {
    server.reply(kGetAccount, json(R"({"ResponseCode": -1, "Desc": "Phiên đăng nhập hết hạn"})"));
    main->setTabbarIndex(2);
    ASSERT_TRUE(app.waitForCalls());
    ASSERT_TRUE(app.alert());
    EXPECT_EQ(app.alert()->title(), "Thông báo");
    EXPECT_EQ(app.alert()->message(), "Phiên đăng nhập hết hạn");
    // The refusal carries no Fullname, so the old name shows that labels are filled only from an
    // accepted answer.
    EXPECT_EQ(account->lbName->text(), "Trần Văn An");
}

TEST_F(AccountScreen, MainViewHoldsOneTabContainerAfterRebuildsAndEditingEndsOnSwitch) {
    // Each rebuild is waited out before the next, so every new tab set gets its account answer: 1
    // from set-up and 3 from here give the 4 requests expected below.
    for (int i = 0; i < 3; ++i) {
        main->SetTabBar();
        ASSERT_TRUE(app.waitForCalls());
    }
    std::size_t containers = 0;
    // One subview in total, and that one being the current tab container, together prove that the
    // earlier containers were taken out and not just covered.
    for (auto& v : main->view()->subviews()) containers += v == main->tabBarController->view();
    EXPECT_EQ(main->view()->subviews().size(), 1u);
    EXPECT_EQ(containers, 1u);
    EXPECT_EQ(main->tabBarController->selectedIndex(), 1);
    EXPECT_EQ(count(kGetAccount), 4u);

    auto& bar = main->tabBarController->tabBar();
    EXPECT_EQ(bar->itemPositioning(), ui::TabBarItemPositioning::Centered);
    EXPECT_EQ(bar->itemWidth(), 70);
    EXPECT_EQ(bar->barTintColor().hex(), "#B9C3C2");
    EXPECT_EQ(bar->tintColor().hex(), "#212121");
    const char* titles[] = {"Lịch sử giao dịch", "Thanh toán", "Thông tin tài khoản"};
    const char* images[] = {"ic_history", "ic_capture", "ic_user"};
    for (int i = 0; i < 3; ++i) {
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(main->tabBarController->viewControllers()[i]);
        auto root = nav->viewControllers().front();
        EXPECT_EQ(root->navigationItem().title(), titles[i]);
        EXPECT_EQ(root->tabBarItem().image(), images[i]);
        // Opposite insets of 6 and -6 move the image without changing its size.
        EXPECT_EQ(root->tabBarItem().imageInsets(), (ui::EdgeInsets{6, 0, -6, 0}));
        // So large a vertical shift puts the title far outside the bar, which leaves just the
        // image to be seen.
        EXPECT_EQ(root->tabBarItem().titlePositionAdjustment(), (ui::Offset{0, 30000}));
        EXPECT_FALSE(nav->navigationBar()->isTranslucent());
        EXPECT_EQ(nav->navigationBar()->shadowImage(), std::optional<std::string>(""));
    }

    auto field = std::make_shared<ui::TextField>(ui::makeRect(10, 10, 100, 30));
    main->tabBarController->selectedViewController()->view()->addSubview(field);
    // Asserted first, because the check after the switch would mean nothing if the field had never
    // had the focus.
    ASSERT_TRUE(field->becomeFirstResponder());
    main->setTabbarIndex(0);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(main->tabBarController->selectedIndex(), 0);
}

TEST_F(AccountScreen, LogoutGoesToAFreshLoginScreenWithTheStoredLoginGone) {
    main->setTabbarIndex(2);
    ASSERT_TRUE(app.waitForCalls());
    ASSERT_TRUE(app.tap(*account, "btnLogoutClicked:"));
    app.settle();
    // The root was the MainViewController until now; a plain navigation controller in its place
    // shows that the whole tab set was replaced.
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(app.root());
    ASSERT_TRUE(nav);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    auto login = app.top<LoginViewController>();
    ASSERT_TRUE(login);
    EXPECT_FALSE(app.app()->isLogin());
    EXPECT_FALSE(app.prefs()->boolForKey(session::key::IsRememberLogin));
    EXPECT_FALSE(app.prefs()->stringForKey(session::key::AccountName));
    EXPECT_FALSE(app.prefs()->stringForKey(session::key::AvatarAccount));
    EXPECT_FALSE(app.credentials->secret(session::key::Password));
    EXPECT_TRUE(login->txtPhoneNumber->text().empty());
    // Taken after the logout and compared once all calls are done, so a sign-in started by the new
    // login screen would raise the count.
    const auto logins = count(AppHarness::driver("/login"));
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_EQ(count(AppHarness::driver("/login")), logins);  // no automatic login any more
}

TEST_F(AccountScreen, ChangePasswordChecksSendAndShowTheAnswer) {
    auto change = openChangePass();
    ASSERT_TRUE(change);
    EXPECT_FALSE(main->tabBarController->isTabBarHidden());
    auto title = std::dynamic_pointer_cast<ui::Label>(change->navigationItem().titleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Đổi mật khẩu");
    EXPECT_EQ(title->font(), ui::Font::named("HelveticaNeue-Medium", 18));
    EXPECT_EQ(title->frame().size, (ui::Size{200, 30}));  // the bar centres it
    EXPECT_EQ(change->contentScroll->contentSize(), (ui::Size{390, 500}));

    struct Case {
        const char *oldPass, *newPass, *retype, *otp, *message;
    };
    // Each row mends what the row before was refused for, so together they fix the order of the
    // checks: old password, new password, its format, the repeat, a match, then the OTP. "Ab1" has
    // 3 characters and fails the format before its wrong repeat is looked at, and "SECRET123"
    // shows that the match respects case.
    const Case cases[] = {
        {"", "", "", "", "Vui lòng nhập mật khẩu cũ"},
        {"old", "", "", "", "Vui lòng nhập mật khẩu mới"},
        {"old", "Ab1", "x", "", "Mật khẩu phải từ 8-16 ký tự chữ hoa, chữ thường & chữ số."},
        {"old", "Secret123", "", "", "Vui lòng nhập lại mật khẩu"},
        {"old", "Secret123", "SECRET123", "", "Mật khẩu nhập phải giống mật khẩu mới"},
        {"old", "Secret123", "Secret123", "", "Vui lòng nhập mã OTP"},
    };
    const auto before = server.requests().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        change->txtOldPass->setText(c.oldPass);
        change->txtNewPass->setText(c.newPass);
        change->txtNewRetypePass->setText(c.retype);
        change->txtOTP->setText(c.otp);
        ASSERT_TRUE(app.tap(*change, "btnChangePassClicked:"));
        ASSERT_TRUE(app.alert());
        EXPECT_EQ(app.alert()->message(), c.message);
        // Closed each time, so the next row finds its own alert and not the one left from this
        // row.
        app.alert()->tapButton(0L);
    }
    // All six refusals came from the form itself, without a request.
    EXPECT_EQ(server.requests().size(), before);

    // A refusal keeps the form as typed and the remembered password as it was.
    struct Answer {
        const char* body;
        bool accepted;
    };
    // The refusal has to come first: once a change is accepted the stored password is "Fresh2024",
    // and the refused row expects "Secret123". Note that acceptance is code 1 here, while login
    // and account answers succeed with 0.
    for (const Answer& a : {Answer{R"({"ResponseCode": -1, "Desc": "Sai OTP"})", false},
                            Answer{R"({"ResponseCode": 1, "Desc": "Thành công"})", true}}) {
        SCOPED_TRACE(a.body);
        server.reply(AppHarness::driver("/changepass"), json(a.body));
        sendValidChange(*change);
        ASSERT_TRUE(app.alert());
        EXPECT_EQ(app.alert()->message(), JSON::parse(a.body)["Desc"].get<std::string>());
        app.alert()->tapButton(0L);
        // The screen stays open after either answer; leaving it is up to the back button.
        EXPECT_EQ(app.top<ChangePassViewController>(), change);
        for (auto& field : {change->txtOldPass, change->txtNewPass, change->txtNewRetypePass, change->txtOTP})
            EXPECT_EQ(field->text().empty(), a.accepted);
        // Accepted, the next automatic sign-in uses the new password.
        EXPECT_EQ(app.credentials->secret(session::key::Password), a.accepted ? "Fresh2024" : "Secret123");
    }

    // Each eye button acts on its own field; the back button pops.
    ASSERT_TRUE(change->btnShowNewPass->tap());
    EXPECT_FALSE(change->txtNewPass->isSecureTextEntry());
    EXPECT_TRUE(change->txtOldPass->isSecureTextEntry());
    EXPECT_TRUE(change->txtNewRetypePass->isSecureTextEntry());
    auto back = std::dynamic_pointer_cast<ui::Button>(change->navigationItem().leftBarButtonItem()->customView());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->currentImage(), "btn_back");
    ASSERT_TRUE(back->tap());
    app.settle();
    EXPECT_EQ(app.top<AccountViewController>(), account);
}

TEST_F(AccountScreen, AChangeTheClientRefusesToSendSaysWhy) {
    auto change = openChangePass();
    ASSERT_TRUE(change);
    // This is 2 to the power of 32, one more than the largest unsigned 32-bit number, 4294967295.
    BackendManager::ShareInstance()->accountID = "4294967296";  // beyond what the request can carry
    const auto before = server.requests().size();
    sendValidChange(*change);
    EXPECT_EQ(server.requests().size(), before);
    // A request that was never sent is told by a toast, while the server's answers and the form's
    // checks use an alert.
    EXPECT_EQ(app.alert(), nullptr);
    auto toast = app.window()->toasts().current();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->text(), "Không gửi được yêu cầu: mã tài khoản không hợp lệ. Vui lòng đăng nhập lại.");
    EXPECT_EQ(change->txtNewPass->text(), "Fresh2024");  // nothing lost
}

TEST_F(AccountScreen, ChangePassNoteClosesFromAnyHeightAndOpensToOneHundred) {
    auto change = std::make_shared<ChangePassViewController>();
    // Asking for the view loads it, which has to happen before the outlets below are used. The
    // screen is never presented, so the action is called directly.
    change->view();
    ASSERT_EQ(change->heightConstraintNote->constant(), 100);
    change->btnNoteClicked(*change->btnArrow);
    // Long enough for the animation to end on the loop's clock, without real waiting.
    app.advance(std::chrono::milliseconds(510));
    EXPECT_EQ(change->heightConstraintNote->constant(), 0);
    // Half a turn is about 3.1416 radians, so the arrow now points the other way.
    EXPECT_GT(change->btnArrow->rotation(), 3.14);
    change->btnNoteClicked(*change->btnArrow);
    app.advance(std::chrono::milliseconds(510));
    EXPECT_EQ(change->heightConstraintNote->constant(), 100);
    EXPECT_EQ(change->btnArrow->rotation(), 0);
    // Neither open nor closed: a height of 37 must close like 100 does, so the choice rests on the
    // height being zero or not. The result is read without advancing the clock, as the constraint
    // takes its new value at once.
    change->heightConstraintNote->setConstant(37);
    change->btnNoteClicked(*change->btnArrow);
    EXPECT_EQ(change->heightConstraintNote->constant(), 0);
}

}  // namespace
