// libcurl sends a request again by itself when a kept-alive connection closes before any answer.
// For a request the server acts on once (a charge, a registration, an activation, a password
// reset or change, and any operation that does not say it is a read) the first may already have
// gone through, and the repeat would be charged again or refused as already done: those go on a
// connection of their own, which is never repeated.

#include <gtest/gtest.h>

#include <string>

#include "tests/service/TransportFixture.h"
#include "tests/support/MisbehavingServer.h"

namespace {

using testsupport::Fault;
using testsupport::MisbehavingServer;

class TransportResend : public testsupport::BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        proxy = std::make_unique<MisbehavingServer>(Fault::None, http.port());
        ASSERT_TRUE(proxy->ok());
        Endpoints e = Endpoints::forHost("127.0.0.1", proxy->port(), https->port());
        e.extraCaFile = testsupport::TestCerts::shared().caFile;
        backend = std::make_shared<BackendManager>(e, prefs);
        // A first exchange leaves a kept-alive connection behind, as in real use.
        auto warm = perform([](BackendManager& b, CompletionHandler h) { b.getAccountWithCompletionHandler("0981234567", h); });
        ASSERT_FALSE(warm.error.has_value());
    }
    void TearDown() override {
        backend.reset();
        proxy.reset();
        BackendFixture::TearDown();
    }
    std::unique_ptr<MisbehavingServer> proxy;
};

struct ResendCase {
    const char* path;
    bool actsOnce;
    std::function<void(BackendManager&, CompletionHandler)> call;
};

TEST_F(TransportResend, RequestsTheServerActsOnAreNeverRepeatedWhenTheAnswerIsLost) {
    const ResendCase cases[] = {
        {"/register", true,
         [](BackendManager& b, CompletionHandler h) {
             b.registerWithCompletionHandler("0981234567", "Secret123", "Nguyen Lan", "lan@example.com", "012345678", h);
         }},
        {"/activate", true,
         [](BackendManager& b, CompletionHandler h) { b.verifyCodeWithCompletionHandler("0981234567", "123456", h); }},
        {"/reset", true,
         [](BackendManager& b, CompletionHandler h) {
             b.resetPasswordWithCompletionHandler("0981234567", "654321", "Secret456", h);
         }},
        {"/changepass", true,
         [](BackendManager& b, CompletionHandler h) {
             b.changePasswordWithCompletionHandler("Secret123", "Secret456", "654321", h);
         }},
        {"/payment", true,
         [](BackendManager& b, CompletionHandler h) {
             b.paymentCustomerWithCompletionHandler("0912345678", "token-1", "150000", "Cuốc xe", "SERI-1", h);
         }},
        // The same helper with no word from its operation: a new operation is sent at most once.
        {"/newcharge", true,
         [](BackendManager& b, CompletionHandler h) { b.requestPostCustomerWithUrl("/newcharge", JSON::object(), h); }},
        // A read may be repeated: it shows the transport's own behaviour, which the others avoid.
        {"/getaccount", false,
         [](BackendManager& b, CompletionHandler h) { b.getAccountWithCompletionHandler("0981234567", h); }},
        {"/history", false,
         [](BackendManager& b, CompletionHandler h) {
             b.getHistoryWithCompletionHandler("", "2024-03-01", "2024-03-05", "-1", h);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Leave a kept-alive connection to be reused (or not) by the next request.
        perform([](BackendManager& b, CompletionHandler h) { b.getAccountWithCompletionHandler("0981234567", h); });
        const auto before = proxy->count(c.path);
        proxy->setFault(Fault::DropReply, c.path);
        auto out = perform(c.call);
        proxy->setFault(Fault::None);
        EXPECT_EQ(out.calls, 1);
        EXPECT_TRUE(out.error.has_value());
        EXPECT_FALSE(out.response.has_value());
        if (c.actsOnce) {
            EXPECT_EQ(proxy->count(c.path) - before, 1u);
        } else {
            EXPECT_GT(proxy->count(c.path) - before, 1u);
        }
    }
}

}  // namespace
