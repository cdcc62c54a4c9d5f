#pragma once
// A raw-socket server on a free loopback port that stands between the application and a real
// server and misbehaves on request: it refuses connections, closes in the middle of a response,
// stalls, answers a TLS client with bytes that are no TLS, sends a body of several megabytes,
// answers 500 with JSON, forwards a request and drops the reply, or forwards it late. Without a fault it forwards
// each request to the upstream (plain or TLS) and keeps the client's connection alive, as a
// real server does. Every complete request that arrives is recorded before the fault is applied.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

enum class Fault {
    None,              // forward to the upstream, keep the connection
    Refuse,            // the port is bound but not listening: connections are refused
    CloseMidResponse,  // a status line, headers and part of the body, then the connection closes
    Stall,             // the request is read and never answered (until the client gives up)
    GarbageTls,        // whatever arrives, the answer is bytes no TLS client accepts, then close
    HugeBody,          // 200, application/json, several megabytes that are not valid JSON
    Error500Json,      // 500 with a JSON body that would read as a success
    DropReply,         // forward to the upstream (it acts on the request), then close unanswered
    HoldReply,         // forward to the upstream, then hold the client unanswered (until it goes)
    DeliverLate,       // hold the request (setLateBy), then forward it, whether the client waited or not
    DropRequest,       // the request is read and the connection closed: it never reaches the upstream
};

struct ProxiedRequest {
    std::string method;
    std::string path;
    std::string body;
};

class MisbehavingServer {
public:
    static constexpr std::size_t kHugeBodyBytes = 6 * 1024 * 1024;

    // `upstreamPort` 0: no upstream (a request that would be forwarded is answered 502).
    explicit MisbehavingServer(Fault fault = Fault::None, int upstreamPort = 0, bool upstreamTls = false);
    ~MisbehavingServer();
    MisbehavingServer(const MisbehavingServer&) = delete;
    MisbehavingServer& operator=(const MisbehavingServer&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }

    // The fault for requests whose path ends with `pathSuffix` ("" for all); every other request
    // is forwarded. Refuse and GarbageTls act on whole connections and ignore the suffix; Refuse
    // also ends the connections that are open. Called from the test's thread only.
    void setFault(Fault fault, std::string pathSuffix = {});
    // How long DeliverLate holds a request before it reaches the upstream.
    void setLateBy(std::chrono::milliseconds late);
    // Requests held by DeliverLate that have not reached the upstream yet.
    std::size_t held() const;
    // One more fault beside the current one, for requests whose path ends with `pathSuffix`
    // (checked first), to a request with `probability`. Request faults only (not Refuse or
    // GarbageTls); the next setFault clears it.
    void alsoFault(Fault fault, std::string pathSuffix, double probability = 1.0);

    std::vector<ProxiedRequest> requests() const;
    // Requests whose path ends with `suffix`.
    std::size_t count(const std::string& suffix) const;
    // Waits (deadline `timeout`) until at least `n` requests or TLS attempts have arrived.
    bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    std::size_t tlsAttempts() const { return tlsAttempts_; }

    void stop();

private:
    void listenNow();
    void refuseNow();
    void acceptLoop();
    void serve(int fd);
    bool forward(const std::string& request, std::string& response);
    Fault faultFor(const std::string& path) const;
    void track(int fd, bool add);

    int listenFd_ = -1;
    int wakeFd_[2] = {-1, -1};
    int port_ = 0;
    const int upstreamPort_;
    const bool upstreamTls_;
    bool listening_ = false;
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    Fault fault_;
    std::string faultPath_;
    struct AlsoFault {
        std::string suffix;
        Fault fault;
        double probability;
    };
    std::vector<AlsoFault> alsoFaults_;
    mutable std::mt19937 chance_{22};
    bool stopping_ = false;
    std::vector<ProxiedRequest> requests_;
    std::vector<int> open_;  // client connections, shut down by stop()
    std::vector<std::thread> workers_;
    std::atomic<std::size_t> tlsAttempts_{0};
    std::chrono::milliseconds lateBy_{2000};
    std::size_t held_ = 0;
    std::condition_variable stopped_;
};

}  // namespace testsupport
