// Secrets never reach the debug log: not through the transport, and not through the error
// descriptions that the screens write there with "%@", even when the server echoes them back.

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "tests/service/TransportFixture.h"

namespace {

using testsupport::BackendFixture;
using testsupport::Outcome;
using testsupport::Reply;
using Op = std::function<void(BackendManager&, CompletionHandler)>;

const std::string kPassword = "S3cr3t!pw";
const std::string kNewPassword = "N3w!pw";
const std::string kToken = "TOK-SECRET-1";
const std::string kSessionKey = "SK-SECRET";
const std::string kPasswordKey = "PK-SECRET";

class SecretsInLog : public BackendFixture {};

TEST_F(SecretsInLog, NoOperationOrErrorDescriptionCarriesASecret) {
    backend->mscode = "MS01";
    backend->account = "0981234567";
    backend->accountID = "123";
    backend->sessionKey = kSessionKey;
    backend->passwordKey = kPasswordKey;

    const auto& enc = backend->encryption();
    std::vector<std::string> secrets = {kPassword, kNewPassword, kToken, kSessionKey, kPasswordKey};
    for (const auto& p : {kPassword, kNewPassword}) {
        const std::string upper = enc.md5(p);
        secrets.insert(secrets.end(), {upper, platform::asciiLower(upper), enc.doCipher(p, 0)});
    }

    const Op ops[] = {
        [](BackendManager& b, CompletionHandler h) { b.loginWithCompletionHandler("0981234567", kPassword, h); },
        [](BackendManager& b, CompletionHandler h) {
            b.registerWithCompletionHandler("0981234567", kPassword, "A", "a@b.vn", "1", h);
        },
        [](BackendManager& b, CompletionHandler h) {
            b.resetPasswordWithCompletionHandler("0981234567", "1", kNewPassword, h);
        },
        [](BackendManager& b, CompletionHandler h) { b.changePasswordWithCompletionHandler(kPassword, kNewPassword, "1", h); },
        [](BackendManager& b, CompletionHandler h) { b.loginCustomerWithCompletionHandler("holder", kPassword, "", h); },
        [](BackendManager& b, CompletionHandler h) {
            b.paymentCustomerWithCompletionHandler("holder", kToken, "1000", "Thanh toan", "S", h);
        },
    };

    std::string echo = "{\"echo\":\"";
    for (const auto& s : secrets) echo += s + " ";
    echo += "\"";  // not closed: also invalid JSON
    const Reply replies[] = {
        {500, "application/json", echo + "}"},
        {200, "text/html", echo + "}"},
        {200, "application/json", echo},
        {200, "application/json; charset=" + kToken, echo},
    };

    for (const auto& reply : replies) {
        http.setDefaultReply(reply);
        for (const auto& op : ops) {
            // Each operation reaches the server and fails on its reply, not before sending.
            const auto sentBefore = http.requests().size();
            Outcome out = perform(op);
            EXPECT_EQ(http.requests().size(), sentBefore + 1);
            ASSERT_TRUE(out.error);
            // What a screen does with a failed call.
            platform::log("%@", {out.error->localizedDescription});
            for (const auto& [k, v] : out.error->userInfo) platform::log("%@ = %@", {k, v});
        }
    }
    // The secrets did travel (the test would be empty otherwise) ...
    bool sent = false;
    for (const auto& r : http.requests())
        if (r.body.find(enc.doCipher(kNewPassword, 0)) != std::string::npos) sent = true;
    EXPECT_TRUE(sent);
    // ... but none of them is in the log.
    ASSERT_FALSE(log->lines().empty());
    for (const auto& line : log->lines())
        for (const auto& s : secrets) EXPECT_EQ(line.find(s), std::string::npos) << line;
}

}  // namespace
