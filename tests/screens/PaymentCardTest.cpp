// The card-serial payment: lookup, amount page, password page, holder login and payment.
#include "screens/payment/PaymentViewController.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "tests/screens/PaymentScreensFixture.h"

using namespace screens_test;

namespace {

// Drives the card payment screen end to end through real screens and a local HTTP server whose
// replies each test sets. A scanned serial opens the screen and triggers the lookup, whose phone
// number becomes the account name for the login; the login's token then goes into the payment.
// Replies have to be set before the card is scanned, because the lookup goes out as the screen
// opens. The other tests stop this chain at an empty field, a failed lookup or a refused payment,
// and check which page, message and requests remain.
class CardPayment : public PaymentScreens {
protected:
    // Goes through the amount tab and scanner as a user would, so the amount screen must be on top
    // when this is called. Gives null when the scan did not end on the payment screen, hence the
    // ASSERT_NE in its callers.
    std::shared_ptr<PaymentViewController> openCard(const std::string& serial = "123456789") {
        auto scanner = openScanner("150000");
        if (!scanner) return nullptr;
        show(scanner, codeFrame(serial));
        app.waitForCalls();
        return app.top<PaymentViewController>();
    }
    void acceptAll() {
        http.reply(kLookupPath, json({{"Status", 1}, {"DataInfo", "0912345678"}}));
        http.reply(kCustomerLoginPath, json({{"Status", 1}, {"DataInfo", "TOKEN-1"}}));
        http.reply(kPaymentPath, json({{"Status", 1}, {"ResponseCode", "555"}}));
    }
    // Reading also dismisses: the text is copied, then the first button is tapped, so a second
    // call sees only an alert raised since. With no alert it gives "", which fails a comparison
    // instead of crashing.
    std::string alertMessage() {
        auto a = app.alert();
        if (!a) return "";
        std::string m = a->message();
        a->tapButton(0L);
        return m;
    }
};

}  // namespace

TEST_F(CardPayment, LookupPasswordLoginAndPaymentLeadToTheResult) {
    acceptAll();
    auto screen = openCard();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->phoneNumber, "0912345678");
    EXPECT_EQ(screen->view(), screen->baseView);
    EXPECT_TRUE(screen->btnRetryLookup->isHidden());

    // The amount chosen on the amount screen is shown and is what is paid; it cannot be changed here.
    EXPECT_EQ(screen->txtAmountValue->text(), "150.000");
    EXPECT_FALSE(screen->txtAmountValue->isEnabled());
    EXPECT_FALSE(screen->txtAmountValue->type("9"));
    EXPECT_FALSE(screen->txtAmountValue->deleteBackward());
    EXPECT_EQ(screen->txtAmountValue->text(), "150.000");
    app.tap(*screen, "btnNextClicked:");
    EXPECT_EQ(screen->view(), screen->passView);
    app.type(screen->txtPassword, "246810");
    app.tap(*screen, "btnNextViewPassClicked:");
    // Payment follows login because it carries the login's token, so the test waits for the screen
    // that ends the chain before it counts requests.
    ASSERT_TRUE(app.waitUntil([&] { return app.top<ResultPaymentViewController>() != nullptr; }));
    ASSERT_TRUE(app.waitForCalls());

    ASSERT_EQ(requestsTo(kCustomerLoginPath).size(), 1u);
    auto login = requestsTo(kCustomerLoginPath)[0].json();
    EXPECT_EQ(login["AccountName"], "0912345678");
    EXPECT_EQ(login["Location"], "");
    EXPECT_EQ(login["Password"].get<std::string>().size(), 32u);  // the digest, never the password
    // Searches the whole serialized body, so the typed password would be caught under any field
    // name.
    EXPECT_EQ(login.dump().find("246810"), std::string::npos);

    ASSERT_EQ(requestsTo(kPaymentPath).size(), 1u);
    // Each value has its own source: mscode and SaleAccount from the driver's session, AccountName
    // from the lookup, AccessToken from the login, CardSeri from the scan. Amount is the number
    // 150000, although the field shows "150.000". Comparing parsed JSON ignores key order.
    EXPECT_EQ(requestsTo(kPaymentPath)[0].json(),
              nlohmann::json::parse(R"({"mscode":"MS-7","AccountName":"0912345678","AccessToken":"TOKEN-1",
                  "Amount":150000,"Description":"Thanh toan","SaleAccount":"0981234567","CardSeri":"123456789"})"));
    auto result = app.top<ResultPaymentViewController>();
    EXPECT_EQ(result->lblAmount->text(), "150.000 VNĐ");
    EXPECT_EQ(result->lblMGD->text(), "PG - 555");
    EXPECT_FALSE(app.overlayUp());
}

