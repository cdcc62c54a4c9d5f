// Every server operation against the capturing servers: method, base, path, headers and body,
// including bodies cut at the first absent value.

#include <gtest/gtest.h>

#include "service/HttpTransport.h"
#include "service/IntegerValue.h"
#include "tests/service/TransportFixture.h"

namespace {

using testsupport::BackendFixture;
using testsupport::Outcome;
using Op = std::function<void(BackendManager&, CompletionHandler)>;
using SessionSetup = std::function<void(BackendManager&)>;
using nlohmann::json;

// Known vectors, computed with the openssl tool: MD5("password"), MD5("" ), MD5("0981234567" "123456"),
// and Triple-DES/Base64 of "password" and "newpass1" under the first 24 bytes of the CipherKey text.
const std::string kMd5Password = "5f933566e6a228758725650790720349";
// Login hashes an empty password like any other text, so its body goes on to TransDate. An absent
// password has no hash to send and ends the body after AccountName.
const std::string kMd5Empty = "d41d8cd98f00b204e9800998ecf8427e";
// The digest of the account name followed directly by the code, with no separator. Activate
// expects it in upper case, as Register does its password digest, while Login and TaxiLogin expect
// lower case.
const std::string kVerifyCode = "B3BD0353B49BC083EA6BDC5FB40B0391";
// Both cipher texts are compared as fixed strings, so the cipher must give the same output for the
// same input on each run; a random start value would break the ChangePassword and Reset cases.
const std::string kCipherPassword = "RGeLDK44dw1QVYsRgRUoeU==";
const std::string kCipherNewPass = "dsXkFqOOlDWPMZhMdPUoyQ==";
// kCases is built during static initialisation, before a fixture exists, so a case can't hold the
// real date. The marker stands in its place until the test body swaps it.
const std::string kTransDate = "@TransDate@";  // replaced by the expected "yyMMddHHmmss" of the fixed clock

// The cast to unsigned char matters because std::toupper is undefined for negative values, which a
// plain char can hold for a byte above 127.
std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Fills the five session values that operations read from the manager instead of taking as
// arguments. The expected bodies depend on them: accountID is the text "123" here, for example,
// and leaves as the number 123 in ChangePassword.
void loggedIn(BackendManager& b) {
    b.mscode = "MS01";
    b.account = "0981234567";
    b.accountID = "123";
    b.passwordKey = "PK-1";
    b.sessionKey = "SK-1";
}

// Logged in, but with one session value absent.
SessionSetup loggedInWithout(Text BackendManager::*absent) {
    // Captures the member pointer by value, so the returned setup can outlive this call. loggedIn
    // must run before the reset, since it would otherwise put the value back.
    return [absent](BackendManager& b) {
        loggedIn(b);
        (b.*absent).reset();
    };
}

// One row of the table: setup prepares the session, call starts the operation, and the remaining
// fields say what must arrive and at which server.
struct OperationCase {
    const char* name;
    SessionSetup setup;
    Op call;
    const char* method;
    const char* path;  // full path on the server
    // Chooses the server that must receive the request; the other one must then have received
    // nothing.
    bool tls;
    // An empty object is not the same as null: json::object() expects a body of "{}", as when the
    // very first value is absent.
    json body;  // null: no body expected (GET)
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in its
// messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.name; }

class Operations : public BackendFixture, public ::testing::WithParamInterface<OperationCase> {};

// Runs one row: sets up the session, performs the call to its end, then checks which server was
// reached and compares the request part by part.
TEST_P(Operations, SendTheProtocolRequest) {
    const auto& c = GetParam();
    c.setup(*backend);
    Outcome out = perform(c.call);
    EXPECT_EQ(out.calls, 1);
    // The streamed text is evaluated only when the expectation fails, which is just when an error
    // exists, so the dereference doesn't touch an empty value.
    EXPECT_FALSE(out.error) << out.error->localizedDescription;

    auto& server = c.tls ? *https : http;
    auto& other = c.tls ? http : *https;
    // Must be an ASSERT: lastRequest is dereferenced below and needs a request to be there.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(other.requests().empty());
    const auto r = *server.lastRequest();
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.query, "");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    // Looking a header up by name doesn't show that it was sent twice, so the count is checked as
    // well.
    EXPECT_EQ(r.headerCount("Content-Type"), 1u);
    if (c.body.is_null()) {
        EXPECT_EQ(r.body, "");
    } else {
        // Works on a copy because the row is const. Only top-level values are compared with the
        // marker, so a marker nested deeper would stay unreplaced.
        json expected = c.body;
        for (auto& [k, v] : expected.items())
            if (v == kTransDate) v = expectedTransDate();
        // Whole objects are compared, so a surplus field fails too. That is what proves a cut body
        // holds nothing after the cut. The sorted nlohmann object says nothing about the order of
        // fields on the wire.
        EXPECT_EQ(r.json(), expected) << r.body;
        // Compact JSON on the wire.
        EXPECT_EQ(r.body.find(": "), std::string::npos) << r.body;
    }
}

// Expected fields are listed in the order the operation adds them, which is what the cut cases
// rest on: the first absent value ends the body, even if later ones are present. Empty texts count
// as present. nlohmann reads a braced list of pairs as an object, and nullptr as null.
const OperationCase kCases[] = {
    {"VersionCheck", loggedIn, [](BackendManager& b, CompletionHandler h) { b.checkVersionWithCompletionHandler(h); },
     "GET", "/Mavrin/api/general/version", false, nullptr},
    {"Login", loggedIn,
     [](BackendManager& b, CompletionHandler h) { b.loginWithCompletionHandler("0981234567", "password", h); },
     "POST", "/Mavrin/api/driver/login", false,
     {{"AccountName", "0981234567"}, {"Password", kMd5Password}, {"TransDate", kTransDate}}},
    {"LoginEmptyPasswordIsSentNotCut", loggedIn,
     [](BackendManager& b, CompletionHandler h) { b.loginWithCompletionHandler("0981234567", "", h); },
     "POST", "/Mavrin/api/driver/login", false,
     {{"AccountName", "0981234567"}, {"Password", kMd5Empty}, {"TransDate", kTransDate}}},
    {"LoginAbsentPasswordCutsTheBody", loggedIn,
     [](BackendManager& b, CompletionHandler h) { b.loginWithCompletionHandler("0981234567", std::nullopt, h); },
     "POST", "/Mavrin/api/driver/login", false, {{"AccountName", "0981234567"}}},
    {"Register", loggedIn,
     [](BackendManager& b, CompletionHandler h) {
         // The accented name must come back from the JSON unchanged. The same password that Login
         // sends as a lower-case digest is expected in upper case here.
         b.registerWithCompletionHandler("0981234567", "password", "Nguyễn Văn A", "a@b.vn", "012345678", h);
     },
     "POST", "/Mavrin/api/driver/register", false,
     {{"AccountName", "0981234567"},
      {"Password", upper(kMd5Password)},
      {"TransDate", kTransDate},
      {"FullName", "Nguyễn Văn A"},
      {"Email", "a@b.vn"},
      {"Passport", "012345678"}}},
    {"RegisterAbsentEmailCutsTheRest", loggedIn,
     [](BackendManager& b, CompletionHandler h) {
         // Passport is given but must not be sent, because it follows the absent Email; FullName,
         // just before it, still goes out.
         b.registerWithCompletionHandler("0981234567", "password", "A", std::nullopt, "012345678", h);
     },
     "POST", "/Mavrin/api/driver/register", false,
     {{"AccountName", "0981234567"}, {"Password", upper(kMd5Password)}, {"TransDate", kTransDate}, {"FullName", "A"}}},
    {"Activate", loggedIn,
     [](BackendManager& b, CompletionHandler h) { b.verifyCodeWithCompletionHandler("0981234567", "123456", h); },
     "POST", "/Mavrin/api/driver/activate", false,
     {{"AccountName", "0981234567"}, {"VerifyCode", kVerifyCode}, {"TransDate", kTransDate}}},
    {"Reset", loggedIn,
     [](BackendManager& b, CompletionHandler h) {
         // The new password is enciphered, not hashed, and gives the same text as PasswordNew in
         // ChangePassword. The one-time code goes as it is, and this body has no TransDate.
         b.resetPasswordWithCompletionHandler("0981234567", "4321", "newpass1", h);
     },
     "POST", "/Mavrin/api/driver/reset", false,
     {{"AccountName", "0981234567"}, {"Otp", "4321"}, {"NewPassword", kCipherNewPass}}},
    {"ResetAbsentOtpCutsTheBody", loggedIn,
     [](BackendManager& b, CompletionHandler h) {
         // NewPassword follows Otp, so it is left out although the caller supplied it.
         b.resetPasswordWithCompletionHandler("0981234567", std::nullopt, "newpass1", h);
     },
     "POST", "/Mavrin/api/driver/reset", false, {{"AccountName", "0981234567"}}},
    {"GetAccount", loggedIn,
     [](BackendManager& b, CompletionHandler h) { b.getAccountWithCompletionHandler("0981234567", h); }, "POST",
     "/Mavrin/api/driver/getaccount", false, {{"AccountName", "0981234567"}, {"TransDate", kTransDate}}},
    {"ResendActiveCode", loggedIn,
     [](BackendManager& b, CompletionHandler h) { b.resendActiveCodeWithCompletionHandler("0981234567", h); },
     "POST", "/Mavrin/api/driver/resendactivecode", false, {{"AccountName", "0981234567"}}},
    {"CheckAccount", loggedIn,
     [](BackendManager& b, CompletionHandler h) { b.checkAccountWithCompletionHandler("0981234567", h); }, "POST",
     "/Mavrin/api/driver/checkaccount", false, {{"AccountName", "0981234567"}, {"TransDate", kTransDate}}},
    {"AbsentAccountNameSendsAnEmptyObject", loggedIn,
     [](BackendManager& b, CompletionHandler h) { b.checkAccountWithCompletionHandler(std::nullopt, h); }, "POST",
     "/Mavrin/api/driver/checkaccount", false, json::object()},
    {"ChangePassword", loggedIn,
     [](BackendManager& b, CompletionHandler h) { b.changePasswordWithCompletionHandler("password", "newpass1", "999", h); },
     "POST", "/Mavrin/api/driver/changepass", false,
     {{"AccountID", 123},
      {"Password", kCipherPassword},
      {"PasswordNew", kCipherNewPass},
      {"TransDate", kTransDate},
      {"Otp", "999"},
      {"PasswordKey", "PK-1"},
      {"SessionKey", "SK-1"}}},
    {"ChangePasswordWithoutPasswordKeyEndsAfterOtp", loggedInWithout(&BackendManager::passwordKey),
     [](BackendManager& b, CompletionHandler h) { b.changePasswordWithCompletionHandler("password", "newpass1", "999", h); },
     "POST", "/Mavrin/api/driver/changepass", false,
     {{"AccountID", 123},
      {"Password", kCipherPassword},
      {"PasswordNew", kCipherNewPass},
      {"TransDate", kTransDate},
      {"Otp", "999"}}},
    {"ChangePasswordWithoutAccountIdSendsZero", loggedInWithout(&BackendManager::accountID),
     [](BackendManager& b, CompletionHandler h) { b.changePasswordWithCompletionHandler("password", "newpass1", "999", h); },
     "POST", "/Mavrin/api/driver/changepass", false,
     {{"AccountID", 0},
      {"Password", kCipherPassword},
      {"PasswordNew", kCipherNewPass},
      {"TransDate", kTransDate},
      {"Otp", "999"},
      {"PasswordKey", "PK-1"},
      {"SessionKey", "SK-1"}}},
    {"History", loggedIn,
     [](BackendManager& b, CompletionHandler h) {
         // The empty user name is sent as "", and "-1" stays text; unlike Amount in a payment,
         // Transid isn't turned into a number.
         b.getHistoryWithCompletionHandler("", "2024-03-01", "2024-03-05", "-1", h);
     },
     "POST", "/Mavrin/api/driver/history", false,
     {{"mscode", "MS01"},
      {"SaleAccount", "0981234567"},
      {"Username", ""},
      {"FromDate", "2024-03-01"},
      {"ToDate", "2024-03-05"},
      {"Transid", "-1"}}},
    {"HistoryWithoutMscodeIsEmpty", loggedInWithout(&BackendManager::mscode),
     [](BackendManager& b, CompletionHandler h) {
         // mscode is the first field, so without it nothing is left, yet the request is still
         // sent, with an empty object.
         b.getHistoryWithCompletionHandler("", "2024-03-01", "2024-03-05", "-1", h);
     },
     "POST", "/Mavrin/api/driver/history", false, json::object()},
    {"HistoryWithoutAccountSendsOnlyMscode", loggedInWithout(&BackendManager::account),
     [](BackendManager& b, CompletionHandler h) {
         b.getHistoryWithCompletionHandler("", "2024-03-01", "2024-03-05", "-1", h);
     },
     "POST", "/Mavrin/api/driver/history", false, {{"mscode", "MS01"}}},
    {"CheckAccountInfo", loggedIn,
     [](BackendManager& b, CompletionHandler h) { b.getUserNameFromSerialWithCompletionHandler("SER-77", h); },
     "POST", "/Mavrin/api/taxi/checkaccountinfo", false, {{"mscode", "MS01"}, {"serial", "SER-77"}}},
    {"CheckAccountInfoWithoutMscodeIsEmpty", loggedInWithout(&BackendManager::mscode),
     [](BackendManager& b, CompletionHandler h) { b.getUserNameFromSerialWithCompletionHandler("SER-77", h); },
     "POST", "/Mavrin/api/taxi/checkaccountinfo", false, json::object()},
    {"TaxiLogin", loggedIn,
     [](BackendManager& b, CompletionHandler h) { b.loginCustomerWithCompletionHandler("holder", "password", "", h); },
     "POST", "/Mavrin/api/taxi/login", false,
     {{"mscode", "MS01"}, {"AccountName", "holder"}, {"Password", kMd5Password}, {"Location", ""}}},
    {"Payment", loggedIn,
     [](BackendManager& b, CompletionHandler h) {
         // The amount arrives as text and leaves as a JSON number. SaleAccount comes from the
         // session, not from an argument, so it can be absent even when the caller passes
         // everything.
         b.paymentCustomerWithCompletionHandler("holder", "TOKEN-9", "150000", "Thanh toan", "SER-77", h);
     },
     "POST", "/Mavrin/api/taxi/payment", false,
     {{"mscode", "MS01"},
      {"AccountName", "holder"},
      {"AccessToken", "TOKEN-9"},
      {"Amount", 150000},
      {"Description", "Thanh toan"},
      {"SaleAccount", "0981234567"},
      {"CardSeri", "SER-77"}}},
    {"PaymentAmountStopsAtTheComma", loggedIn,
     [](BackendManager& b, CompletionHandler h) {
         // "12,5" gives 12: neither rounded nor joined to 125.
         b.paymentCustomerWithCompletionHandler("holder", "TOKEN-9", "12,5", "Thanh toan", "SER-77", h);
     },
     "POST", "/Mavrin/api/taxi/payment", false,
     {{"mscode", "MS01"},
      {"AccountName", "holder"},
      {"AccessToken", "TOKEN-9"},
      {"Amount", 12},
      {"Description", "Thanh toan"},
      {"SaleAccount", "0981234567"},
      {"CardSeri", "SER-77"}}},
    {"PaymentAmountWithoutDigitsIsZeroAndAccountAbsentStopsAfterDescription",
     loggedInWithout(&BackendManager::account),
     [](BackendManager& b, CompletionHandler h) {
         // Two rules in one case: text without digits becomes 0, which is a present value and
         // doesn't cut the body, while the absent session account does, taking CardSeri with it.
         b.paymentCustomerWithCompletionHandler("holder", "TOKEN-9", "abc", "Thanh toan", "SER-77", h);
     },
     "POST", "/Mavrin/api/taxi/payment", false,
     {{"mscode", "MS01"},
      {"AccountName", "holder"},
      {"AccessToken", "TOKEN-9"},
      {"Amount", 0},
      {"Description", "Thanh toan"}}},
    {"PaymentOneTimeOverTls", loggedIn,
     [](BackendManager& b, CompletionHandler h) {
         // This operation takes its amount as a number and goes to the TLS server, as the two
         // cases after it do. Empty Distributorcode and AppOS are sent as "".
         b.paymentOneTimeWithCompletionHandler("QR-CODE", 150000, "Thanh toan", "", "", "2", h);
     },
     "POST", "/Mavrin/api/taxi/paymentqrontime", true,
     {{"PaymentInfo", "QR-CODE"},
      {"mscode", "MS01"},
      {"Amount", 150000},
      {"Description", "Thanh toan"},
      {"SaleAccount", "0981234567"},
      {"Distributorcode", ""},
      {"AppOS", ""},
      {"securetype", "2"}}},
    {"PaymentOneTimeWithoutMscodeSendsOnlyPaymentInfo", loggedInWithout(&BackendManager::mscode),
     [](BackendManager& b, CompletionHandler h) {
         // PaymentInfo is added before mscode here, so it survives the cut; in History and Payment
         // mscode comes first and the body would be empty.
         b.paymentOneTimeWithCompletionHandler("QR-CODE", 150000, "Thanh toan", "", "", "2", h);
     },
     "POST", "/Mavrin/api/taxi/paymentqrontime", true, {{"PaymentInfo", "QR-CODE"}}},
    {"PaymentOneTimeWithoutAccountStopsAfterDescription", loggedInWithout(&BackendManager::account),
     [](BackendManager& b, CompletionHandler h) {
         // A negative number passes through unchanged, since no text is read; the card payment
         // would turn the text "-5" into 0.
         b.paymentOneTimeWithCompletionHandler("QR-CODE", -5, "Thanh toan", "", "", "2", h);
     },
     "POST", "/Mavrin/api/taxi/paymentqrontime", true,
     {{"PaymentInfo", "QR-CODE"}, {"mscode", "MS01"}, {"Amount", -5}, {"Description", "Thanh toan"}}},
};

// GoogleTest builds test names from these, so each name in the table must be unique and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(AllOperations, Operations, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

class OperationRefusals : public BackendFixture {};

// Values the protocol carries in 32 bits are never sent wrapped: the call ends with an error
// and nothing reaches the server. The error's words are for the person (the screens show them).
TEST_F(OperationRefusals, OutOfRangeValuesAreRefusedWithoutSending) {
    struct Case {
        const char* name;
        SessionSetup setup;
        Op call;
        std::string message;
    };
    // The cases share one backend, so each setup starts from loggedIn and overwrites what the case
    // before left, such as the oversized account identifier. The byte 0xff in the last case can't
    // occur in UTF-8.
    const Case cases[] = {
        {"amount above 32 bits", loggedIn,
         [](BackendManager& b, CompletionHandler h) {
             // 4294967446 is 2^32 + 150, so cutting it to 32 bits would ask for a payment of 150.
             b.paymentCustomerWithCompletionHandler("holder", "T", "4294967446", "Thanh toan", "S", h);
         },
         "Không gửi được thanh toán: số tiền vượt quá giới hạn cho phép."},
        {"account identifier above 32 bits",
         [](BackendManager& b) {
             loggedIn(b);
             // 4294967419 is 2^32 + 123. Wrapped, it would become 123, the very identifier
             // loggedIn sets, and look like a valid account. It has to follow loggedIn, which
             // would overwrite it.
             b.accountID = "4294967419";
         },
         [](BackendManager& b, CompletionHandler h) { b.changePasswordWithCompletionHandler("p", "q", "1", h); },
         "Không gửi được yêu cầu: mã tài khoản không hợp lệ. Vui lòng đăng nhập lại."},
        {"text that is not UTF-8", loggedIn,
         [](BackendManager& b, CompletionHandler h) { b.checkAccountWithCompletionHandler(std::string("09\xff"), h); },
         "Không gửi được yêu cầu: dữ liệu có ký tự không hợp lệ."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup(*backend);
        Outcome out = perform(c.call);
        // A refusal must still call the handler exactly once, and on the main thread, just as a
        // call that was sent would end.
        EXPECT_EQ(out.calls, 1);
        EXPECT_TRUE(out.onMainThread);
        ASSERT_TRUE(out.error);
        EXPECT_EQ(out.error->domain, kRequestErrorDomain);
        EXPECT_EQ(out.error->localizedDescription, c.message);
        EXPECT_FALSE(out.response);
    }
    // Checked once after the loop: a request from any of the cases would still be listed here.
    EXPECT_TRUE(http.requests().empty());
}

// The counterpart to the refusals: 2^31 - 1 as an amount and -2^31 as an account identifier are
// the outermost values that fit, and both must arrive unchanged.
TEST_F(OperationRefusals, The32BitLimitsThemselvesAreSent) {
    loggedIn(*backend);
    perform([](BackendManager& b, CompletionHandler h) {
        b.paymentCustomerWithCompletionHandler("holder", "T", "2147483647", "Thanh toan", "S", h);
    });
    // The identifier accepts a leading minus, unlike the amount text, so the lower limit can be
    // tested only here.
    backend->accountID = "-2147483648";
    perform([](BackendManager& b, CompletionHandler h) { b.changePasswordWithCompletionHandler("p", "q", "1", h); });
    const auto requests = http.requests();
    // Guards the indexing below. The requests are in sending order, payment first, because perform
    // sees each call to its end.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].json()["Amount"], 2147483647);
    // 2147483648 doesn't fit a 32-bit int before the minus is applied; LL makes the literal a
    // signed 64-bit value on each platform.
    EXPECT_EQ(requests[1].json()["AccountID"], -2147483648LL);
}

}  // namespace
