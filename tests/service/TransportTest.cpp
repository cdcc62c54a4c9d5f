// The transport: response acceptance, TLS validation, delivery on the main thread exactly once,
// connection reuse, time-outs, in-flight requests outliving their BackendManager, and the single
// instance.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "service/HttpTransport.h"
#include "tests/service/TransportFixture.h"

namespace {

using testsupport::BackendFixture;
using testsupport::Outcome;
using testsupport::Reply;
using testsupport::TestCerts;
using testsupport::TestHttpServer;
using nlohmann::json;

// Response means a parsed body and no error, Neither means the handler got both arguments empty,
// and Failure means an error and no body.
enum class Expect { Response, Neither, Failure };

struct AcceptanceCase {
    const char* name;
    Reply reply;
    Expect expect;
    json response = nullptr;  // for Expect::Response
    // The rows are filled by position, so a Failure row writes nullptr for the response in order
    // to reach this field.
    long errorCode = 0;       // for Expect::Failure
};

// GoogleTest finds this by argument lookup; without it a failing case would be printed as the raw
// bytes of the struct.
void PrintTo(const AcceptanceCase& c, std::ostream* os) { *os << c.name; }

class ResponseAcceptance : public BackendFixture, public ::testing::WithParamInterface<AcceptanceCase> {};

// Each row scripts its reply before the call is made, then checks the handler's single call. The
// path is the same for all rows, so only the reply varies.
TEST_P(ResponseAcceptance, FollowsStatusContentTypeAndBody) {
    const auto& c = GetParam();
    http.reply("/Mavrin/api/driver/getaccount", c.reply);
    Outcome out = perform([](BackendManager& b, CompletionHandler h) { b.getAccountWithCompletionHandler("0981234567", h); });
    EXPECT_EQ(out.calls, 1);
    EXPECT_TRUE(out.onMainThread);
    switch (c.expect) {
        case Expect::Response:
            // GoogleTest evaluates the streamed text only when the check fails, so the error is
            // dereferenced only when there is one.
            EXPECT_FALSE(out.error) << out.error->localizedDescription;
            // ASSERT leaves the test here, which keeps the next line from dereferencing an empty
            // optional.
            ASSERT_TRUE(out.response);
            EXPECT_EQ(json(*out.response), c.response);
            break;
        case Expect::Neither:
            EXPECT_FALSE(out.error) << out.error->localizedDescription;
            EXPECT_FALSE(out.response);
            break;
        case Expect::Failure:
            ASSERT_TRUE(out.error);
            EXPECT_FALSE(out.response);
            EXPECT_EQ(out.error->code, c.errorCode) << out.error->localizedDescription;
            EXPECT_FALSE(out.error->localizedDescription.empty());
            break;
    }
}

// Must stay above the table: both are initialised at start-up in order of definition, and the rows
// call dump() on it.
const json kEnvelope = {{"ResponseCode", 1}, {"Desc", "Thành công"}};

// The rows also fix which check wins. Status comes before media type: a 404 with HTML reports 404,
// not kUnacceptableContentType. An empty body passes even without a Content-Type, while a full one
// without it fails. One space counts as empty, two are a parse error. The UTF-16 row gives its
// length, 7 characters of 2 bytes = 14, because a plain literal would end at the first NUL; its
// digit is written \x31 since \0 followed by 1 would read as one octal escape.
const AcceptanceCase kAcceptance[] = {
    {"ApplicationJson", {200, "application/json", kEnvelope.dump()}, Expect::Response, kEnvelope},
    {"TextJson", {200, "text/json", kEnvelope.dump()}, Expect::Response, kEnvelope},
    {"TextJavascript", {200, "text/javascript", kEnvelope.dump()}, Expect::Response, kEnvelope},
    {"CaseAndParametersOfTheMediaType", {200, "Application/JSON; charset=\"UTF-8\"", kEnvelope.dump()},
     Expect::Response, kEnvelope},
    {"AnyStatusOf2xx", {201, "application/json", "[1,2]"}, Expect::Response, json::array({1, 2})},
    {"Latin1Charset", {200, "application/json; charset=ISO-8859-1", "{\"Desc\":\"Th\xF4ng b\xE1o\"}"},
     Expect::Response, {{"Desc", "Thông báo"}}},
    {"Utf16Charset",
     {200, "application/json; charset=UTF-16LE", std::string("{\0\"\0a\0\"\0:\0\x31\0}\0", 14)},
     Expect::Response, {{"a", 1}}},
    {"EmptyBody", {200, "application/json", ""}, Expect::Neither},
    {"EmptyBodyWithoutContentType", {204, "", ""}, Expect::Neither},
    {"SingleSpace", {200, "application/json", " "}, Expect::Neither},
    {"ServerErrorWithJson", {500, "application/json", kEnvelope.dump()}, Expect::Failure, nullptr, 500},
    {"NotFound", {404, "text/html", "<html></html>"}, Expect::Failure, nullptr, 404},
    {"Redirect", {302, "application/json", "{}"}, Expect::Failure, nullptr, 302},
    {"HtmlEvenIfTheBodyIsJson", {200, "text/html", kEnvelope.dump()}, Expect::Failure, nullptr,
     kUnacceptableContentType},
    {"NoContentType", {200, "", kEnvelope.dump()}, Expect::Failure, nullptr, kUnacceptableContentType},
    {"InvalidJson", {200, "application/json", "{\"ResponseCode\":"}, Expect::Failure, nullptr, kCannotParseResponse},
    {"TwoSpacesAreNotJson", {200, "application/json", "  "}, Expect::Failure, nullptr, kCannotParseResponse},
    {"InvalidUtf8", {200, "application/json", "{\"Desc\":\"\xFF\"}"}, Expect::Failure, nullptr,
     kCannotParseResponse},
    {"UnknownCharset", {200, "application/json; charset=x-no-such-set", "{}"}, Expect::Failure, nullptr,
     kUnsupportedCharset},
    {"BytesInvalidInTheNamedCharset", {200, "application/json; charset=Shift_JIS", "{\"a\":\"\x81\"}"},
     Expect::Failure, nullptr, kUnsupportedCharset},
};

// The row's name becomes the end of the test's name, so names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ResponseAcceptance, ::testing::ValuesIn(kAcceptance),
                         [](const auto& p) { return std::string(p.param.name); });

