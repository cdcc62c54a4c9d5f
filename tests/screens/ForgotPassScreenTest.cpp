// Password recovery: the check table, the new-password checks, the reset answer and the note.
#include <gtest/gtest.h>

#include <numbers>

#include "screens/account/ForgotPassViewController.h"
#include "screens/account/LoginViewController.h"
#include "service/Session.h"
#include "tests/support/AppHarness.h"

using testsupport::AppHarness;
using testsupport::Reply;
using testsupport::TestHttpServer;

namespace {

// Takes the body as raw text, so a case can send a field with an unusual type or leave it out.
Reply json(const std::string& body) { return Reply{200, "application/json", body}; }

// Starts each test on the recovery form, reached from the login screen of a freshly launched app
// that talks to a local test server.
class ForgotPassScreen : public ::testing::Test {
protected:
    TestHttpServer server;
    AppHarness app;
    std::shared_ptr<ForgotPassViewController> screen;

    // Launching sends a version check, and its answer is awaited before the tap so that no call is
    // running when the form opens. It also leaves one request on the server's record. If an ASSERT
    // fails here, GoogleTest does not run the test body.
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        app.useServer(server);
        app.launch();
        ASSERT_TRUE(app.waitForVersionCheck());
        ASSERT_TRUE(app.tap(*app.top<LoginViewController>(), "btnForgotPasswordClicked:"));
        app.settle();
        screen = app.top<ForgotPassViewController>();
        ASSERT_TRUE(screen);
    }
    // Reads the message before tapping, since the tap closes the alert. An empty string means no
    // alert was up, so a case can expect "" for silence. The tap also runs the first button's
    // action, which matters where that button leaves the form.
    std::string takeAlert() {
        auto a = app.alert();
        if (!a) return "";
        std::string m = a->message();
        a->tapButton(0L);
        app.settle();
        return m;
    }
};

