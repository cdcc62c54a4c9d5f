// A session the server no longer takes: whichever screen's call meets it, the person is told
// the server's words once and is taken back to the login screen, the stored login gone.
#include "screens/account/LoginViewController.h"
#include "service/PaymentJournal.h"
#include "service/Session.h"
#include "service/SessionRefusal.h"
#include "tests/screens/PaymentScreensFixture.h"

using namespace screens_test;

namespace {

// Lets the server refuse the session in the history list, a date search and a payment, and checks
// that each leads to the login screen with one alert. The fixture first stores a login, so that
// its removal can be seen. A test scripts the refusal, starts the call from its screen, waits and
// calls expectBackOnTheLogin(). Two further tests mark the limit: other codes do not end the
// session.
const std::string kEnded = "Phiên đăng nhập không hợp lệ, vui lòng đăng nhập lại";

class SessionEnd : public PaymentScreens {
protected:
    // The base SetUp runs first. The login flag and the account name are then set because
    // expectBackOnTheLogin() would prove nothing if they had been empty from the start.
    void SetUp() override {
        PaymentScreens::SetUp();
        app.app()->setLoginStatus(true);
        app.prefs()->setString("0981234567", session::key::AccountName);
    }
    // The login screen is the window's root, alone in a stack with a hidden bar, and the session
    // is forgotten; the server's words are in the one alert on screen.
    void expectBackOnTheLogin() {
        // Gives null while another kind of root, such as the tab screen, is still in place.
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(app.root());
        ASSERT_NE(navigation, nullptr);
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
        EXPECT_TRUE(navigation->isNavigationBarHidden());
        EXPECT_NE(app.top<LoginViewController>(), nullptr);
        EXPECT_FALSE(app.app()->isLogin());
        EXPECT_FALSE(app.prefs()->stringForKey(session::key::AccountName));
        ASSERT_NE(app.alert(), nullptr);
        EXPECT_EQ(app.alert()->title(), "Thông báo");
        EXPECT_EQ(app.alert()->message(), kEnded);
        // One alert on screen and none waiting behind it: the message is told once.
        EXPECT_EQ(app.window()->pendingAlertCount(), 0u);
    }
};

// Two shapes of the same refusal. The history call gets the text under both Description and Desc;
// the payment call gets Status 0 and Description only.
Reply driverEnded() { return json({{"ResponseCode", kInvalidSessionCode}, {"Description", kEnded}, {"Desc", kEnded}}); }
Reply taxiEnded() { return json({{"Status", 0}, {"ResponseCode", kInvalidSessionCode}, {"Description", kEnded}}); }

}  // namespace

// The code counts as a number or as the string "-10", and the message may come from Desc or
// Description. An array holding -10 is not an object with that code and must be turned down
// without an error.
TEST(SessionRefusal, OnlyItsOwnCodeEndsTheSession) {
    struct Case {
        nlohmann::json response;
        bool ended;
        std::string message;
    };
    const Case cases[] = {
        {{{"ResponseCode", -10}, {"Desc", "a"}}, true, "a"},
        {{{"ResponseCode", "-10"}, {"Description", "b"}}, true, "b"},
        {{{"Status", 0}, {"ResponseCode", -10}, {"Description", "c"}}, true, "c"},
        {{{"ResponseCode", -1}, {"Desc", "d"}}, false, ""},
        {{{"ResponseCode", 0}}, false, ""},
        {{{"Status", 1}, {"ResponseCode", "98765"}}, false, ""},
        {nlohmann::json::array({-10}), false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isInvalidSession(c.response), c.ended) << c.response.dump();
        if (c.ended) {
            EXPECT_EQ(invalidSessionMessage(c.response), c.message);
        }
    }
}

TEST_F(SessionEnd, TodaysListLeadsToTheLoginInsteadOfHidingTheMessage) {
    // Scripted before the tab is chosen, because showing the tab sends the request.
    http.reply(kHistoryPath, driverEnded());
    main->setTabbarIndex(MainViewController::kHistoryTab);
    ASSERT_TRUE(app.waitForCalls());
    expectBackOnTheLogin();
}

// The first list must load normally, so the refusal is scripted only after it; otherwise the
// session would end before the search.
TEST_F(SessionEnd, ASearchedRangeTellsItOnce) {
    main->setTabbarIndex(MainViewController::kHistoryTab);
    ASSERT_TRUE(app.waitForCalls());
    auto history = app.top<HistoryViewController>();
    ASSERT_NE(history, nullptr);
    // Both ends are the same day, a range of one day.
    history->fromDate = history->toDate = "2016-03-05";
    history->isHistory = false;
    http.reply(kHistoryPath, driverEnded());
    app.tap(*history, "btnSearchClicked:");
    ASSERT_TRUE(app.waitForCalls());
    expectBackOnTheLogin();
}

TEST_F(SessionEnd, APaymentWithAnEndedSessionLeadsToTheLoginAndIsNotLeftOpen) {
    tls->reply(kOneTimePath, taxiEnded());
    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    show(scanner, codeFrame("T4821_1"));
    ASSERT_TRUE(app.waitForCalls());
    expectBackOnTheLogin();
    // The server said no: the journal knows the payment was not made.
    auto entries = PaymentJournal(app.prefs()).entries();
    // ASSERT, because the next line reads the first entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].state, JournalEntry::State::NotPaid);
}

// The counterpart with code -1: the text appears as a toast, the scanner stays on top and the
// login is kept.
TEST_F(SessionEnd, OtherRefusalsStayOnTheirScreen) {
    tls->reply(kOneTimePath, json({{"Status", 0}, {"ResponseCode", -1}, {"Description", "Mã thanh toán không hợp lệ"}}));
    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    show(scanner, codeFrame("T4821_1"));
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_EQ(app.root(), main);
    EXPECT_EQ(app.top<ZolentViewController>(), scanner);
    EXPECT_EQ(toastText(), "Mã thanh toán không hợp lệ");
    EXPECT_TRUE(app.app()->isLogin());
}