TEST_F(CardPayment, EmptyFieldsAreRefusedWithTheirMessages) {
    acceptAll();
    // Opened without an amount: the field is empty and the amount page does not let the user on.
    auto stack = std::static_pointer_cast<ui::NavigationController>(main->tabBarController->viewControllers()[1]);
    // Pushed by hand to skip the amount screen and scanner, which otherwise supply the amount.
    auto screen = std::make_shared<PaymentViewController>();
    screen->mscode = "123456789";
    stack->pushViewController(screen, false);
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_EQ(screen->txtAmountValue->text(), "");
    app.tap(*screen, "btnNextClicked:");
    EXPECT_EQ(alertMessage(), "Vui lòng nhập số tiền");
    EXPECT_EQ(screen->view(), screen->baseView);
    // Uncovers the amount screen again, which openCard needs on top.
    stack->popViewControllerAnimated(false);

    screen = openCard();
    ASSERT_NE(screen, nullptr);
    // This time the amount is filled in, so the first tap reaches the password page and the second
    // meets the empty password.
    app.tap(*screen, "btnNextClicked:");
    app.tap(*screen, "btnNextViewPassClicked:");
    EXPECT_EQ(alertMessage(), "Vui lòng nhập password");
    EXPECT_TRUE(requestsTo(kCustomerLoginPath).empty());
}

TEST_F(CardPayment, AFailedLookupKeepsTheUserOnTheAmountPageWithARetry) {
    http.reply(kLookupPath, json({{"Status", 0}, {"Description", "Thẻ không tồn tại"}}));
    auto screen = openCard();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(alertMessage(), "Thẻ không tồn tại");
    EXPECT_EQ(screen->phoneNumber, "");
    EXPECT_FALSE(screen->btnRetryLookup->isHidden());
    EXPECT_EQ(screen->lbLookupMessage->text(), "Thẻ không tồn tại");

    // Without an account name nobody is logged in.
    app.tap(*screen, "btnNextClicked:");
    // The earlier alert was dismissed when read, so this is a new one with the same text, raised
    // by the tap on Next.
    EXPECT_EQ(alertMessage(), "Thẻ không tồn tại");
    EXPECT_EQ(screen->view(), screen->baseView);
    EXPECT_TRUE(requestsTo(kCustomerLoginPath).empty());

    http.reply(kLookupPath, json({{"Status", 1}, {"DataInfo", "0912345678"}}));
    app.tap(*screen, "btnRetryLookupClicked:");
    ASSERT_TRUE(app.waitForCalls());
    // One lookup from opening the screen and one from the retry; the tap on Next in between sent
    // none.
    EXPECT_EQ(requestsTo(kLookupPath).size(), 2u);
    EXPECT_EQ(screen->phoneNumber, "0912345678");
    EXPECT_TRUE(screen->btnRetryLookup->isHidden());
    app.tap(*screen, "btnNextClicked:");
    EXPECT_EQ(screen->view(), screen->passView);
}

TEST_F(CardPayment, TheRetryShowsOnlyOnceALookupHasFailed) {
    // Keeps the answer back so the screen can be examined mid-lookup. openCard would not do here,
    // since it waits for the calls to finish.
    http.hold(kLookupPath);
    // The body is readable JSON with Status 0, but the HTTP status is 500, so the connection toast
    // is expected and not the alert that a Status 0 in a 200 reply brings.
    http.reply(kLookupPath, Reply{500, "application/json", R"({"Status": 0})"});
    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    show(scanner, codeFrame("123456789"));
    ASSERT_TRUE(http.waitForRequests(1));
    app.settle();
    auto screen = app.top<PaymentViewController>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(app.overlayUp());
    EXPECT_TRUE(screen->btnRetryLookup->isHidden());  // nothing has failed yet

    http.release();
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_FALSE(screen->btnRetryLookup->isHidden());
    EXPECT_EQ(toastText(), BaseViewController::kConnectionFailedMessage);
    EXPECT_EQ(app.alert(), nullptr);
}

TEST_F(CardPayment, ARefusedPaymentKeepsThePasswordPage) {
    acceptAll();
    // Takes the place of the payment reply set by acceptAll; lookup and login still succeed, so
    // the refusal comes at the last step.
    http.reply(kPaymentPath, json({{"Status", 0}, {"Description", "Số dư không đủ"}}));
    auto screen = openCard();
    ASSERT_NE(screen, nullptr);
    app.tap(*screen, "btnNextClicked:");
    app.type(screen->txtPassword, "246810");
    app.tap(*screen, "btnNextViewPassClicked:");
    ASSERT_TRUE(app.waitUntil([&] { return app.alert() != nullptr; }));
    app.waitForCalls();
    EXPECT_EQ(alertMessage(), "Số dư không đủ");
    EXPECT_EQ(app.topScreen(), screen);
    EXPECT_EQ(screen->view(), screen->passView);
    // The typed password survives the refusal, so the user can try again without entering it anew.
    EXPECT_EQ(screen->txtPassword->text(), "246810");
    EXPECT_FALSE(app.overlayUp());
}

TEST_F(CardPayment, CardLayoutHasEveryOutletAndAction) {
    // Comparing with an empty list, not just checking its size, makes a failure print the entries
    // verifyLayout returned.
    EXPECT_EQ(std::make_shared<PaymentViewController>()->verifyLayout(), std::vector<std::string>{});
}