class Transport : public BackendFixture {
protected:
    // Sends the one-time kind of POST, which the TLS tests expect on the https server under the
    // taxi base address, not on the plain one.
    Outcome postOneTime() {
        return perform([](BackendManager& b, CompletionHandler h) {
            b.requestPostOneTimeWithUrl("/ping", json::object(), h, Delivery::MayRepeat);
        });
    }
};

// The accepted case that gives the refusals below their meaning: the same call succeeds until one
// of them changes the endpoints or the server.
TEST_F(Transport, TlsIsAcceptedWithTheConfiguredAnchor) {
    https->reply("/Mavrin/api/taxi/ping", {200, "application/json", "{\"Status\":1}"});
    Outcome out = postOneTime();
    EXPECT_FALSE(out.error) << out.error->localizedDescription;
    ASSERT_TRUE(out.response);
    EXPECT_EQ((*out.response)["Status"], 1);
}

TEST_F(Transport, TlsIsRefusedWhenTheCertificateNamesAnotherHost) {
    Endpoints e = endpoints();
    e.taxiTls = "https://pay.farepay.test:" + std::to_string(https->port()) + "/Mavrin/api/taxi";
    e.tlsHost = "pay.farepay.test";
    // A host:port:address entry, as libcurl takes them, leads the name to loopback without DNS.
    // The connection therefore reaches the test server, and the certificate's name is what is left
    // to fail.
    e.resolve = {"pay.farepay.test:" + std::to_string(https->port()) + ":127.0.0.1"};
    // The edited endpoints are a copy and count only once a manager has been built from them.
    backend = std::make_shared<BackendManager>(e, prefs);
    Outcome out = postOneTime();
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->domain, kNetworkErrorDomain);
    // 60 is libcurl's CURLE_PEER_FAILED_VERIFICATION, so a plain connection or lookup failure
    // would not pass for a refusal.
    EXPECT_EQ(out.error->code, 60) << out.error->localizedDescription;
    EXPECT_NE(out.error->localizedDescription.find("pay.farepay.test"), std::string::npos)
        << out.error->localizedDescription;
    // The handshake must fail before anything is sent: an error that came after the request had
    // gone out would not be enough.
    EXPECT_TRUE(https->requests().empty());
}

// The reverse of the case above: the address stays as it was and only the name to check differs,
// so a manager that ignored tlsHost would connect and fail this test.
TEST_F(Transport, TlsIsRefusedWhenTheAddressDoesNotNameTheCheckedHost) {
    Endpoints e = endpoints();
    e.tlsHost = "pay.farepay.test";  // the address still names 127.0.0.1
    backend = std::make_shared<BackendManager>(e, prefs);
    Outcome out = postOneTime();
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code, 60) << out.error->localizedDescription;
    EXPECT_TRUE(https->requests().empty());
}

