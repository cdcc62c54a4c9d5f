/*
 * Builds the sandbox's parts in order of dependence and runs them behind two listeners, one plain
 * and one TLS. start() opens the database, creates the services on top of it, seeds if asked,
 * loads the certificate, installs the routes, and binds both ports before either listener starts.
 * A failing step fills `error` and returns false, leaving what was already built to the
 * destructor. Both listeners get the same limits, taken from the options.
 */
#include "server/Server.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "server/Accounts.h"
#include "server/Avatar.h"
#include "server/Database.h"
#include "server/Listener.h"
#include "server/Log.h"
#include "server/Outbox.h"
#include "server/Payments.h"
#include "server/PrivateFiles.h"
#include "server/Router.h"
#include "server/Routes.h"
#include "server/Seed.h"

namespace sandbox {

// Nothing is opened here; all work that can fail waits for start().
Server::Server(Options options) : options_(std::move(options)) {}

Server::~Server() { stop(); }

// These four references are valid only once start() has created the objects; before that the
// pointers are null.
Database& Server::database() { return *db_; }
Outbox& Server::outbox() { return *outbox_; }
Accounts& Server::accounts() { return *accounts_; }
Payments& Server::payments() { return *payments_; }

namespace {

void configure(Router& s, const Options& o) {
    s.set_payload_max_length(o.payloadLimit);
    // Only for the "Keep-Alive" answer header: the listener keeps connections.
    s.set_keep_alive_timeout(std::max<time_t>(1, std::chrono::duration_cast<std::chrono::seconds>(o.idleTimeout).count()));
    s.set_keep_alive_max_count(100000);
}

ListenerSettings listenerSettings(const Options& o) {
    // Each listener is given these numbers in full; they are not divided between the two.
    ListenerSettings l;
    l.limits.maxBody = o.payloadLimit;
    l.limits.maxHeaderBytes = o.maxHeaderBytes;
    l.limits.maxHeaderCount = o.maxHeaderCount;
    l.headDeadline = o.headDeadline;
    l.requestDeadline = o.requestDeadline;
    l.idleTimeout = o.idleTimeout;
    l.writeDeadline = o.writeDeadline;
    l.maxConnections = o.maxConnections;
    l.workers = o.threads;
    return l;
}

// TLS 1.2 and later, no renegotiation, no compression.
SSL_CTX* tlsContext(const Options& o) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // A write may stop after part of the data, and a retry may pass the same bytes from another
    // address, as happens when a buffer is reallocated between attempts.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_use_certificate_chain_file(ctx, o.certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, o.keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx) != 1) {
        SSL_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

}  // namespace

void Server::TlsContextFree::operator()(ssl_ctx_st* ctx) const { SSL_CTX_free(ctx); }

bool Server::start(std::string& error) {
    try {
        if (!createPrivateDirectories(options_.dataDir))
            throw std::runtime_error("cannot create " + options_.dataDir.string());
        makePrivateTree(options_.dataDir);
        db_ = std::make_unique<Database>(options_.dataDir / "sandbox.db");
    } catch (const std::exception& e) {
        error = std::string("cannot open the data folder: ") + e.what();
        return false;
    }
    // Quiet wins over the request to print the outbox.
    outbox_ = std::make_unique<Outbox>(*db_, options_.printOutbox && !options_.quiet);
    accounts_ = std::make_unique<Accounts>(*db_, *outbox_, options_.cipherKey);
    payments_ = std::make_unique<Payments>(*db_, *accounts_);
    // Seeding runs before any listener exists, so no request can meet half-filled data.
    if (options_.seedDemo) {
        try {
            seedDemo(*db_, *accounts_, *payments_, options_.dataDir);
        } catch (const std::exception& e) {
            error = std::string("demo seed failed: ") + e.what();
            return false;
        }
    }

    // Checked apart from loading so that a missing file is reported with both paths, and an
    // unusable one with the message below.
    if (!std::filesystem::exists(options_.certFile) || !std::filesystem::exists(options_.keyFile)) {
        error = "certificate or key not found (" + options_.certFile.string() + ", " + options_.keyFile.string() +
                "); run `make certs`";
        return false;
    }
    tlsContext_.reset(tlsContext(options_));
    if (!tlsContext_) {
        error = "cannot load the TLS certificate or key";
        return false;
    }
    http_ = std::make_unique<Router>();
    tls_ = std::make_unique<Router>();
    configure(*http_, options_);
    configure(*tls_, options_);
    // The handlers keep references to the accounts, payments and outbox, so these must exist by
    // now and outlive both routers.
    Routes::install(*this, *http_, *tls_);
    httpListener_ = std::make_unique<Listener>(*http_, listenerSettings(options_), Routes::refusalBody);
    tlsListener_ = std::make_unique<Listener>(*tls_, listenerSettings(options_), Routes::refusalBody, tlsContext_.get());

    // The port that bind() returns, not the one in the options, goes into picture addresses, the
    // ports file and the log.
    httpPort_ = httpListener_->bind(options_.bind, options_.httpPort, error);
    if (httpPort_ <= 0) return false;
    {
        // Pictures are addressed on loopback, where the sandbox's own pages are served.
        std::string host = options_.bind;
        if (host.empty() || host == "0.0.0.0" || host == "::") host = "127.0.0.1";
        if (host.find(':') != std::string::npos) host = "[" + host + "]";
        accounts_->setAvatarBase("http://" + host + ":" + std::to_string(httpPort_) + kAvatarPath);
    }
    tlsPort_ = tlsListener_->bind(options_.bind, options_.tlsPort, error);
    // Neither listener has started yet, so a TLS port that can't be bound doesn't leave plain HTTP
    // serving alone.
    if (tlsPort_ <= 0) return false;
    httpListener_->start();
    tlsListener_->start();
    if (!options_.portsFile.empty()) {
        // Written under a temporary name and then renamed, so a program waiting for the ports file
        // doesn't read half of it. The inner block closes the stream before the rename.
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
            // Both listeners are running by this point, so this failure has to stop them, unlike
            // the earlier ones.
            stop();
            return false;
        }
    }
    logLine("listening http=" + std::to_string(httpPort_) + " tls=" + std::to_string(tlsPort_));
    return true;
}

std::size_t Server::openConnections() const {
    // A listener that was never created counts as 0, so this can be called before start().
    return (httpListener_ ? httpListener_->connections() : 0) + (tlsListener_ ? tlsListener_->connections() : 0);
}

// The null checks cover a start() that failed early or never ran. After a failed rename this runs
// twice, from start() and from the destructor, so stopping a listener must be repeatable.
void Server::stop() {
    if (httpListener_) httpListener_->stop();
    if (tlsListener_) tlsListener_->stop();
}

}  // namespace sandbox
