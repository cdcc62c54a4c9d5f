// Refusals as the screens meet them through the application's server client: each answer says
// no by the code its screen tests and carries the message the screen shows.

#include "server/Payments.h"
#include "server/Seed.h"
#include "tests/server/EndToEndFixture.h"

namespace sandboxtest {
namespace {

// Makes the calls a driver and a card holder would make, first letting each one-use value be spent
// successfully, then sending requests that have to be refused. The setup must run before the
// table: it registers an account, signs in, pays once by code and once by token, and fetches a
// one-time password. A single loop then runs the table, checking one code and one message per
// case. The closing checks read the history and sign in again to show that the refusals left no
// trace.
const auto& kHolder = sandbox::demo::CardHolders[0];

TEST_F(EndToEnd, RefusalsCarryTheCodeAndMessageTheScreensRead) {
    // An account that is registered but not activated.
    const std::string waiting = "0961234500";
    JSON r = call([&](BackendManager& b, CompletionHandler h) {
        b.registerWithCompletionHandler(waiting, "Cho2024kh", "Phạm Minh", "minh@example.com", "079555666777", h);
    });
    // If registration failed here, the sign-in case below would no longer be testing an account
    // that merely awaits activation.
    ASSERT_GE(integerValue(r, "ResponseCode"), 0) << r.dump();

    // Spend a one-time code and an access token once, as a driver signed in.
    ASSERT_GE(integerValue(logIn(sandbox::demo::DriverPhone, sandbox::demo::DriverPassword), "ResponseCode"), 0);
    auto issued = server_->payments().issueOneTimeCode("", 0, "");
    ASSERT_TRUE(issued);
    const std::string info = paymentInfoOf(issued->qrText());
    // Kept as a lambda because the table sends the identical payment again: the first call has to
    // succeed, and the second, with the same info, has to be refused.
    auto payOneTime = [&] {
        return call([&](BackendManager& b, CompletionHandler h) {
            b.paymentOneTimeWithCompletionHandler(info, 42123, "Thanh toan", "", "", "2", h);
        });
    };
    r = payOneTime();
    ASSERT_GE(integerValue(r, "Status"), 1) << r.dump();
    // A payment reports success in Status; its ResponseCode is kept as the key by which the
    // history is later asked for this one payment.
    const std::string paid = textValue(r, "ResponseCode");
    r = call([](BackendManager& b, CompletionHandler h) {
        b.loginCustomerWithCompletionHandler(kHolder.accountName, kHolder.password, "", h);
    });
    const std::string token = textValue(r, "DataInfo");
    auto payByCard = [&] {
        return call([&](BackendManager& b, CompletionHandler h) {
            b.paymentCustomerWithCompletionHandler(kHolder.accountName, token, "30321", "Thanh toan", kHolder.serial, h);
        });
    };
    r = payByCard();
    ASSERT_GE(integerValue(r, "Status"), 1) << r.dump();
    const std::string otp = requestOtp(sandbox::demo::DriverPhone);
    std::string wrongOtp = otp;
    // Changing the last digit guarantees a different password of the same length: one ending in 4
    // now ends in 5, and one ending in 9 ends in 0.
    wrongOtp.back() = wrongOtp.back() == '9' ? '0' : static_cast<char>(wrongOtp.back() + 1);

    struct Case {
        const char* name;
        std::function<JSON()> send;
        // Sign-in and password answers are judged by ResponseCode with text in Desc, payments by
        // Status with text in Description, so each case names its own keys.
        const char* codeKey;
        std::optional<std::int64_t> exactly;  // otherwise: 0 or below
        const char* messageKey;
        const char* message;
    };
    const Case cases[] = {
        {"wrong password",
         [&] { return call([](BackendManager& b, CompletionHandler h) {
                   b.loginWithCompletionHandler(sandbox::demo::DriverPhone, "Taxi2025", h);
               }); },
         "ResponseCode", std::nullopt, "Desc", "Số điện thoại hoặc mật khẩu không đúng"},
        {"account not activated",
         [&] { return call([&](BackendManager& b, CompletionHandler h) {
                   b.loginWithCompletionHandler(waiting, "Cho2024kh", h);
               }); },
         "ResponseCode", -49, "Desc", "Tài khoản chưa được kích hoạt"},
        {"one-time code paid before", payOneTime, "Status", std::nullopt, "Description", "Mã thanh toán đã được sử dụng"},
        {"access token spent before", payByCard, "Status", std::nullopt, "Description", "Mã truy cập đã được sử dụng"},
        {"wrong one-time password",
         [&] { return call([&](BackendManager& b, CompletionHandler h) {
                   b.changePasswordWithCompletionHandler(sandbox::demo::DriverPassword, "Khac2024", wrongOtp, h);
               }); },
         "ResponseCode", std::nullopt, "Desc", "Mã OTP không đúng hoặc đã hết hạn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        r = c.send();
        if (c.exactly)
            EXPECT_EQ(integerValue(r, c.codeKey), *c.exactly) << r.dump();
        else
            EXPECT_LE(integerValue(r, c.codeKey), 0) << r.dump();
        EXPECT_EQ(textValue(r, c.messageKey), c.message) << r.dump();
    }

    // None of them changed anything: one record per payment, the password as it was.
    r = historyOf(today(), paid);
    EXPECT_EQ(historiesFromDataInfo(r["DataInfo"]).size(), 1u) << r.dump();
    r = historyOf(today());
    auto records = historiesFromDataInfo(r["DataInfo"]);
    // The two payments use different amounts, so each can be counted by amount alone; a repeat
    // that was accepted would make the count 2.
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const History& h) { return h.amount() == "42123"; }), 1);
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const History& h) { return h.amount() == "30321"; }), 1);
    // This sign-in has to come before the successful change below, which replaces the password it
    // uses.
    EXPECT_GE(integerValue(logIn(sandbox::demo::DriverPhone, sandbox::demo::DriverPassword), "ResponseCode"), 0);
    // The right one-time password still works after the wrong try.
    r = call([&](BackendManager& b, CompletionHandler h) {
        b.changePasswordWithCompletionHandler(sandbox::demo::DriverPassword, "Khac2024", otp, h);
    });
    EXPECT_GT(integerValue(r, "ResponseCode"), 0) << r.dump();
}

}  // namespace
}  // namespace sandboxtest
