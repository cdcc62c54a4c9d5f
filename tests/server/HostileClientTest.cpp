// Clients that send slowly, never finish, hold idle sockets or send more than the limits allow:
// the sandbox keeps answering everyone else, and refuses the excess as soon as it is passed.

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/RawClient.h"
#include "tests/server/SandboxFixture.h"

namespace sandboxtest {
namespace {

using namespace std::chrono_literals;

const std::string kLogin = "/Mavrin/api/driver/login";

// Waits, with a deadline, until the server holds at least `count` connections.
bool serverHolds(const sandbox::Server& server, std::size_t count,
                 std::chrono::milliseconds deadline = testsupport::kPatience) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (server.openConnections() < count) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

std::vector<std::unique_ptr<RawClient>> open(int port, std::size_t count, const std::string& firstBytes) {
    std::vector<std::unique_ptr<RawClient>> clients;
    for (std::size_t i = 0; i < count; ++i) {
        auto c = std::make_unique<RawClient>(port);
        if (!c->ok()) break;
        if (!firstBytes.empty()) c->sendAll(firstBytes);
        clients.push_back(std::move(c));
    }
    return clients;
}

// The start of a TLS 1.2 ClientHello record that never ends.
const std::string kPartialClientHello("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);

class HostileClients : public SandboxTest {
protected:
    // A normal client on each port, each with a two-second deadline for its whole answer.
    void expectNormalClientsAnswered() {
        httplib::Client plain("127.0.0.1", server_->httpPort());
        plain.set_connection_timeout(2, 0);
        plain.set_read_timeout(2, 0);
        plain.set_write_timeout(2, 0);
        auto r = plain.Get("/Mavrin/api/general/version");
        ASSERT_TRUE(r) << httplib::to_string(r.error());
        EXPECT_EQ(r->status, 200);

        httplib::SSLClient tls("127.0.0.1", server_->tlsPort());
        tls.set_ca_cert_path((certDir() / "ca.crt").c_str());
        tls.enable_server_certificate_verification(true);
        tls.set_connection_timeout(2, 0);
        tls.set_read_timeout(2, 0);
        tls.set_write_timeout(2, 0);
        r = tls.Post("/Mavrin/api/taxi/paymentqrontime", json{{"PaymentInfo", "x"}}.dump(), "application/json");
        ASSERT_TRUE(r) << httplib::to_string(r.error());
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(json::parse(r->body).value("Status", -1), 0) << r->body;
    }
};

TEST_F(HostileClients, SlowAndIdleConnectionsOnBothPortsLeaveNormalClientsAnswered) {
    // Each socket is two descriptors in this process (the client's and the server's).
    const std::size_t limit = raiseDescriptorLimit();
    std::size_t slow = 300, idle = 1000;
    if (limit < 4 * (slow + idle) + 200) idle = limit > 4 * slow + 400 ? (limit - 4 * slow - 200) / 4 : 0;
    if (idle < 100) GTEST_SKIP() << "descriptor limit " << limit << " is too low for the test";

    auto slowHeads = open(server_->httpPort(), slow, "POST " + kLogin + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    auto slowHellos = open(server_->tlsPort(), slow, kPartialClientHello);
    auto idlePlain = open(server_->httpPort(), idle, "");
    auto idleTls = open(server_->tlsPort(), idle, "");
    ASSERT_EQ(slowHeads.size() + slowHellos.size() + idlePlain.size() + idleTls.size(), 2 * (slow + idle));
    ASSERT_TRUE(serverHolds(*server_, 2 * (slow + idle))) << server_->openConnections();

    expectNormalClientsAnswered();
    // One more byte on every slow head: still unfinished, still no answer.
    for (auto& c : slowHeads) c->sendSome("x");
    expectNormalClientsAnswered();
}

class ShortDeadlines : public HostileClients {
protected:
    void adjust(sandbox::Options& o) override {
        o.headDeadline = 300ms;
        o.requestDeadline = 600ms;
        o.idleTimeout = 400ms;
    }
};

TEST_F(ShortDeadlines, AHeadSentByteByByteIsCutOffAtItsDeadline) {
    RawClient c(server_->httpPort());
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.sendAll("POST " + kLogin + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    // Bytes keep arriving, but the head never ends: the deadline counts from its first byte.
    std::optional<RawAnswer> a;
    const auto giveUp = std::chrono::steady_clock::now() + 5s;
    while (!a && std::chrono::steady_clock::now() < giveUp) {
        c.sendSome("X");
        if (c.readable(50ms)) a = c.answer(1s);
    }
    ASSERT_TRUE(a) << "no answer to an endless head";
    EXPECT_EQ(a->status, 408);
    EXPECT_TRUE(json::parse(a->body, nullptr, false).is_object()) << a->body;
    EXPECT_TRUE(c.closedByPeer(testsupport::kPatience));
}

TEST_F(ShortDeadlines, ABodyThatNeverEndsIsCutOffAndAnIdleSocketIsClosed) {
    RawClient slowBody(server_->httpPort());
    ASSERT_TRUE(slowBody.sendAll("POST " + kLogin + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                 "Content-Length: 100\r\n\r\n{\"AccountName\":"));
    auto a = slowBody.answer(testsupport::kPatience);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 408);

    RawClient idle(server_->httpPort());
    ASSERT_TRUE(idle.ok());
    EXPECT_TRUE(idle.closedByPeer(testsupport::kPatience));
}

class FewConnections : public HostileClients {
protected:
    void adjust(sandbox::Options& o) override { o.maxConnections = 40; }
};

TEST_F(FewConnections, TheLongestIdleConnectionMakesRoomFirst) {
    // Ten unfinished heads first, then thirty idle sockets: the listener is full.
    auto slowHeads = open(server_->httpPort(), 10, "GET /Mavrin/api/general/version HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    ASSERT_TRUE(serverHolds(*server_, 10));
    auto idle = open(server_->httpPort(), 30, "");
    ASSERT_TRUE(serverHolds(*server_, 40));

    expectNormalClientsAnswered();
    // The oldest idle socket was closed to let the client in; no slow head was.
    EXPECT_TRUE(idle.front()->closedByPeer(testsupport::kPatience));
    for (auto& c : slowHeads) EXPECT_FALSE(c->closedByPeer(0ms));
    // And a slow head finished now is answered.
    ASSERT_TRUE(slowHeads.back()->sendAll("1\r\n\r\n"));
    auto a = slowHeads.back()->answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 200);
}

// A body over the 64 KiB limit, however framed, is refused once the limit is passed: the
// answer arrives while the client is still sending, long before all of it was read (what was
// sent by then is at most what the two sockets' buffers hold).
TEST_F(HostileClients, BodiesOverTheLimitAreRefusedWithoutBeingRead) {
    const std::string head = "POST " + kLogin + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    const std::string chunk16k = "4000\r\n" + std::string(0x4000, 'a') + "\r\n";
    struct Case {
        const char* what;
        std::string start;  // sent first
        std::string more;   // then repeated until the answer arrives, up to 100 MB
    } cases[] = {
        {"small chunks", head + "Transfer-Encoding: chunked\r\n\r\n", chunk16k},
        {"one chunk announced at 100 MB", head + "Transfer-Encoding: chunked\r\n\r\n6400000\r\n", std::string(65536, 'a')},
        {"Content-Length of 100 MB", head + "Content-Length: 104857600\r\n\r\n", std::string(65536, 'a')},
        {"Content-Length with 100-continue", head + "Content-Length: 104857600\r\nExpect: 100-continue\r\n\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient client(server_->httpPort());
        ASSERT_TRUE(client.sendAll(c.start));
        std::size_t sent = c.start.size();
        while (!client.readable(0ms) && sent < (100u << 20) && !c.more.empty()) {
            std::size_t n = client.sendSome(c.more);
            sent += n;
            if (n == 0) client.readable(10ms);  // the server stopped reading: wait for its answer
        }
        auto a = client.answer();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->status, 413);
        EXPECT_TRUE(json::parse(a->body, nullptr, false).is_object()) << a->body;
        EXPECT_LT(sent, 20u << 20) << "the client sent " << sent << " bytes before the refusal";
        EXPECT_TRUE(client.closedByPeer(testsupport::kPatience));
    }
    // Under the limit, chunked reads like any other body.
    RawClient client(server_->httpPort());
    const std::string body = json{{"AccountName", "0981234567"}, {"Password", md5Lower("wrong")}, {"TransDate", transDate()}}.dump();
    const std::string half = body.substr(0, body.size() / 2), rest = body.substr(body.size() / 2);
    char sizes[64];
    std::snprintf(sizes, sizeof sizes, "%zx", half.size());
    std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n" + sizes + "\r\n" + half + "\r\n";
    std::snprintf(sizes, sizeof sizes, "%zx", rest.size());
    chunked += std::string(sizes) + ";note=1\r\n" + rest + "\r\n0\r\nX-Trailer: yes\r\n\r\n";
    ASSERT_TRUE(client.sendAll(chunked));
    auto a = client.answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(json::parse(a->body).value("ResponseCode", 0), -1) << a->body;  // a wrong password, read whole
    EXPECT_EQ(server_->serverErrors(), 0);
}

TEST_F(HostileClients, HeadersOverTheirLimitsAreRefusedWith431) {
    const std::string line = "GET /Mavrin/api/general/version HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    auto many = [](int n, std::size_t size) {
        std::string h;
        for (int i = 0; i < n; ++i) h += "X-H" + std::to_string(i) + ": " + std::string(size, 'v') + "\r\n";
        return h;
    };
    struct Case {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"60 small headers", line + many(60, 10) + "\r\n", 200},
        {"65 headers", line + many(64, 10) + "\r\n", 431},
        {"one 20 KiB header", line + many(1, 20000) + "\r\n", 431},
        {"17 KiB over 20 headers", line + many(20, 870) + "\r\n", 431},
        {"trailers past the count", "POST " + kLogin + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n" + many(64, 5) + "\r\n", 431},
        {"a 9 KiB request line", "GET /" + std::string(9000, 'p') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 414},
        {"both framings", "POST " + kLogin + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"folded header", line + "X-A: 1\r\n  folded\r\n\r\n", 400},
        {"unknown coding", "POST " + kLogin + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: gzip\r\n\r\n", 501},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient client(server_->httpPort());
        ASSERT_TRUE(client.sendAll(c.request));
        auto a = client.answer();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->status, c.status);
        EXPECT_TRUE(json::parse(a->body, nullptr, false).is_object()) << a->body;
    }
    // A 60 MB header block is refused once past 16 KiB, while the client is still sending it.
    RawClient client(server_->httpPort());
    ASSERT_TRUE(client.sendAll(line + "X-Huge: "));
    std::size_t sent = 0;
    const std::string filler(65536, 'h');
    while (!client.readable(0ms) && sent < (60u << 20)) {
        std::size_t n = client.sendSome(filler);
        sent += n;
        if (n == 0) client.readable(10ms);
    }
    auto a = client.answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 431);
    EXPECT_LT(sent, 20u << 20);
    expectNormalClientsAnswered();
}

}  // namespace
}  // namespace sandboxtest
