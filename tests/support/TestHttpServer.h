#pragma once
// A capturing HTTP or HTTPS server on a free loopback port. It records every request (method,
// path, query, headers, body) before answering, and answers each path with a configured status,
// content type and body. An answer can be held back until the test releases it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}
struct ssl_ctx_st;  // OpenSSL's SSL_CTX

namespace testsupport {

struct RecordedRequest {
    std::string method;
    std::string path;    // without the query
    std::string query;   // as sent ("a=1&b=x%20y"), decoded pairs in `params`
    std::multimap<std::string, std::string> params;
    std::vector<std::pair<std::string, std::string>> headers;  // names as received
    std::string body;
    int remotePort = 0;  // the client's port: equal ports mean one reused connection

    // The first header of that name (case-insensitive), if any.
    std::optional<std::string> header(const std::string& name) const;
    std::size_t headerCount(const std::string& name) const;
    // The body as JSON; a discarded value when it is not JSON.
    nlohmann::json json() const;
};

struct Reply {
    int status = 200;
    std::string contentType = "application/json";  // empty: no Content-Type header
    std::string body = "{}";
};

class TestHttpServer {
public:
    // Plain HTTP. `oneAtATime`: connections are served one after another in the order they were
    // made, each closed after one answer, so requests are recorded in the order the client sent
    // them even over parallel connections.
    explicit TestHttpServer(bool oneAtATime = false);
    TestHttpServer(const std::string& certFile, const std::string& keyFile);  // HTTPS
    // HTTPS whose TLS context `configure` sets up before the certificate is loaded (a protocol
    // range, a security level); false from it leaves the server not ok().
    TestHttpServer(const std::string& certFile, const std::string& keyFile,
                   const std::function<bool(ssl_ctx_st& context)>& configure);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    // "http://127.0.0.1:PORT" (or https).
    std::string origin() const;

    void reply(const std::string& path, Reply r);
    void setDefaultReply(Reply r);

    // Answers to `path` wait until release() (or the server stops); with `bodyContains`, only
    // those to requests whose body holds that text (the others are answered at once).
    void hold(const std::string& path, const std::string& bodyContains = {});
    void release();

    std::vector<RecordedRequest> requests() const;
    // Waits (up to `timeout`) until at least `count` requests have arrived.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    std::optional<RecordedRequest> lastRequest() const;
    void clearRequests();

    void stop();

private:
    void start();

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    bool tls_ = false;
    bool oneAtATime_ = false;

    mutable std::mutex mutex_;
    std::condition_variable released_;
    mutable std::condition_variable arrived_;
    std::map<std::string, Reply> replies_;
    Reply defaultReply_;
    std::map<std::string, std::string> held_;  // path → text a held body contains
    bool stopping_ = false;
    bool loopEnded_ = false;
    std::condition_variable loopState_;
    std::vector<RecordedRequest> requests_;
};

}  // namespace testsupport
