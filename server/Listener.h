#pragma once
// One listening socket, its connections on one event loop. A connection holds no thread while it
// handshakes, sends its request or waits for its next one: the loop reads and frames requests
// under deadlines and limits, and only complete requests go to the worker threads, which run the
// routes. So clients that send slowly or not at all cost a socket each, never a worker; when the
// sockets run short, the longest-idle connections are closed first. A streamed answer's body is
// made a few parts at a time whenever the client has taken the last ones, so a client that reads
// slowly holds neither a worker nor more than those parts.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/RequestReader.h"
#include "server/Router.h"

using SSL_CTX = struct ssl_ctx_st;

namespace sandbox {

struct ListenerSettings {
    RequestLimits limits;
    // From a request's first byte (or a TLS connection's accept) to the end of its head.
    std::chrono::milliseconds headDeadline{5000};
    // From a request's first byte to the end of its body.
    std::chrono::milliseconds requestDeadline{10000};
    // A kept-alive connection waiting for its next request.
    std::chrono::milliseconds idleTimeout{5000};
    // Sending one answer.
    std::chrono::milliseconds writeDeadline{10000};
    std::size_t maxConnections = 8192;
    int workers = 16;
};

class Listener {
public:
    // `refusal(status)` gives the JSON body of an answer the listener makes itself (413, 431, 408…).
    // `tls` (kept by the caller) makes this a TLS listener.
    Listener(Router& router, ListenerSettings settings, std::function<std::string(int)> refusal,
             SSL_CTX* tls = nullptr);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds and listens; the bound port, or -1 with `error`.
    int bind(const std::string& host, int port, std::string& error);
    // Starts the loop and the workers.
    void start();
    // Closes every connection; a request being answered is finished first.
    void stop();

    // Connections open now (tests).
    std::size_t connections() const;

private:
    struct Connection;
    using Clock = std::chrono::steady_clock;

    void loop();
    void accept();
    void onEvent(Connection& c, std::uint32_t events);
    void handshake(Connection& c);
    void read(Connection& c);
    void advance(Connection& c);
    void dispatch(Connection& c);
    void flush(Connection& c);
    void drain(Connection& c);
    void answerAndClose(Connection& c, int status);
    void finishWrite(Connection& c);
    void watch(Connection& c, std::uint32_t events);
    void close(Connection& c);
    void sweep(Clock::time_point now);
    bool evictOne();
    void takeFinished();
    void work();
    // Writes what it can of c.out without blocking; false when the connection failed.
    bool send(Connection& c);
    // send(), then for a streamed answer the next parts while the socket takes them (a few at a
    // most, so that other requests get the worker too); false when the answer failed.
    bool sendAndMake(Connection& c);

    Router& router_;
    ListenerSettings settings_;
    std::function<std::string(int)> refusal_;
    SSL_CTX* tls_;
    int listenFd_ = -1, epollFd_ = -1, wakeFd_ = -1;
    int port_ = 0;
    std::string localIp_;

    std::unordered_map<int, std::unique_ptr<Connection>> connections_;  // the loop's only
    std::atomic<std::size_t> count_{0};
    std::atomic<bool> stopping_{false};
    bool acceptPaused_ = false;  // out of descriptors with nothing to close

    std::mutex jobsMutex_;
    std::condition_variable jobsReady_;
    std::deque<Connection*> jobs_;      // complete requests for the workers
    std::deque<Connection*> streams_;   // streamed answers whose next parts are to be made
    int streaming_ = 0;                 // workers making parts of streamed answers
    std::vector<Connection*> finished_;  // answered, back to the loop
    bool workersStop_ = false;

    std::thread loopThread_;
    std::vector<std::thread> workers_;
};

}  // namespace sandbox