TEST_F(ForgotPassScreen, PhoneChecksAndCheckAnswers) {
    // Five digits are refused on the device. The alert comes without waiting for a call, and the
    // field gets a red frame.
    app.type(screen->txtPhoneNumber, "12345");
    ASSERT_TRUE(app.tap(*screen, "btnNextClicked:"));
    EXPECT_EQ(takeAlert(), "Số điện thoại không hợp lệ!");
    EXPECT_EQ(screen->txtPhoneNumber->backgroundImage(), "textfield_red_frame");

    struct Case {
        const char *body, *message;
        bool secondPage;
    };
    // The code -49 has the app's own text in place of Desc. Zero and a missing AccountID both show
    // Desc. A positive id is accepted even when sent as the string "5". The accepted case comes
    // last, because it moves the form to its second page while the loop keeps using the same
    // screen.
    const Case cases[] = {
        {R"({"AccountID": -49, "Desc": "x"})", "Không tìm thấy tài khoản với số điện thoại này", false},
        {R"({"AccountID": 0, "Desc": "Tài khoản bị khoá"})", "Tài khoản bị khoá", false},
        {R"({"Desc": "Không rõ"})", "Không rõ", false},
        {R"({"AccountID": "5"})", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        server.reply(AppHarness::driver("/checkaccount"), json(c.body));
        app.type(screen->txtPhoneNumber, "0981234567");
        ASSERT_TRUE(app.tap(*screen, "btnNextClicked:"));
        ASSERT_TRUE(app.waitForCalls());
        EXPECT_EQ(takeAlert(), c.message);
        // The pages are swapped by exchanging the controller's root view, so comparing the two
        // pointers tells which page is up.
        EXPECT_EQ(screen->view() == screen->viewODP, c.secondPage);
    }
}

TEST_F(ForgotPassScreen, NewPasswordChecksInOrder) {
    // Goes straight to the second page without asking the server about the number, which keeps the
    // request count at the end exact.
    screen->setView(screen->viewODP);
    struct Case {
        const char *code, *pass, *repeat, *message;
    };
    // Each row puts right what the row before it failed on, so the messages also prove the order
    // of the checks. "short1A" has seven characters, one below the minimum, and "secret123"
    // differs from "Secret123" in the case of one letter.
    const Case cases[] = {
        {"", "", "", "Vui lòng nhập mã xác minh"},
        {"123", "", "", "Vui lòng nhập mật khẩu mới"},
        {"123", "short1A", "", "Mật khẩu phải từ 8-16 ký tự chữ hoa, chữ thường & chữ số."},
        {"123", "Secret123", "", "Vui lòng nhập lại mật khẩu"},
        {"123", "Secret123", "secret123", "Mật khẩu nhập phải giống mật khẩu mới"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        screen->txtODPCode->setText(c.code);
        screen->txtNewPass->setText(c.pass);
        screen->txtRetypeNewPass->setText(c.repeat);
        ASSERT_TRUE(app.tap(*screen, "btnGetNewPassClicked:"));
        EXPECT_EQ(takeAlert(), c.message);
    }
    EXPECT_EQ(server.requests().size(), 1u);  // the version check only
}

TEST_F(ForgotPassScreen, ResetAnswers) {
    // The number is needed even though the first page is skipped: the login screen is expected to
    // show it after the reset.
    screen->txtPhoneNumber->setText("0981234567");
    screen->setView(screen->viewODP);
    screen->txtODPCode->setText("4321");
    screen->txtNewPass->setText("Secret123");
    screen->txtRetypeNewPass->setText("Secret123");

    // Zero and a negative code must be treated alike, as a refusal with the server's text.
    for (const char* refused : {R"({"ResponseCode": 0, "Desc": "Mã sai"})", R"({"ResponseCode": -3, "Desc": "Mã sai"})"}) {
        server.reply(AppHarness::driver("/reset"), json(refused));
        ASSERT_TRUE(app.tap(*screen, "btnGetNewPassClicked:"));
        ASSERT_TRUE(app.waitForCalls());
        ASSERT_TRUE(app.alert());
        // The button titles are read before takeAlert closes the alert. "OK" marks a refusal;
        // success offers a different button.
        EXPECT_EQ(app.alert()->buttonTitles(), std::vector<std::string>{"OK"});
        EXPECT_EQ(takeAlert(), "Mã sai");
        // The form stays on the second page with the password still typed in, so a wrong code can
        // be corrected without starting again.
        EXPECT_EQ(screen->view(), screen->viewODP);
        EXPECT_EQ(screen->txtNewPass->text(), "Secret123");
    }

    server.reply(AppHarness::driver("/reset"), json(R"({"ResponseCode": 1, "Desc": "Đổi mật khẩu thành công"})"));
    ASSERT_TRUE(app.tap(*screen, "btnGetNewPassClicked:"));
    ASSERT_TRUE(app.waitForCalls());
    ASSERT_TRUE(app.alert());
    EXPECT_EQ(app.alert()->message(), "Đổi mật khẩu thành công");
    EXPECT_EQ(app.alert()->buttonTitles(), std::vector<std::string>{"Đăng nhập ngay"});
    // The alert is closed without its button being pressed. Moving to the login screen belongs to
    // the button, so the form must still be on top.
    ASSERT_TRUE(app.alert()->dismissBySystem());  // nothing happens
    app.settle();
    EXPECT_EQ(app.top<ForgotPassViewController>(), screen);

    // Nothing has changed on the form, so the same tap sends the reset once more and the server
    // gives the same success.
    ASSERT_TRUE(app.tap(*screen, "btnGetNewPassClicked:"));
    ASSERT_TRUE(app.waitForCalls());
    ASSERT_TRUE(app.alert()->tapButton(0L));
    app.settle();
    // Back on the login screen it came from, not a new one on top of the finished form.
    auto login = app.top<LoginViewController>();
    ASSERT_TRUE(login);
    // One controller on the stack means the form was removed, so the driver cannot go back to it
    // from the login screen.
    EXPECT_EQ(login->navigationController()->viewControllers().size(), 1u);
    EXPECT_EQ(login->txtPhoneNumber->text(), "0981234567");
}

// The reset is for 0981234567 in both rounds; what changes is whose login the device remembers.
// Another account's stored password must stay untouched.
TEST_F(ForgotPassScreen, AResetReplacesThePasswordRememberedForThatAccount) {
    struct Case {
        const char* remembered;  // the account of the remembered login
        const char* passwordAfter;
        bool signsIn;
    };
    // With 0977777777 remembered, the stored password stays "OldSecret1" and no login is sent.
    // With 0981234567 it becomes "Fresh2024" and one login follows.
    for (const Case& c : {Case{"0977777777", "OldSecret1", false}, Case{"0981234567", "Fresh2024", true}}) {
        SCOPED_TRACE(c.remembered);
        app.prefs()->setBool(true, session::key::IsRememberLogin);
        app.prefs()->setString(c.remembered, session::key::AccountName);
        app.credentials->setSecret(session::key::Password, "OldSecret1");
        server.reply(AppHarness::driver("/reset"), json(R"({"ResponseCode": 1, "Desc": "Đổi mật khẩu thành công"})"));
        // The login is refused on purpose, so the login screen stays on top and its number field
        // can be read.
        server.reply(AppHarness::driver("/login"), json(R"({"ResponseCode": -2, "Desc": "Sai"})"));
        // Cleared in each round, so the logins counted at the end belong to this round alone.
        server.clearRequests();
        screen = app.top<ForgotPassViewController>();
        // The first round finds the form opened by SetUp. The second starts on the login screen,
        // where the first one ended, and has to open the form again.
        if (!screen) {
            ASSERT_TRUE(app.tap(*app.top<LoginViewController>(), "btnForgotPasswordClicked:"));
            app.settle();
            screen = app.top<ForgotPassViewController>();
        }
        ASSERT_TRUE(screen);
        screen->txtPhoneNumber->setText("0981234567");
        screen->setView(screen->viewODP);
        screen->txtODPCode->setText("4321");
        screen->txtNewPass->setText("Fresh2024");
        screen->txtRetypeNewPass->setText("Fresh2024");
        ASSERT_TRUE(app.tap(*screen, "btnGetNewPassClicked:"));
        ASSERT_TRUE(app.waitForCalls());
        // The stored password is checked before the alert's button is tapped: the successful
        // answer itself replaces it, not the way back to the login screen.
        EXPECT_EQ(app.credentials->secret(session::key::Password), c.passwordAfter);
        ASSERT_TRUE(app.alert()->tapButton(0L));
        app.settle();
        // A login sent by the app on its own must have finished before the requests are counted.
        ASSERT_TRUE(app.waitForCalls());
        auto login = app.top<LoginViewController>();
        ASSERT_TRUE(login);
        // The number just used stays; only the account remembered signs in by itself, anew.
        EXPECT_EQ(login->txtPhoneNumber->text(), "0981234567");
        std::size_t logins = 0;
        // The comparison adds 1 for a login request and 0 for any other.
        for (auto& r : server.requests()) logins += r.path == AppHarness::driver("/login");
        EXPECT_EQ(logins, c.signsIn ? 1u : 0u);
    }
}

TEST_F(ForgotPassScreen, NoteTogglesItsHeightAndArrowOverHalfASecond) {
    screen->setView(screen->viewODP);
    // The constraint holds the target height and the view's frame the height on screen. The test
    // reads both, since they differ while the animation runs.
    auto note = screen->heightContraint;
    auto noteView = note->item();
    ASSERT_TRUE(noteView);
    ASSERT_EQ(note->constant(), 110);
    ASSERT_TRUE(app.tap(*screen, "btnNoteClicked:"));
    // The target changes at once with the tap; the frame and the arrow follow over time.
    EXPECT_EQ(note->constant(), 0);
    // Halfway through the half second, the note must still have some height and the arrow must be
    // between 0 and half a turn.
    app.advance(std::chrono::milliseconds(250));
    EXPECT_GT(noteView->frame().height(), 0);
    EXPECT_GT(screen->btnArrow->rotation(), 0);
    EXPECT_LT(screen->btnArrow->rotation(), std::numbers::pi);
    // 250 + 260 = 510 ms, just past the end of the animation, so the final values are exact.
    app.advance(std::chrono::milliseconds(260));
    EXPECT_EQ(noteView->frame().height(), 0);
    EXPECT_DOUBLE_EQ(screen->btnArrow->rotation(), std::numbers::pi);
    // The second tap must undo the first completely: height back to 110 and arrow back to 0.
    ASSERT_TRUE(app.tap(*screen, "btnNoteClicked:"));
    app.advance(std::chrono::milliseconds(510));
    EXPECT_EQ(note->constant(), 110);
    EXPECT_EQ(noteView->frame().height(), 110);
    EXPECT_DOUBLE_EQ(screen->btnArrow->rotation(), 0);
}

}  // namespace
