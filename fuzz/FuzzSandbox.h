#pragma once
// The sandbox for fuzz targets: a demo-seeded database in a temporary folder, the real routes
// on routers of their own that are fed requests from memory, never through a socket, and a
// driver session opened first so that the placeholders @MSCODE@, @PHONE@ and @NOW@ in a request
// reach the operations behind the session check.

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "server/Log.h"
#include "server/Router.h"
#include "server/Routes.h"
#include "server/Seed.h"
#include "server/Server.h"
#include "service/crypto/Crypto.h"

namespace fuzz {

struct Response {
    int status = 0;
    std::string body;
};

// The body of a chunked answer without its framing.
inline std::string unchunked(const std::string& framed) {
    std::string body;
    for (std::size_t at = 0; at < framed.size();) {
        const auto line = framed.find("\r\n", at);
        if (line == std::string::npos) break;
        const std::size_t size = std::strtoul(framed.c_str() + at, nullptr, 16);
        if (size == 0) break;
        body.append(framed, line + 2, size);
        at = line + 2 + size + 2;
    }
    return body;
}

inline Response parseResponse(const std::string& raw) {
    Response r;
    if (raw.rfind("HTTP/1.1 ", 0) == 0) r.status = std::atoi(raw.c_str() + 9);
    const auto split = raw.find("\r\n\r\n");
    if (split != std::string::npos) r.body = raw.substr(split + 4);
    if (split != std::string::npos && raw.substr(0, split).find("Transfer-Encoding: chunked") != std::string::npos)
        r.body = unchunked(r.body);
    return r;
}

inline std::string transDate() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%y%m%d%H%M%S", &tm);
    return buf;
}

inline void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

class Sandbox {
public:
    Sandbox() { open(); }
    ~Sandbox() { close(); }

    // Every input adds to the database (accounts, payments, outbox messages), so answers that
    // list them grow and each run gets slower; a fresh sandbox every so often keeps a long run's
    // speed, and any input's effect short-lived.
    void renewEvery(long runs) {
        if (++runs_ % runs != 0) return;
        close();
        open();
    }

    // A request with a Content-Length body, as a loopback client sends it to the sandbox's port.
    std::string request(const std::string& method, const std::string& path, const std::string& type,
                        const std::string& body) const {
        std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->httpPort()) + "\r\n";
        if (!type.empty()) r += "Content-Type: " + type + "\r\n";
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        return r;
    }
    // The placeholders replaced by the live session's values.
    void fillIn(std::string& text) const {
        replaceAll(text, "@MSCODE@", mscode_);
        replaceAll(text, "@PHONE@", sandbox::demo::DriverPhone);
        replaceAll(text, "@NOW@", transDate());
        replaceAll(text, "@PORT@", std::to_string(server_->httpPort()));
    }
    // The whole answer (status line, headers, body) of the plain or the TLS listener's routes.
    std::string respond(bool overTls, const std::string& raw) {
        auto answer = (overTls ? tls_ : http_)->respond(raw, peer_, false);
        FUZZ_CHECK(answer.finish());  // a streamed body made to its end
        return answer.bytes;
    }
    long serverErrors() const { return server_->serverErrors(); }

private:
    void open() {
        sandbox::setLogQuiet(true);
        const auto base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                              : std::filesystem::temp_directory_path();
        dir_ = base / ("farepay-fuzz-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        sandbox::Options o;
        o.httpPort = 0;
        o.tlsPort = 0;
        o.threads = 1;
        o.dataDir = dir_;
        o.certFile = std::filesystem::path(FAREPAY_CERT_DIR) / "server.crt";
        o.keyFile = std::filesystem::path(FAREPAY_CERT_DIR) / "server.key";
        o.seedDemo = true;
        o.quiet = true;
        o.printOutbox = false;
        // start() opens and seeds the storage; its own listeners stay idle on loopback.
        server_ = std::make_unique<sandbox::Server>(o);
        std::string error;
        if (!server_->start(error)) {
            std::fprintf(stderr, "sandbox: %s\n", error.c_str());
            std::abort();
        }
        http_ = std::make_unique<sandbox::Router>();
        tls_ = std::make_unique<sandbox::Router>();
        sandbox::Routes::install(*server_, *http_, *tls_);
        peer_ = {"127.0.0.1", "127.0.0.1", 50000, server_->httpPort()};

        std::string password = crypto::md5Hex(sandbox::demo::DriverPassword);
        for (auto& c : password) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const nlohmann::json login = {
            {"AccountName", sandbox::demo::DriverPhone}, {"Password", password}, {"TransDate", transDate()}};
        const auto r = parseResponse(respond(false, request("POST", "/Mavrin/api/driver/login", "application/json", login.dump())));
        const auto reply = nlohmann::json::parse(r.body, nullptr, false);
        FUZZ_CHECK(reply.is_object() && reply.value("mscode", "") != "");
        mscode_ = reply["mscode"];
    }
    void close() {
        http_.reset();
        tls_.reset();
        server_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    long runs_ = 0;
    std::filesystem::path dir_;
    std::unique_ptr<sandbox::Server> server_;
    std::unique_ptr<sandbox::Router> http_, tls_;  // their routes hold on to server_
    sandbox::Peer peer_;
    std::string mscode_;
};

}  // namespace fuzz
