// The TLS client's own floor under a system OpenSSL configuration that allows anything (TLS 1.0,
// security level 0): servers with an old protocol or a weak certificate are refused before
// anything is sent; TLS 1.2 and 1.3 with a good certificate are accepted. Each case runs in a
// child process started with that configuration, since OpenSSL reads it once per process.
#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "service/HttpTransport.h"
#include "tests/service/TransportFixture.h"
#include "tests/support/ChildProcess.h"

extern char** environ;

using namespace std::chrono_literals;
using testsupport::TestCerts;
using nlohmann::json;
using testsupport::Outcome;
using testsupport::TestHttpServer;

namespace {

constexpr const char* kChild = "FAREPAY_TLS_FLOOR_CHILD";

constexpr const char* kPermissiveConfiguration = R"(openssl_conf = openssl_init
[openssl_init]
ssl_conf = ssl_section
[ssl_section]
system_default = system_default_section
[system_default_section]
MinProtocol = TLSv1
CipherString = DEFAULT@SECLEVEL=0
)";

struct Server {
    const char* name;
    std::string TestCerts::*cert;
    std::string TestCerts::*key;
    int minVersion, maxVersion;
    bool viaName;  // the address names TestCerts::kCnOnlyHost (resolved to loopback)
    bool accepted;
};

void PrintTo(const Server& s, std::ostream* os) { *os << s.name; }

class TlsFloor : public testsupport::BackendFixture, public ::testing::WithParamInterface<Server> {
protected:
    // Runs this very test again in a child process under the permissive configuration.
    void runInChild() {
        testsupport::TempDir confDir("farepay-tls-floor");
        const auto conf = confDir.path() / "openssl.cnf";
        std::ofstream(conf) << kPermissiveConfiguration;
        std::vector<std::string> childEnv;
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("OPENSSL_CONF=", 0) != 0) childEnv.emplace_back(*e);
        childEnv.push_back("OPENSSL_CONF=" + conf.string());
        childEnv.push_back(std::string(kChild) + "=1");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        testsupport::ChildProcess child;
        ASSERT_TRUE(child.start({"/proc/self/exe", std::string("--gtest_filter=") + info->test_suite_name() + "." +
                                                       info->name()},
                                childEnv, true));
        const std::string output = child.readAll();
        const int status = child.wait(60s);
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(WEXITSTATUS(status), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    }
};

TEST_P(TlsFloor, UnderAPermissiveSystemConfiguration) {
    if (!std::getenv(kChild)) return runInChild();
    const Server& s = GetParam();
    const TestCerts& certs = TestCerts::shared();
    // The server takes whatever its case needs, however weak.
    TestHttpServer server(certs.*s.cert, certs.*s.key, [&](SSL_CTX& context) {
        SSL_CTX_set_security_level(&context, 0);
        return SSL_CTX_set_cipher_list(&context, "DEFAULT@SECLEVEL=0") == 1 &&
               SSL_CTX_set_min_proto_version(&context, s.minVersion) == 1 &&
               SSL_CTX_set_max_proto_version(&context, s.maxVersion) == 1;
    });
    ASSERT_TRUE(server.ok()) << "the test server cannot offer " << s.name;
    server.reply("/Mavrin/api/taxi/ping", {200, "application/json", "{\"Status\":1}"});

    Endpoints e = endpoints();
    if (s.viaName) {
        const std::string port = std::to_string(server.port());
        e.taxiTls = std::string("https://") + TestCerts::kCnOnlyHost + ":" + port + "/Mavrin/api/taxi";
        e.tlsHost = TestCerts::kCnOnlyHost;
        e.resolve = {std::string(TestCerts::kCnOnlyHost) + ":" + port + ":127.0.0.1"};
    } else {
        e = Endpoints::forHost("127.0.0.1", http.port(), server.port());
        e.extraCaFile = certs.caFile;
    }
    backend = std::make_shared<BackendManager>(e, prefs);
    Outcome out = perform([](BackendManager& b, CompletionHandler h) {
        b.requestPostOneTimeWithUrl("/ping", json::object(), h, Delivery::MayRepeat);
    });
    if (s.accepted) {
        EXPECT_FALSE(out.error) << out.error->localizedDescription;
        ASSERT_TRUE(out.response);
        EXPECT_EQ((*out.response)["Status"], 1);
        EXPECT_EQ(server.requests().size(), 1u);
    } else {
        ASSERT_TRUE(out.error) << "accepted";
        // A network failure: the screens show their connection message for it.
        EXPECT_EQ(out.error->domain, kNetworkErrorDomain);
        EXPECT_TRUE(out.error->code == 35 || out.error->code == 60) << out.error->localizedDescription;
        EXPECT_TRUE(server.requests().empty());
    }
    backend.reset();  // its kept-alive connection would hold the server's stop
}

INSTANTIATE_TEST_SUITE_P(
    Servers, TlsFloor,
    ::testing::Values(
        Server{"Tls10", &TestCerts::serverCert, &TestCerts::serverKey, TLS1_VERSION, TLS1_VERSION, false, false},
        Server{"Tls11", &TestCerts::serverCert, &TestCerts::serverKey, TLS1_1_VERSION, TLS1_1_VERSION, false, false},
        Server{"Rsa1024", &TestCerts::rsa1024Cert, &TestCerts::rsa1024Key, TLS1_2_VERSION, TLS1_3_VERSION, false,
               false},
        Server{"Sha1Signature", &TestCerts::sha1Cert, &TestCerts::sha1Key, TLS1_2_VERSION, TLS1_3_VERSION, false,
               false},
        Server{"NameOnlyInCn", &TestCerts::cnOnlyCert, &TestCerts::cnOnlyKey, TLS1_2_VERSION, TLS1_3_VERSION, true,
               false},
        Server{"Tls12", &TestCerts::serverCert, &TestCerts::serverKey, TLS1_2_VERSION, TLS1_2_VERSION, false, true},
        Server{"Tls13", &TestCerts::serverCert, &TestCerts::serverKey, TLS1_3_VERSION, TLS1_3_VERSION, false, true}),
    [](const ::testing::TestParamInfo<Server>& server) { return std::string(server.param.name); });

}  // namespace
