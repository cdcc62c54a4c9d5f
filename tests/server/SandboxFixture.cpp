/*
 * Runs a real server inside the test process and gives tests helpers that talk to it over HTTP and
 * TLS. SetUp fills in the options, lets the test change them, starts the server and then builds
 * the clients on the ports it reports; TearDown undoes this in reverse. The JSON helpers check
 * status and content type themselves, so tests look only at the fields. Sign-in and registration
 * are built on those helpers, and registration also reads the activation code straight from the
 * server's outbox. The certificates are shared by all tests of the process, while each test has
 * its own data folder.
 */
#include "tests/server/SandboxFixture.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>

#include "platform/Text.h"
#include "server/Log.h"
#include "server/Outbox.h"
#include "server/Seed.h"
#include "service/crypto/Crypto.h"

namespace sandboxtest {

// The two random numbers in the name keep test processes running side by side out of each other's
// folders.
TempDir::TempDir() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / ("farepay-sandbox-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure instead of throwing; an exception leaving a
    // destructor would end the process.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// The statics are initialised in order on the first call, so the folder exists before the script
// writes into it. The result is remembered: after a failure every later call throws again without
// another run of the script. The folder goes when the process exits.
const std::filesystem::path& certDir() {
    static TempDir dir;
    static bool made = [] {
        std::string cmd = std::string(FAREPAY_SOURCE_DIR) + "/scripts/make-certs.sh '" + dir.path.string() + "'";
        return std::system(cmd.c_str()) == 0;
    }();
    if (!made) throw std::runtime_error("scripts/make-certs.sh failed");
    return dir.path;
}

// md5Hex already gives upper-case digits, so only md5Lower has to convert.
std::string md5Upper(const std::string& text) { return crypto::md5Hex(text); }

std::string md5Lower(const std::string& text) { return platform::asciiLower(crypto::md5Hex(text)); }

std::string cipher(const std::string& text, const std::string& key) {
    // Cut to 24 bytes here, so a longer key gives the same text as its first 24 bytes.
    auto r = crypto::tripleDesEcb(true, key.substr(0, 24), text);
    return crypto::base64Encode(r.bytes);
}

std::string transDate() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Twelve digits and the terminating NUL need 13 bytes.
    char buf[16];
    std::strftime(buf, sizeof buf, "%y%m%d%H%M%S", &tm);
    return buf;
}

void SandboxTest::SetUp() {
    sandbox::setLogQuiet(true);
    sandbox::Options o;
    // Port 0 asks for a free port, so the real numbers are known only after start(). That is why
    // the clients are built last.
    o.httpPort = 0;
    o.tlsPort = 0;
    o.dataDir = dir_.path / "data";
    o.certFile = certDir() / "server.crt";
    o.keyFile = certDir() / "server.key";
    o.seedDemo = true;
    o.quiet = true;
    // Called after the defaults and before the server is built, so an override can change any of
    // them and still take effect.
    adjust(o);
    server_ = std::make_unique<sandbox::Server>(o);
    std::string error;
    // A failure here leaves both clients null. GoogleTest then skips the test body but still runs
    // TearDown.
    ASSERT_TRUE(server_->start(error)) << error;
    http_ = std::make_unique<httplib::Client>("127.0.0.1", server_->httpPort());
    http_->set_keep_alive(true);
    https_ = std::make_unique<httplib::SSLClient>("127.0.0.1", server_->tlsPort());
    // Only the test CA is given, so a TLS request also proves that the server presents the
    // certificate signed by it.
    https_->set_ca_cert_path((certDir() / "ca.crt").c_str());
    https_->enable_server_certificate_verification(true);
}

void SandboxTest::TearDown() {
    // The clients go first, which closes their kept-alive connections before the server stops.
    http_.reset();
    https_.reset();
    if (server_) server_->stop();
}

// Turns an answer into JSON and records a test failure, without throwing, when there is no answer,
// the content type differs or the body does not parse.
static json decode(const httplib::Result& r) {
    if (!r) {
        ADD_FAILURE() << "no response: " << httplib::to_string(r.error());
        return json();
    }
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8");
    auto j = json::parse(r->body, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r->body;
    return j;
}

json SandboxTest::post(const std::string& path, const json& body) {
    auto r = http_->Post(path, body.dump(), "application/json");
    // With no answer there is no status to read; decode() reports that case.
    if (r) {
        EXPECT_EQ(r->status, 200) << path << ": " << r->body;
    }
    return decode(r);
}

httplib::Result SandboxTest::postRaw(const std::string& path, const std::string& body, const std::string& type) {
    return http_->Post(path, body, type);
}

json SandboxTest::postTls(const std::string& path, const json& body) {
    auto r = https_->Post(path, body.dump(), "application/json");
    if (r) {
        EXPECT_EQ(r->status, 200) << path << ": " << r->body;
    }
    return decode(r);
}

SessionValues SandboxTest::loginDemo() {
    auto r = post("/Mavrin/api/driver/login", {{"AccountName", sandbox::demo::DriverPhone},
                                               {"Password", md5Lower(sandbox::demo::DriverPassword)},
                                               {"TransDate", transDate()}});
    // A missing ResponseCode reads as -100 and so fails the check.
    EXPECT_GE(r.value("ResponseCode", -100), 0) << r.dump();
    SessionValues s;
    // The default also picks the type: 0LL makes value() read a long long rather than an int.
    s.accountId = r.value("AccountID", 0LL);
    s.passwordKey = r.value("PasswordKey", "");
    s.sessionKey = r.value("SessionKey", "");
    s.mscode = r.value("mscode", "");
    s.account = sandbox::demo::DriverPhone;
    return s;
}

// The code of the first message of this kind among at most 20 that the outbox returns for the
// phone; empty when none matches.
std::string SandboxTest::lastOutboxCode(const std::string& phone, const std::string& kind) {
    for (const auto& m : server_->outbox().forPhone(phone, 20))
        if (m.kind == kind) return m.code;
    return {};
}

std::string SandboxTest::registerAndActivate(const std::string& phone, const std::string& password) {
    auto r = post("/Mavrin/api/driver/register", {{"AccountName", phone},
                                                  {"Password", md5Upper(password)},
                                                  {"TransDate", transDate()},
                                                  {"FullName", "Trần Thị Bình"},
                                                  {"Email", "binh@example.com"},
                                                  {"Passport", "079123456789"}});
    EXPECT_EQ(r["ResponseCode"], 1) << r.dump();
    auto code = lastOutboxCode(phone, "activation");
    EXPECT_EQ(code.size(), 6u);
    // The code itself is not sent, but the MD5 of phone and code joined: for 0912345678 and 123456
    // that is the hash of "0912345678123456".
    r = post("/Mavrin/api/driver/activate",
             {{"AccountName", phone}, {"VerifyCode", md5Upper(phone + code)}, {"TransDate", transDate()}});
    EXPECT_EQ(r["ResponseCode"], 1) << r.dump();
    return phone;
}

}  // namespace sandboxtest
