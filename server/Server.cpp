#include "server/Server.h"

#include <httplib.h>

#include <chrono>
#include <fstream>

#include "server/Accounts.h"
#include "server/Avatar.h"
#include "server/Database.h"
#include "server/Log.h"
#include "server/Outbox.h"
#include "server/Payments.h"
#include "server/Routes.h"
#include "server/Seed.h"

namespace sandbox {

Server::Server(Options options) : options_(std::move(options)) {}

Server::~Server() { stop(); }

Database& Server::database() { return *db_; }
Outbox& Server::outbox() { return *outbox_; }
Accounts& Server::accounts() { return *accounts_; }
Payments& Server::payments() { return *payments_; }

namespace {

void configure(httplib::Server& s, const Options& o) {
    // Each keep-alive connection holds a worker for its life, so the pool must outnumber clients.
    int threads = o.threads;
    s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    s.set_keep_alive_max_count(100000);
    s.set_tcp_nodelay(true);  // headers and body go out in separate writes
    s.set_payload_max_length(o.payloadLimit);
    s.set_read_timeout(10, 0);
    s.set_write_timeout(10, 0);
}

int bindPort(httplib::Server& s, const std::string& host, int port) {
    if (port == 0) return s.bind_to_any_port(host);
    return s.bind_to_port(host, port) ? port : -1;
}

bool waitRunning(const httplib::Server& s) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!s.is_running()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

bool Server::start(std::string& error) {
    try {
        std::filesystem::create_directories(options_.dataDir);
        db_ = std::make_unique<Database>(options_.dataDir / "sandbox.db");
    } catch (const std::exception& e) {
        error = std::string("cannot open the data folder: ") + e.what();
        return false;
    }
    outbox_ = std::make_unique<Outbox>(*db_, options_.printOutbox && !options_.quiet);
    accounts_ = std::make_unique<Accounts>(*db_, *outbox_, options_.cipherKey);
    payments_ = std::make_unique<Payments>(*db_, *accounts_);
    if (options_.seedDemo) {
        try {
            seedDemo(*db_, *accounts_, *payments_, options_.dataDir);
        } catch (const std::exception& e) {
            error = std::string("demo seed failed: ") + e.what();
            return false;
        }
    }

    if (!std::filesystem::exists(options_.certFile) || !std::filesystem::exists(options_.keyFile)) {
        error = "certificate or key not found (" + options_.certFile.string() + ", " + options_.keyFile.string() +
                "); run `make certs`";
        return false;
    }
    http_ = std::make_unique<httplib::Server>();
    tls_ = std::make_unique<httplib::SSLServer>(options_.certFile.c_str(), options_.keyFile.c_str());
    if (!tls_->is_valid()) {
        error = "cannot load the TLS certificate or key";
        return false;
    }
    configure(*http_, options_);
    configure(*tls_, options_);
    Routes::install(*this, *http_, *tls_);

    httpPort_ = bindPort(*http_, options_.bind, options_.httpPort);
    if (httpPort_ <= 0) {
        error = "cannot listen on " + options_.bind + ":" + std::to_string(options_.httpPort);
        return false;
    }
    {
        // Pictures are addressed on loopback, where the sandbox's own pages are served.
        std::string host = options_.bind;
        if (host.empty() || host == "0.0.0.0" || host == "::") host = "127.0.0.1";
        if (host.find(':') != std::string::npos) host = "[" + host + "]";
        accounts_->setAvatarBase("http://" + host + ":" + std::to_string(httpPort_) + kAvatarPath);
    }
    tlsPort_ = bindPort(*tls_, options_.bind, options_.tlsPort);
    if (tlsPort_ <= 0) {
        error = "cannot listen on " + options_.bind + ":" + std::to_string(options_.tlsPort);
        http_.reset();
        return false;
    }
    httpThread_ = std::thread([this] { http_->listen_after_bind(); });
    tlsThread_ = std::thread([this] { tls_->listen_after_bind(); });
    if (!waitRunning(*http_) || !waitRunning(*tls_)) {
        error = "the listeners did not start";
        stop();
        return false;
    }
    if (!options_.portsFile.empty()) {
        auto tmp = options_.portsFile;
        tmp += ".tmp";
        {
            std::ofstream out(tmp);
            out << "http=" << httpPort_ << "\ntls=" << tlsPort_ << "\n";
        }
        std::error_code ec;
        std::filesystem::rename(tmp, options_.portsFile, ec);
        if (ec) {
            error = "cannot write " + options_.portsFile.string();
            stop();
            return false;
        }
    }
    logLine("listening http=" + std::to_string(httpPort_) + " tls=" + std::to_string(tlsPort_));
    return true;
}

void Server::stop() {
    if (http_) http_->stop();
    if (tls_) tls_->stop();
    if (httpThread_.joinable()) httpThread_.join();
    if (tlsThread_.joinable()) tlsThread_.join();
}

}  // namespace sandbox
