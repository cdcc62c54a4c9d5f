// The sandbox's framing at its sockets: one Host on HTTP/1.1, CRLF line ends, one Content-Length,
// and the JSON media type compared exactly.

#include "server/Body.h"
#include "server/Seed.h"
#include "tests/server/RawClient.h"
#include "tests/server/SandboxFixture.h"

namespace sandboxtest {
namespace {

// Checks the rules for framing a request, from the media type comparison alone up to whole
// requests on a socket. The first test calls the comparison directly, with no server. The others
// write out their requests as text, line ends included, and pass them to a helper that opens a new
// connection each time, so no connection state carries over between cases. Refusals take two
// forms: bad framing gets HTTP status 400, while a wrong media type gets status 200 with the
// refusal in the JSON body.
TEST(JsonMediaType, ExactTypeAnyCaseAnyParameters) {
    struct Case {
        const char* value;
        bool json;
    } cases[] = {
        {"application/json", true},
        {"Application/JSON", true},
        {"application/json; charset=utf-8", true},
        {"application/json;charset=UTF-8", true},
        {"application/json ; charset=\"utf-8\"", true},
        {"application/json; charset=utf-8; q=1", true},
        {"  application/json  ", true},
        {"application/json;", true},
        {"application/jsonp", false},
        {"application/json-seq", false},
        {"application/json, text/plain", false},
        {"application/json text/plain", false},
        {"application/json; charset", false},
        {"application/json; =utf-8", false},
        {"application/json; charset=\"utf-8", false},
        {"application/xjson", false},
        {"text/json", false},
        {"application/*", false},
        {"", false},
    };
    // The quotes around the printed value make an empty or space-padded case visible when it
    // fails.
    for (const auto& c : cases) EXPECT_EQ(sandbox::Body::isJsonMediaType(c.value), c.json) << '"' << c.value << '"';
}

class Framing : public SandboxTest {
protected:
    // An empty result means no answer came, so callers assert on it before reading its fields.
    std::optional<RawAnswer> send(const std::string& request) {
        RawClient client(server_->httpPort());
        EXPECT_TRUE(client.ok());
        EXPECT_TRUE(client.sendAll(request));
        return client.answer();
    }
    // Gives a complete header line with its CRLF, so a test can repeat it, combine it with another
    // or leave it out.
    std::string host() const { return "Host: 127.0.0.1:" + std::to_string(server_->httpPort()) + "\r\n"; }
    // The hosts text goes in unchanged and may hold no line, one or several. The length is
    // computed from the body, so the Host lines are the only thing that varies between requests.
    std::string otpRequest(const std::string& hosts) const {
        const std::string body = json{{"AccountName", sandbox::demo::DriverPhone}}.dump();
        return "POST /sandbox/otp HTTP/1.1\r\n" + hosts + "Content-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }
};

TEST_F(Framing, TwoHostsOrNoneGetNoCodeAndA400) {
    // The sandbox's loopback check reads the Host; a second one must not ride past it.
    auto good = send(otpRequest(host()));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 200) << good->body;
    EXPECT_TRUE(json::parse(good->body).contains("Otp"));

    // The foreign host is tried both after and before the right one, so a server that looked at
    // only the first or only the last Host would fail one of the cases. The empty string sends no
    // Host at all.
    for (const std::string& hosts : {host() + "Host: evil.example\r\n", "Host: evil.example\r\n" + host(), std::string()}) {
        SCOPED_TRACE(hosts);
        auto a = send(otpRequest(hosts));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->status, 400);
        EXPECT_EQ(a->body.find("Otp"), std::string::npos) << a->body;
        // Parsing with exceptions off turns a malformed body into a failed check instead of an
        // exception that ends the test.
        EXPECT_TRUE(json::parse(a->body, nullptr, false).is_object()) << a->body;
    }
}

TEST_F(Framing, BareLineFeedsAndARepeatedLengthAreRefused) {
    // Stops short of the blank line that ends the head, so each case adds its own ending: CRLF in
    // the row expecting 200, a lone LF in the next.
    const std::string version = "GET /Mavrin/api/general/version HTTP/1.1\r\n" + host();
    struct Case {
        const char* what;
        // The POST rows carry the two-byte body {}, so their stated length of 2 is correct and
        // only the lone LF or the repeated header can cause the 400.
        std::string request;
        int status;
    } cases[] = {
        {"as it should be", version + "\r\n", 200},
        {"bare LF ending the head", version + "\n", 400},
        {"bare LF after the request line", "GET /Mavrin/api/general/version HTTP/1.1\n" + host() + "\r\n", 400},
        {"bare LF in a chunk line", "POST /Mavrin/api/driver/login HTTP/1.1\r\n" + host() +
                                        "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n2\n{}\r\n0\r\n\r\n",
         400},
        {"the same length twice", "POST /Mavrin/api/driver/login HTTP/1.1\r\n" + host() +
                                      "Content-Type: application/json\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\n{}",
         400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = send(c.request);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->status, c.status) << a->body;
    }
}

TEST_F(Framing, OnlyTheJsonMediaTypeReachesAnOperation) {
    const std::string body = json{{"AccountName", "0981234567"}, {"TransDate", transDate()}}.dump();
    auto post = [&](const std::string& typeHeaders) {
        return send("POST /Mavrin/api/driver/checkaccount HTTP/1.1\r\n" + host() + typeHeaders + "Content-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body);
    };
    // The last two entries send two Content-Type lines, the first of them acceptable, and no
    // Content-Type at all.
    for (const std::string& refused : std::initializer_list<std::string>{"Content-Type: application/jsonp\r\n", "Content-Type: application/json-seq\r\n",
                                      "Content-Type: application/json, text/plain\r\n",
                                      "Content-Type: application/json\r\nContent-Type: text/plain\r\n", ""}) {
        SCOPED_TRACE(refused);
        auto a = post(refused);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->status, 200);
        const auto j = json::parse(a->body);
        EXPECT_EQ(j.value("Desc", ""), "Yêu cầu phải có Content-Type application/json") << a->body;
        // AccountID appears in the answer when the operation has run, as the accepted types below
        // show with the same body, so its absence here means the request was stopped earlier.
        EXPECT_FALSE(j.contains("AccountID")) << a->body;
    }
    for (const std::string& accepted : std::initializer_list<std::string>{"Content-Type: application/json; charset=utf-8\r\n", "Content-Type: APPLICATION/Json\r\n"}) {
        SCOPED_TRACE(accepted);
        auto a = post(accepted);
        ASSERT_TRUE(a);
        EXPECT_TRUE(json::parse(a->body).contains("AccountID")) << a->body;
    }
}

}  // namespace
}  // namespace sandboxtest
