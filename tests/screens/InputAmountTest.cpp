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
        // Beyond the protocol's 32-bit amount: refused here, never sent wrapped.
        {"2147483648", "Số tiền thanh toán vượt quá giới hạn cho phép"},
        {"99999999999999999999", "Số tiền thanh toán vượt quá giới hạn cho phép"},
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
    // The largest amount that fits goes on.
    auto scanner = openScanner("2147483647");
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(scanner->strAmountValue, "2.147.483.647");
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
    EXPECT_EQ(screen->txtAmountValue->text(), "");  // every payment starts from an empty amount
    EXPECT_FALSE(main->tabBarController->isTabBarHidden());
}

TEST_F(PaymentScreens, PaymentLayoutsHaveEveryOutletAndAction) {
    EXPECT_EQ(std::make_shared<InputAmountViewController>()->verifyLayout(), std::vector<std::string>{});
    EXPECT_EQ(std::make_shared<ZolentViewController>()->verifyLayout(), std::vector<std::string>{});
}