TEST_F(Transport, TlsIsRefusedForAnUntrustedCertificate) {
    TestHttpServer untrusted(TestCerts::shared().untrustedCert, TestCerts::shared().untrustedKey);
    ASSERT_TRUE(untrusted.ok());
    // The certificate must be refused both ways, so adding an anchor must not turn into accepting
    // whatever a server presents.
    for (bool withAnchor : {true, false}) {
        SCOPED_TRACE(withAnchor ? "with the test CA" : "system store only");
        Endpoints e = Endpoints::forHost("127.0.0.1", http.port(), untrusted.port());
        if (withAnchor) e.extraCaFile = TestCerts::shared().caFile;
        backend = std::make_shared<BackendManager>(e, prefs);
        Outcome out = postOneTime();
        ASSERT_TRUE(out.error);
        EXPECT_EQ(out.error->code, 60) << out.error->localizedDescription;
    }
    // Checked after both rounds, so it covers the two managers together.
    EXPECT_TRUE(untrusted.requests().empty());
}

TEST_F(Transport, ConnectionsAreReused) {
    for (int i = 0; i < 5; ++i)
        perform([](BackendManager& b, CompletionHandler h) { b.resendActiveCodeWithCompletionHandler("0981234567", h); });
    for (int i = 0; i < 3; ++i) postOneTime();
    // A new TCP connection gets its own client port, so the number of distinct remote ports stands
    // for the number of connections. Five plain calls over one connection give five requests and a
    // set of size 1.
    std::set<int> plainPorts, tlsPorts;
    for (const auto& r : http.requests()) plainPorts.insert(r.remotePort);
    for (const auto& r : https->requests()) tlsPorts.insert(r.remotePort);
    // Without this count, a single port could also mean that only one request had arrived.
    EXPECT_EQ(http.requests().size(), 5u);
    EXPECT_EQ(plainPorts.size(), 1u);
    EXPECT_EQ(tlsPorts.size(), 1u);
}

TEST_F(Transport, ManyRequestsAtOnceEachCallTheirHandlerOnceOnTheMainThread) {
    constexpr int kCount = 24;
    std::vector<int> calls(kCount, 0);
    // Atomic because it counts just those handlers that run on some other thread.
    std::atomic<int> offMain{0};
    for (int i = 0; i < kCount; ++i) {
        // Each path answers with its own number, so an answer handed to the wrong handler shows up
        // as a mismatch in "i".
        http.reply("/Mavrin/api/driver/p" + std::to_string(i), {200, "application/json", json{{"i", i}}.dump()});
        backend->requestPostWithUrl("/p" + std::to_string(i), json::object(),
                                    [&, i](const std::optional<Error>& error, const std::optional<JSON>& response) {
                                        ++calls[i];
                                        if (!loop->isMainThread()) ++offMain;
                                        EXPECT_FALSE(error);
                                        // Inside the lambda, ASSERT returns from this handler
                                        // only; the call has already been counted, so the wait
                                        // below still ends.
                                        ASSERT_TRUE(response);
                                        EXPECT_EQ((*response)["i"], i);
                                    },
                                    Delivery::MayRepeat);
    }
    ASSERT_TRUE(loop->runUntil([&] {
        for (int c : calls)
            if (c == 0) return false;
        return true;
    }));
    // The wait stops at the first call of each handler. Draining the queue once more lets a second
    // delivery already posted turn a 1 into a 2.
    loop->runPending();
    EXPECT_EQ(calls, std::vector<int>(kCount, 1));
    EXPECT_EQ(offMain, 0);
}

TEST_F(Transport, AnInFlightRequestIsDeliveredWhenItsManagerGoes) {
    // The server keeps its answer back until release(), which guarantees that the request is still
    // in flight when the manager is dropped.
    http.hold("/Mavrin/api/driver/checkaccount");
    int calls = 0;
    std::optional<JSON> got;
    backend->checkAccountWithCompletionHandler("0981234567", [&](const auto&, const std::optional<JSON>& response) {
        ++calls;
        got = response;
    });
    loop->runPending();  // the main thread's first idle moment: the transport may load libcurl
    ASSERT_TRUE(http.waitForRequests(1));
    // Dropping the manager waits for the request in flight, so it is dropped beside the test.
    std::atomic<bool> dropped{false};
    // Moving the pointer leaves the fixture's backend empty and gives the thread its reference to
    // drop. The lambda is mutable because reset() changes its captured copy.
    std::thread drop([&dropped, manager = std::move(backend)]() mutable {
        manager.reset();
        dropped = true;
    });
    // False is the wanted result: 300 ms pass with the loop running and the manager still not
    // gone.
    EXPECT_FALSE(loop->runUntil([&] { return dropped.load(); }, std::chrono::milliseconds(300)))
        << "the manager went while its request was held";
    // Has to come before join(): the thread is waiting for the held request, so joining first
    // would never return.
    http.release();
    drop.join();  // the worker is joined: the answer has been posted
    // The answer is only queued for the main thread so far; this runs the handler, whose captured
    // locals are still alive.
    loop->runPending();
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(got);
}

