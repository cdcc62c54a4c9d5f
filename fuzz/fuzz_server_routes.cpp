// The sandbox's request handlers, reached through its real routes: the requests are handed to
// the HTTP server's request processing from memory, never through a socket. The storage is a
// demo-seeded database in a temporary folder, and a driver session is opened first so that the
// placeholders @MSCODE@, @PHONE@ and @NOW@ in a body reach the operations behind the session check.
//
// Input: one byte choosing the route, method and content type; for the last route choice a line
// with a path of its own; then the body.

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "server/Log.h"
#include "server/Routes.h"
#include "server/Seed.h"
#include "server/Server.h"
#include "service/crypto/Crypto.h"

namespace {

// One request's bytes in, the response's bytes out, seen as a loopback client.
class MemoryStream : public httplib::Stream {
public:
    explicit MemoryStream(std::string request) : in_(std::move(request)) {}
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        const size_t n = std::min(size, in_.size() - position_);
        in_.copy(ptr, n, position_);
        position_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        out_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 50000;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 42358;
    }
    socket_t socket() const override { return INVALID_SOCKET; }
    const std::string& output() const { return out_; }

private:
    std::string in_;
    size_t position_ = 0;
    std::string out_;
};

class MemoryServer : public httplib::Server {
public:
    // The whole response (status line, headers, body).
    std::string handle(const std::string& request) {
        MemoryStream stream(request);
        bool closed = false;
        process_request(stream, true, closed, [](httplib::Request&) {});
        return stream.output();
    }
};

struct Response {
    int status = 0;
    std::string body;
};

Response parseResponse(const std::string& raw) {
    Response r;
    if (raw.rfind("HTTP/1.1 ", 0) == 0) r.status = std::atoi(raw.c_str() + 9);
    const auto split = raw.find("\r\n\r\n");
    if (split != std::string::npos) r.body = raw.substr(split + 4);
    return r;
}

std::string request(const std::string& method, const std::string& path, const std::string& type,
                    const std::string& body) {
    std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!type.empty()) r += "Content-Type: " + type + "\r\n";
    r += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return r;
}

std::string transDate() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%y%m%d%H%M%S", &tm);
    return buf;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

struct Sandbox {
    std::filesystem::path dir;
    std::unique_ptr<sandbox::Server> server;
    MemoryServer http, tls;
    std::string mscode;

    Sandbox() {
        sandbox::setLogQuiet(true);
        const auto base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                              : std::filesystem::temp_directory_path();
        dir = base / ("farepay-fuzz-routes-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        sandbox::Options o;
        o.httpPort = 0;
        o.tlsPort = 0;
        o.threads = 1;
        o.dataDir = dir;
        o.certFile = std::filesystem::path(FAREPAY_CERT_DIR) / "server.crt";
        o.keyFile = std::filesystem::path(FAREPAY_CERT_DIR) / "server.key";
        o.seedDemo = true;
        o.quiet = true;
        o.printOutbox = false;
        // start() opens and seeds the storage; its own listeners stay idle on loopback.
        server = std::make_unique<sandbox::Server>(o);
        std::string error;
        if (!server->start(error)) {
            std::fprintf(stderr, "sandbox: %s\n", error.c_str());
            std::abort();
        }
        sandbox::Routes::install(*server, http, tls);

        std::string password = crypto::md5Hex(sandbox::demo::DriverPassword);
        for (auto& c : password) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const nlohmann::json login = {{"AccountName", sandbox::demo::DriverPhone},
                                      {"Password", password},
                                      {"TransDate", transDate()}};
        const auto r = parseResponse(
            http.handle(request("POST", "/Mavrin/api/driver/login", "application/json", login.dump())));
        const auto reply = nlohmann::json::parse(r.body, nullptr, false);
        FUZZ_CHECK(reply.is_object() && reply.value("mscode", "") != "");
        mscode = reply["mscode"];
    }
    ~Sandbox() {
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const char* const kPaths[] = {
    "/Mavrin/api/general/version",      "/Mavrin/api/driver/register",    "/Mavrin/api/driver/activate",
    "/Mavrin/api/driver/resendactivecode", "/Mavrin/api/driver/login",    "/Mavrin/api/driver/checkaccount",
    "/Mavrin/api/driver/getaccount",    "/Mavrin/api/driver/reset",       "/Mavrin/api/driver/changepass",
    "/Mavrin/api/driver/history",       "/Mavrin/api/taxi/checkaccountinfo", "/Mavrin/api/taxi/login",
    "/Mavrin/api/taxi/payment",         "/Mavrin/api/taxi/paymentqrontime", "/sandbox/outbox",
    "/sandbox/otp",
};
constexpr std::size_t kRouteChoices = std::size(kPaths) + 1;  // the last: a path from the input

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Sandbox sandbox;
    fuzz::Input in(data, size);
    const std::uint8_t choice = in.byte();
    const std::size_t route = (choice & 0x1F) % kRouteChoices;
    const bool get = (choice & 0x20) != 0;
    const bool overTls = (choice & 0x40) != 0;
    const bool json = (choice & 0x80) == 0;
    std::string path = route < std::size(kPaths) ? kPaths[route] : std::string(in.line());
    std::string body(in.rest());
    for (std::string* text : {&path, &body}) {
        replaceAll(*text, "@MSCODE@", sandbox.mscode);
        replaceAll(*text, "@PHONE@", sandbox::demo::DriverPhone);
        replaceAll(*text, "@NOW@", transDate());
    }

    const long errorsBefore = sandbox.server->serverErrors();
    MemoryServer& listener = overTls ? sandbox.tls : sandbox.http;
    const Response r = parseResponse(
        listener.handle(request(get ? "GET" : "POST", path, json ? "application/json" : "text/plain", body)));

    // No request may end in an unexpected exception (answered 500).
    FUZZ_CHECK(sandbox.server->serverErrors() == errorsBefore);
    FUZZ_CHECK(r.status != 500);
    // Every answer the handlers give is one JSON object the application can read.
    if (!r.body.empty()) {
        const auto reply = nlohmann::json::parse(r.body, nullptr, false);
        FUZZ_CHECK(reply.is_object());
    }
    return 0;
}
