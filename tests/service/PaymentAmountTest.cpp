// The "Amount" that "/payment" sends for an amount text: the digits the text begins with, and
// nothing else. The caller has removed the group dots before the call.
#include <gtest/gtest.h>

#include "tests/service/TransportFixture.h"

namespace {

struct AmountCase {
    const char* text;
    std::int64_t sent;
};

class PaymentAmount : public testsupport::BackendFixture, public ::testing::WithParamInterface<AmountCase> {};

TEST_P(PaymentAmount, IsReadFromTheLeadingDigitsOnly) {
    backend->mscode = "MS01";
    backend->account = "0981234567";
    const auto out = perform([](BackendManager& b, CompletionHandler h) {
        b.paymentCustomerWithCompletionHandler("holder", "TOKEN-9", GetParam().text, "Thanh toan", "SER-77",
                                               h);
    });
    EXPECT_EQ(out.calls, 1);
    const auto requests = http.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto body = requests[0].json();
    ASSERT_TRUE(body.contains("Amount")) << body.dump();
    ASSERT_TRUE(body["Amount"].is_number_integer()) << body.dump();
    EXPECT_EQ(body["Amount"].get<std::int64_t>(), GetParam().sent);
    EXPECT_GE(body["Amount"].get<std::int64_t>(), 0);
}

const AmountCase kAmounts[] = {
    {"150000", 150000},  // "150.000" once the caller has removed the dots
    {"85000", 85000},
    {"007", 7},          // leading zeros are digits
    {"12,5", 12},        // stops at the first character that is not a digit
    {"12 000", 12},      // a blank inside ends the number
    {"150.000", 150},    // dots left in by a caller end it too
    {" 12", 0},          // a leading blank is not a digit
    {"\t12", 0},
    {"-5", 0},           // nor is a sign: a negative amount is never sent
    {"+7", 0},
    {"-2147483649", 0},
    {"abc", 0},
    {"", 0},
    {"2147483647", 2147483647},
};

INSTANTIATE_TEST_SUITE_P(Texts, PaymentAmount, ::testing::ValuesIn(kAmounts));

}  // namespace