TEST_F(Transport, TimeOutFromTheEndpointsEndsTheRequestWithAnError) {
    Endpoints e = endpoints();
    // Short enough for a quick test, and the held reply makes sure that the limit is what ends the
    // request.
    e.timeout = std::chrono::milliseconds(200);
    backend = std::make_shared<BackendManager>(e, prefs);
    http.hold("/Mavrin/api/driver/getaccount");
    Outcome out = perform([](BackendManager& b, CompletionHandler h) { b.getAccountWithCompletionHandler("0981234567", h); });
    http.release();
    EXPECT_EQ(out.calls, 1);
    ASSERT_TRUE(out.error);
    // 28 is libcurl's CURLE_OPERATION_TIMEDOUT.
    EXPECT_EQ(out.error->code, 28);
    EXPECT_NE(out.error->localizedDescription.find("timed out"), std::string::npos);
}

TEST_F(Transport, NoServerIsAFailureWithADescription) {
    // Taken while the server is still up, for the URL expected at the end.
    const int port = http.port();
    http.stop();
    Outcome out = perform([](BackendManager& b, CompletionHandler h) { b.checkVersionWithCompletionHandler(h); });
    EXPECT_EQ(out.calls, 1);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->domain, kNetworkErrorDomain);
    // 7 is libcurl's CURLE_COULDNT_CONNECT.
    EXPECT_EQ(out.error->code, 7);
    EXPECT_EQ(out.error->userInfoValue("url"), "http://127.0.0.1:" + std::to_string(port) + "/Mavrin/api/general/version");
}

TEST_F(Transport, GetParametersGoIntoTheQueryString) {
    perform([](BackendManager& b, CompletionHandler h) {
        b.requestGetWithUrl("/list", json{{"from", "2024-03-01"}, {"q", "a b&c"}, {"n", 3}}, h);
    });
    const auto r = *http.lastRequest();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/Mavrin/api/driver/list");
    // Compares the decoded pairs, where the number 3 has become the text "3"; the next check looks
    // at the raw string.
    EXPECT_EQ(r.params, (std::multimap<std::string, std::string>{{"from", "2024-03-01"}, {"q", "a b&c"}, {"n", "3"}}));
    // nlohmann::json keeps object keys sorted, so from, q, n goes out as from, n, q.
    EXPECT_EQ(r.query, "from=2024-03-01&n=3&q=a%20b%26c");  // in the body's key order, encoded
    EXPECT_EQ(r.header("Content-Type"), "application/json");
}

TEST(TransportQuery, EncodesReservedCharacters) {
    // A space becomes %20 rather than a plus sign, and ổ is encoded as its three UTF-8 bytes. An
    // equals sign inside a value is escaped too, so it cannot be taken for a separator.
    EXPECT_EQ(HttpTransport::queryString(json{{"q", "a b&c=d"}, {"x", "ổ"}}), "q=a%20b%26c%3Dd&x=%E1%BB%95");
    EXPECT_EQ(HttpTransport::queryString(nullptr), "");
}

TEST_F(Transport, ShareInstanceIsCreatedOnceWhenFirstCallsRace) {
    // Clears any instance made earlier, so that the threads below compete to create it.
    BackendManager::setShareInstance(nullptr);
    // Each manager made reads the session's secrets once: the reads count the managers made.
    const int readsBefore = credentials->readAttempts();
    { BackendManager probe(Endpoints::fromBuildSettings(), prefs); }
    const int readsPerManager = credentials->readAttempts() - readsBefore;
    // If a manager made no reads, the comparison after the race would be 0 == 0 however many were
    // made.
    ASSERT_GT(readsPerManager, 0);
    constexpr int kThreads = 8;
    // Sized beforehand so that each thread writes only its own slot and no lock is needed.
    std::vector<std::shared_ptr<BackendManager>> seen(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            seen[i] = BackendManager::ShareInstance();
        });
    // Read before the gate opens, while no thread can yet have asked for the instance. Two
    // managers would then show as twice readsPerManager.
    const int readsBeforeRace = credentials->readAttempts();
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(credentials->readAttempts() - readsBeforeRace, readsPerManager) << "more than one manager was made";
    ASSERT_TRUE(seen[0]);
    for (const auto& s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(BackendManager::ShareInstance(), seen[0]);
    EXPECT_EQ(seen[0]->endpoints().driver, Endpoints::fromBuildSettings().driver);

    // Tests install their own instance, and can put it back.
    BackendManager::setShareInstance(backend);
    EXPECT_EQ(BackendManager::ShareInstance(), backend);
    // Lets go of this test's backend, so it does not stay behind as the shared instance.
    BackendManager::setShareInstance(nullptr);
}

}  // namespace
