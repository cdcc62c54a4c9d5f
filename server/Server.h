#pragma once
// The sandbox payment server: plain HTTP on the general, driver and taxi bases, TLS for the
// one-time payment, SQLite storage. Start it in-process on port 0 and ask for the bound ports.

#include <atomic>
#include <memory>
#include <string>

#include "server/Options.h"

struct ssl_ctx_st;

namespace sandbox {

class Database;
class Outbox;
class Accounts;
class Payments;
class Router;
class Listener;

class Server {
public:
    explicit Server(Options options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the data folder, seeds when asked, binds both listeners and serves on background
    // threads. False with a message when anything fails (nothing is left running then).
    bool start(std::string& error);
    void stop();

    int httpPort() const { return httpPort_; }
    // Connections the two listeners hold now, whatever they are doing.
    std::size_t openConnections() const;
    int tlsPort() const { return tlsPort_; }
    const Options& options() const { return options_; }

    Database& database();
    Outbox& outbox();
    Accounts& accounts();
    Payments& payments();
    // Requests that ended in an unexpected exception (answered with HTTP 500).
    long serverErrors() const { return serverErrors_; }
    void countServerError() { ++serverErrors_; }

private:
    Options options_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<Outbox> outbox_;
    std::unique_ptr<Accounts> accounts_;
    std::unique_ptr<Payments> payments_;
    struct TlsContextFree {
        void operator()(ssl_ctx_st* ctx) const;
    };
    std::unique_ptr<ssl_ctx_st, TlsContextFree> tlsContext_;
    std::unique_ptr<Router> http_, tls_;
    std::unique_ptr<Listener> httpListener_, tlsListener_;
    int httpPort_ = 0, tlsPort_ = 0;
    std::atomic<long> serverErrors_{0};
    friend class Routes;
};

}  // namespace sandbox
