/*
 * Sends broken, oversized and misrouted requests to a running sandbox server and checks that each
 * gets an orderly refusal, after which the server still answers. Requests go over real HTTP
 * through the fixture's client, and a few checks look straight into the server object for effects
 * that an answer alone would not reveal. Fixtures that need a differently configured server
 * override adjust to change the options it runs with.
 */
#include <ifaddrs.h>
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "server/Outbox.h"
#include "tests/server/SandboxFixture.h"

namespace sandboxtest {
namespace {

class BadInput : public SandboxTest {
protected:
    // Called after bad input to show that the server survived it. The ASSERT leaves only this
    // helper when no answer comes, which keeps the dereference below it from running on an empty
    // result.
    void expectServing() {
        auto r = http().Get("/Mavrin/api/general/version");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
};

TEST_F(BadInput, MalformedBodiesGetTheBaseRefusal) {
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        std::string type;
        // The field holding the result code differs by endpoint: the taxi payment case uses
        // Status, the driver ones ResponseCode.
        const char* codeKey;
    } cases[] = {
        {"not JSON", "/Mavrin/api/driver/login", "{\"AccountName\":", "application/json", "ResponseCode"},
        {"JSON array", "/Mavrin/api/driver/login", "[1,2]", "application/json", "ResponseCode"},
        {"missing key", "/Mavrin/api/driver/login", R"({"AccountName":"0981234567"})", "application/json", "ResponseCode"},
        {"number for text", "/Mavrin/api/driver/checkaccount", R"({"AccountName":981234567,"TransDate":"240101120000"})",
         "application/json", "ResponseCode"},
        {"null value", "/Mavrin/api/driver/getaccount", R"({"AccountName":null,"TransDate":"240101120000"})",
         "application/json", "ResponseCode"},
        {"bad TransDate", "/Mavrin/api/driver/getaccount", R"({"AccountName":"0981234567","TransDate":"yesterday"})",
         "application/json", "ResponseCode"},
        {"form body", "/Mavrin/api/driver/login", "AccountName=1", "application/x-www-form-urlencoded", "ResponseCode"},
        {"taxi not JSON", "/Mavrin/api/taxi/payment", "nope", "application/json", "Status"},
        {"Amount as text", "/Mavrin/api/taxi/payment",
         R"({"mscode":"x","AccountName":"a","AccessToken":"t","Amount":"100","Description":"d","SaleAccount":"s","CardSeri":"c"})",
         "application/json", "Status"},
        {"history missing keys", "/Mavrin/api/driver/history", R"({"mscode":"x"})", "application/json", "ResponseCode"},
    };
    for (const auto& c : cases) {
        auto r = postRaw(c.path, c.body, c.type);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, 200) << c.what;
        EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8") << c.what;
        // With exceptions turned off a body that is not JSON gives a discarded value, so the
        // is_object check fails with the body printed instead of the test ending in a parse error.
        auto j = json::parse(r->body, nullptr, false);
        ASSERT_TRUE(j.is_object()) << c.what << ": " << r->body;
        EXPECT_LE(j[c.codeKey].get<int>(), 0) << c.what;
        // The message field does not follow the code field: history reports its code in
        // ResponseCode like the driver calls but its text in Description like the taxi ones. The
        // || binds tighter than the ?:, so either condition picks Description.
        std::string message = j.value(std::string(c.codeKey) == "Status" || c.path.ends_with("history") ? "Description" : "Desc", "");
        EXPECT_FALSE(message.empty()) << c.what << ": " << r->body;
    }
    expectServing();
}

TEST_F(BadInput, HugeBodyUnknownPathAndWrongMethod) {
    // The filler alone is 1048576 bytes and the JSON around it adds 18, so the body is just over 1
    // MiB and well formed; only its size can be the reason for the refusal.
    std::string huge(1024 * 1024, 'a');
    auto r = postRaw("/Mavrin/api/driver/login", "{\"AccountName\":\"" + huge + "\"}");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    EXPECT_TRUE(json::parse(r->body, nullptr, false).is_object()) << r->body;
    http().stop();  // the server closes the connection after refusing the size

    r = postRaw("/Mavrin/api/driver/nothing", "{}");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    EXPECT_TRUE(json::parse(r->body, nullptr, false).is_object());
    r = http().Get("/Mavrin/api/driver/login");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 405);
    expectServing();
    // Refusals must not be counted as failures of the server itself.
    EXPECT_EQ(server_->serverErrors(), 0);
}

// Covers the allowed side only, a client on loopback; the refusal of other peers is tested with
// RemotePeer below.
TEST_F(BadInput, OutboxPagesAreLoopbackOnly) {
    auto r = http().Get("/sandbox/outbox");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_TRUE(json::parse(r->body)["messages"].is_array());
}

// The same server bound to every address, reached through a non-loopback one.
class RemotePeer : public SandboxTest {
protected:
    void adjust(sandbox::Options& o) override { o.bind = "0.0.0.0"; }
    static std::string externalAddress() {
        ifaddrs* list = nullptr;
        std::string found;
        if (getifaddrs(&list) != 0) return found;
        for (auto* a = list; a && found.empty(); a = a->ifa_next) {
            // An interface without an address has a null ifa_addr, and the family must be known
            // before the bytes are copied as a sockaddr_in.
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
            char buf[INET_ADDRSTRLEN];
            sockaddr_in sin{};
            std::memcpy(&sin, a->ifa_addr, sizeof sin);
            inet_ntop(AF_INET, &sin.sin_addr, buf, sizeof buf);
            if (std::string(buf).rfind("127.", 0) != 0) found = buf;
        }
        freeifaddrs(list);
        return found;
    }
};

TEST_F(RemotePeer, OutboxAndOtpRefuseOtherPeers) {
    std::string address = externalAddress();
    if (address.empty()) GTEST_SKIP() << "no non-loopback IPv4 address on this machine";
    httplib::Client remote(address, server_->httpPort());
    auto r = remote.Get("/sandbox/outbox");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    r = remote.Post("/sandbox/otp", json{{"AccountName", "0981234567"}}.dump(), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    // The 403 alone would not prove that nothing happened, so the outbox is checked for a code
    // issued despite the refusal.
    EXPECT_TRUE(server_->outbox().forPhone("0981234567", 5).empty());
    // The protocol itself is served to any peer.
    r = remote.Get("/Mavrin/api/general/version");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

class PublishedVersion : public SandboxTest {
protected:
    void adjust(sandbox::Options& o) override { o.versionIos = 7; }
};

TEST_F(PublishedVersion, FollowsTheOption) {
    auto r = http().Get("/Mavrin/api/general/version");
    ASSERT_TRUE(r);
    EXPECT_EQ(json::parse(r->body)["ios"], 7);
}

}  // namespace
}  // namespace sandboxtest
