// The payment tab's amount field: grouping while typing, the checks of Next, and the way on.
#include "tests/screens/PaymentScreensFixture.h"

using namespace screens_test;

namespace {

// Types one character at a time, as a person does, and collects what the field shows.
std::vector<std::string> shownWhileTyping(testsupport::AppHarness& app, const std::shared_ptr<ui::TextField>& field,
                                          const std::string& keys) {
    field->setText("");
    std::vector<std::string> shown;
    for (char c : keys) {
        field->type(std::string(1, c));
        app.loop->runPending();
        shown.push_back(field->text());
    }
    return shown;
}

}  // namespace

TEST_F(PaymentScreens, TheAmountIsGroupedFromTheFourthCharacter) {
    auto screen = amountScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(shownWhileTyping(app, screen->txtAmountValue, "12345"),
              (std::vector<std::string>{"1", "12", "123", "1.234", "12.345"}));
    EXPECT_EQ(shownWhileTyping(app, screen->txtAmountValue, "0001"),
              (std::vector<std::string>{"0", "00", "000", "1"}));
    EXPECT_EQ(shownWhileTyping(app, screen->txtAmountValue, "150000").back(), "150.000");

    app.type(screen->txtAmountValue, "1234");
    EXPECT_EQ(screen->txtAmountValue->text(), "1.234");
    screen->txtAmountValue->deleteBackward();  // 1.23 has four characters: grouped again
    app.loop->runPending();
    EXPECT_EQ(screen->txtAmountValue->text(), "123");
}

TEST_F(PaymentScreens, NextRefusesAnAmountItCannotPay) {
    struct Case {
        std::string typed, message;
    };
    const Case cases[] = {
        {"", "Vui lòng nhập số tiền"},
        {"0", "Số tiền thanh toán phải lớn hơn 0"},
        {"000", "Số tiền thanh toán phải lớn hơn 0"},
    };
    auto screen = amountScreen();
    ASSERT_NE(screen, nullptr);
    for (const auto& c : cases) {
        app.type(screen->txtAmountValue, c.typed);
        app.tap(*screen, "btnNextClicked:");
        auto alert = app.alert();
        ASSERT_NE(alert, nullptr) << c.typed;
        EXPECT_EQ(alert->title(), "Thông báo");
        EXPECT_EQ(alert->message(), c.message) << c.typed;
        alert->tapButton(0L);
        EXPECT_EQ(app.topScreen(), screen) << c.typed;
    }
    // Beyond the protocol's 32-bit amount (typing cannot get there; a text set by other means
    // can): refused here, never sent wrapped.
    screen->txtAmountValue->setText("2.147.483.648");
    app.tap(*screen, "btnNextClicked:");
    ASSERT_NE(app.alert(), nullptr);
    EXPECT_EQ(app.alert()->message(), "Số tiền thanh toán vượt quá giới hạn cho phép");
    app.alert()->tapButton(0L);
    // The largest amount that fits goes on.
    auto scanner = openScanner("2147483647");
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(scanner->strAmountValue, "2.147.483.647");
}

TEST_F(PaymentScreens, TheAmountStopsAtTheLargestAmountTheServerTakesAndSaysSo) {
    auto screen = amountScreen();
    ASSERT_NE(screen, nullptr);
    const std::string limit = "Số tiền tối đa là 2.147.483.647 VNĐ";
    // Twenty-three nines: the tenth would pass the limit, and it and the rest are left out.
    const auto shown = shownWhileTyping(app, screen->txtAmountValue, std::string(23, '9'));
    EXPECT_EQ(shown[8], "999.999.999");
    EXPECT_EQ(shown.back(), "999.999.999");
    EXPECT_EQ(toastText(), limit);
    EXPECT_EQ(app.window()->toasts().waiting(), 0u);  // said once, not once per key
    EXPECT_EQ(app.alert(), nullptr);

    app.advance(5s);  // that toast has gone
    EXPECT_EQ(shownWhileTyping(app, screen->txtAmountValue, "21474836470").back(), "2.147.483.647");
    EXPECT_EQ(toastText(), limit);

    // A paste past the limit is refused whole; one within it is taken and grouped.
    screen->txtAmountValue->setText("");
    EXPECT_FALSE(screen->txtAmountValue->paste("99999999999999999999999"));
    EXPECT_TRUE(screen->txtAmountValue->paste("2147483647"));
    app.loop->runPending();
    EXPECT_EQ(screen->txtAmountValue->text(), "2.147.483.647");
    // Editing inside the text is held to the same limit.
    EXPECT_FALSE(screen->txtAmountValue->edit(ui::TextRange{0, 1}, "3"));
    EXPECT_TRUE(screen->txtAmountValue->edit(ui::TextRange{0, 1}, "1"));
    app.loop->runPending();
    EXPECT_EQ(screen->txtAmountValue->text(), "1.147.483.647");
}

TEST_F(PaymentScreens, NextOpensTheScannerWithTheAmountAsShownAndTheTabBarHidden) {
    auto scanner = openScanner("12345");
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(scanner->strAmountValue, "12.345");
    EXPECT_TRUE(main->tabBarController->isTabBarHidden());
    EXPECT_FALSE(amountScreen());

    scanner->backButtonClicked();
    app.settle();
    auto screen = amountScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->txtAmountValue->text(), "12.345");  // back from the scanner: the fare stays
    EXPECT_FALSE(main->tabBarController->isTabBarHidden());
}

// Every payment starts from an empty amount: after a paid result (by either of its ways back)
// and when the tab comes into view; only going back from the scanner, by its arrow or a swipe
// (what Escape does), keeps the fare.
TEST_F(PaymentScreens, TheFareStaysOnlyWhenThePersonGoesBackFromTheScanner) {
    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    ASSERT_TRUE(scanner->navigationController()->interactivePop());
    app.settle();
    ASSERT_NE(amountScreen(), nullptr);
    EXPECT_EQ(amountScreen()->txtAmountValue->text(), "150.000");

    main->setTabbarIndex(MainViewController::kAccountTab);
    app.settle();
    main->setTabbarIndex(MainViewController::kPaymentTab);
    app.settle();
    EXPECT_EQ(amountScreen()->txtAmountValue->text(), "");

    for (bool home : {true, false}) {
        SCOPED_TRACE(home ? "home" : "back");
        auto result = payOneTime();
        ASSERT_NE(result, nullptr);
        if (home) app.tap(*result, "btnHomeClicked:");
        else result->backButtonClicked();
        app.settle();
        ASSERT_NE(amountScreen(), nullptr);
        EXPECT_EQ(amountScreen()->txtAmountValue->text(), "");
    }
}

TEST_F(PaymentScreens, PaymentLayoutsHaveEveryOutletAndAction) {
    EXPECT_EQ(std::make_shared<InputAmountViewController>()->verifyLayout(), std::vector<std::string>{});
    EXPECT_EQ(std::make_shared<ZolentViewController>()->verifyLayout(), std::vector<std::string>{});
}
