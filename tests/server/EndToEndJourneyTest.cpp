// A new driver's whole life through the application's server client and the real sandbox:
// registration, activation, login, payments of both kinds, history, recovery, password change.

#include "server/Payments.h"
#include "server/Seed.h"
#include "tests/server/EndToEndFixture.h"

namespace sandboxtest {
namespace {

const std::string kPhone = "0971112233";
const std::string kPassword = "Xe2024an";
const std::string kRecovered = "Moi2024xe";
const std::string kChanged = "Doi2024mk";
const auto& kHolder = sandbox::demo::CardHolders[1];

TEST_F(EndToEnd, DriverJourneyFromRegistrationToNewPassword) {
    JSON r = call([](BackendManager& b, CompletionHandler h) { b.checkVersionWithCompletionHandler(h); });
    EXPECT_EQ(integerValue(r, "ios"), 2);

    // Registration: no account yet, then one waiting for activation.
    r = call([](BackendManager& b, CompletionHandler h) { b.checkAccountWithCompletionHandler(kPhone, h); });
    EXPECT_LE(integerValue(r, "AccountID"), 0);
    EXPECT_NE(integerValue(r, "AccountID"), -49);
    r = call([](BackendManager& b, CompletionHandler h) {
        b.registerWithCompletionHandler(kPhone, kPassword, "Lê Văn Cường", "cuong@example.com", "079000111222", h);
    });
    EXPECT_GE(integerValue(r, "ResponseCode"), 0) << r.dump();
    EXPECT_FALSE(textValue(r, "Desc").empty());
    r = call([](BackendManager& b, CompletionHandler h) { b.checkAccountWithCompletionHandler(kPhone, h); });
    EXPECT_EQ(integerValue(r, "AccountID"), -49);

    // Activation with the code the phone received.
    std::string code = outboxCode(kPhone, "activation");
    r = call([&](BackendManager& b, CompletionHandler h) { b.verifyCodeWithCompletionHandler(kPhone, code, h); });
    EXPECT_GT(integerValue(r, "ResponseCode"), 0) << r.dump();
    EXPECT_EQ(textValue(r, "Desc"), "Kích hoạt tài khoản thành công");
    r = call([](BackendManager& b, CompletionHandler h) { b.checkAccountWithCompletionHandler(kPhone, h); });
    EXPECT_GT(integerValue(r, "AccountID"), 0);

    // Login stores the session that every later request sends.
    r = logIn(kPhone, kPassword);
    ASSERT_GE(integerValue(r, "ResponseCode"), 0) << r.dump();
    EXPECT_EQ(textValue(r, "Desc"), "Đăng nhập thành công");
    ASSERT_GT(integerValue(r, "AccountID"), 0);
    EXPECT_EQ(backend->accountID, std::to_string(integerValue(r, "AccountID")));
    EXPECT_EQ(backend->account, kPhone);
    ASSERT_TRUE(backend->mscode && !backend->mscode->empty());
    EXPECT_TRUE(backend->passwordKey && backend->sessionKey);
    EXPECT_TRUE(r.contains("Avatar") && r["Avatar"].is_null());  // a new account has no picture
    EXPECT_FALSE(prefs->objectForKey(session::key::AvatarAccount));

    r = call([](BackendManager& b, CompletionHandler h) { b.getAccountWithCompletionHandler(kPhone, h); });
    EXPECT_GE(integerValue(r, "ResponseCode"), 0);
    EXPECT_EQ(textValue(r, "Fullname"), "Lê Văn Cường");
    EXPECT_EQ(textValue(r, "Email"), "cuong@example.com");
    EXPECT_EQ(textValue(r, "Passport"), "079000111222");

    // Nothing earned yet today.
    r = historyOf(today());
    EXPECT_GE(integerValue(r, "ResponseCode"), 1) << r.dump();
    EXPECT_TRUE(r["DataInfo"].is_string());
    EXPECT_TRUE(historiesFromDataInfo(r["DataInfo"]).empty());

    // One-time payment of a code the server issued, over TLS.
    auto issued = server_->payments().issueOneTimeCode("", 0, "");
    ASSERT_TRUE(issued);
    std::string info = paymentInfoOf(issued->qrText());
    EXPECT_EQ(info, issued->code);
    r = call([&](BackendManager& b, CompletionHandler h) {
        b.paymentOneTimeWithCompletionHandler(info, 150000, "Thanh toan", "", "", "2", h);
    });
    ASSERT_GE(integerValue(r, "Status"), 1) << r.dump();
    const std::string oneTimeId = textValue(r, "ResponseCode");
    EXPECT_GT(integerValue(r, "ResponseCode"), 0);

    // It is today's only transaction, and can be opened by its code.
    r = historyOf(today());
    ASSERT_GE(integerValue(r, "ResponseCode"), 1) << r.dump();
    auto records = historiesFromDataInfo(r["DataInfo"]);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].transid(), oneTimeId);
    EXPECT_EQ(records[0].amount(), "150000");
    EXPECT_GE(integerFromText(records[0].status().value_or("")), 1);
    EXPECT_EQ(records[0].saleaccount(), kPhone);
    r = historyOf(today(), oneTimeId);
    ASSERT_GE(integerValue(r, "ResponseCode"), 1) << r.dump();
    records = historiesFromDataInfo(r["DataInfo"]);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].transid(), oneTimeId);

    // Card-serial payment: the holder behind the serial, the holder's login, the payment.
    r = call([](BackendManager& b, CompletionHandler h) { b.getUserNameFromSerialWithCompletionHandler(kHolder.serial, h); });
    ASSERT_GE(integerValue(r, "Status"), 1) << r.dump();
    const std::string holder = textValue(r, "DataInfo");
    EXPECT_EQ(holder, kHolder.accountName);
    r = call([&](BackendManager& b, CompletionHandler h) {
        b.loginCustomerWithCompletionHandler(holder, kHolder.password, "", h);
    });
    ASSERT_GE(integerValue(r, "Status"), 1) << r.dump();
    const std::string token = textValue(r, "DataInfo");
    EXPECT_FALSE(token.empty());
    std::string amount = "85.000";  // as the amount field shows it; the screen drops the dots
    std::erase(amount, '.');
    r = call([&](BackendManager& b, CompletionHandler h) {
        b.paymentCustomerWithCompletionHandler(holder, token, amount, "Thanh toan", kHolder.serial, h);
    });
    ASSERT_GE(integerValue(r, "Status"), 1) << r.dump();
    const std::string cardId = textValue(r, "ResponseCode");
    EXPECT_NE(cardId, oneTimeId);
    r = historyOf(today());
    records = historiesFromDataInfo(r["DataInfo"]);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].transid(), cardId);  // newest first
    EXPECT_EQ(records[0].amount(), "85000");
    EXPECT_EQ(records[0].username(), kHolder.accountName);

    // Recovery: a wrong one-time password is refused and changes nothing; the right one resets.
    std::string otp = requestOtp(kPhone);
    std::string wrong = otp;
    wrong.back() = wrong.back() == '9' ? '0' : static_cast<char>(wrong.back() + 1);
    r = call([&](BackendManager& b, CompletionHandler h) { b.resetPasswordWithCompletionHandler(kPhone, wrong, kRecovered, h); });
    EXPECT_LE(integerValue(r, "ResponseCode"), 0);
    EXPECT_EQ(textValue(r, "Desc"), "Mã OTP không đúng hoặc đã hết hạn");
    r = call([&](BackendManager& b, CompletionHandler h) { b.resetPasswordWithCompletionHandler(kPhone, otp, kRecovered, h); });
    EXPECT_GT(integerValue(r, "ResponseCode"), 0) << r.dump();
    EXPECT_FALSE(textValue(r, "Desc").empty());
    // The recovered password ends the old session.
    r = historyOf(today());
    EXPECT_LT(integerValue(r, "ResponseCode"), 1);
    EXPECT_FALSE(textValue(r, "Description").empty());
    r = logIn(kPhone, kPassword);
    EXPECT_LT(integerValue(r, "ResponseCode"), 0);
    r = logIn(kPhone, kRecovered);
    ASSERT_GE(integerValue(r, "ResponseCode"), 0) << r.dump();

    // Password change with a one-time password; the new password signs in, the old one no more.
    otp = requestOtp(kPhone);
    r = call([&](BackendManager& b, CompletionHandler h) { b.changePasswordWithCompletionHandler(kRecovered, kChanged, otp, h); });
    EXPECT_GT(integerValue(r, "ResponseCode"), 0) << r.dump();
    EXPECT_EQ(textValue(r, "Desc"), "Đổi mật khẩu thành công");
    // This device keeps its session.
    r = historyOf(today());
    EXPECT_GE(integerValue(r, "ResponseCode"), 1) << r.dump();
    EXPECT_EQ(historiesFromDataInfo(r["DataInfo"]).size(), 2u);
    r = logIn(kPhone, kRecovered);
    EXPECT_LT(integerValue(r, "ResponseCode"), 0);
    r = logIn(kPhone, kChanged);
    EXPECT_GE(integerValue(r, "ResponseCode"), 0) << r.dump();
    EXPECT_EQ(integerValue(r, "AccountID"), std::stoll(backend->accountID.value_or("0")));
}

}  // namespace
}  // namespace sandboxtest
