/*
 * Accepts loopback connections on one thread and serves each on a worker thread, which reads a
 * request, picks the fault for its path, records it and then misbehaves or relays it upstream. One
 * mutex guards the fault settings, the request record, the open descriptors and the worker list. A
 * byte in the wake pipe ends the accept loop, and shutting down the tracked descriptors frees
 * workers blocked on a socket. Switching to refusal ends only the accept thread and the open
 * connections, while stop() ends the workers too and is final.
 */
#include "tests/support/MisbehavingServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "platform/Text.h"

namespace testsupport {

namespace {

bool sendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        // MSG_NOSIGNAL turns a peer that has gone into a failed send. Without it, SIGPIPE would by
        // default kill the whole test process.
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The value of a header in a head block ("Name: value\r\n" lines), or "" when absent.
std::string headerValue(const std::string& head, const std::string& name) {
    const std::string lowered = platform::asciiLower(head);
    // The leading line break ties the match to the start of a header line, so "Content-Length" is
    // not found inside "X-Content-Length:". Positions found in the lowered copy are used on the
    // original, which needs both to have the same length.
    const std::string key = "\r\n" + platform::asciiLower(name) + ":";
    const auto at = lowered.find(key);
    if (at == std::string::npos) return {};
    auto from = at + key.size();
    const auto end = head.find("\r\n", from);
    while (from < end && head[from] == ' ') ++from;
    return head.substr(from, end - from);
}

// The head without the connection-management headers, which each hop sets for itself.
std::string withoutHopHeaders(const std::string& head) {
    std::string out;
    std::size_t pos = 0;
    while (pos < head.size()) {
        auto end = head.find("\r\n", pos);
        if (end == std::string::npos) end = head.size();
        const std::string line = head.substr(pos, end - pos);
        const std::string l = platform::asciiLower(line);
        if (l.rfind("connection:", 0) != 0 && l.rfind("keep-alive:", 0) != 0) out += line + "\r\n";
        pos = end + 2;
    }
    return out;  // ends with "\r\n" after the last header line
}

// One whole HTTP/1.1 request (head and Content-Length body) from `buffer`, reading more from
// `fd` as needed. False at end of stream or on a malformed head.
bool readRequest(int fd, std::string& buffer, std::string& head, std::string& body) {
    std::size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        char chunk[16384];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        if (buffer.size() > 1024 * 1024) return false;
    }
    // The line break after the last header stays in the head, because headerValue() looks for it
    // to end a value and withoutHopHeaders() works line by line. The empty line is left out, so a
    // caller can still append headers.
    head = buffer.substr(0, headEnd + 2);
    const std::string length = headerValue(head, "Content-Length");
    const std::size_t want = length.empty() ? 0 : std::stoul(length);
    while (buffer.size() < headEnd + 4 + want) {
        char chunk[16384];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    body = buffer.substr(headEnd + 4, want);
    // Bytes past the body stay in the buffer: they are the start of the next request on a
    // kept-alive connection, and the next call begins with them.
    buffer.erase(0, headEnd + 4 + want);
    return true;
}

int connectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

std::string response(int status, const std::string& reason, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

MisbehavingServer::MisbehavingServer(Fault fault, int upstreamPort, bool upstreamTls)
    : upstreamPort_(upstreamPort), upstreamTls_(upstreamTls), fault_(fault) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Each early return in the constructor leaves port_ at 0, so ok() is how a test learns that
    // the setup failed.
    if (listenFd_ < 0 || ::pipe(wakeFd_) != 0) return;
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);  // see refuseNow()
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // sin_port is still 0 here, so the kernel picks a free port and getsockname reads back which
    // one.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return;
    port_ = ntohs(addr.sin_port);
    // Bound but not listening, the kernel refuses connections and keeps the port ours.
    if (fault != Fault::Refuse) listenNow();
}

MisbehavingServer::~MisbehavingServer() {
    // The threads must be gone before the descriptors are closed, since the accept loop polls both
    // the listening socket and the wake pipe.
    stop();
    if (listenFd_ >= 0) ::close(listenFd_);
    for (int fd : wakeFd_)
        if (fd >= 0) ::close(fd);
}

void MisbehavingServer::listenNow() {
    // setFault() comes here for each fault but Refuse, so a server that already listens keeps its
    // socket and its accept thread.
    if (listening_ || ::listen(listenFd_, 128) != 0) return;
    listening_ = true;
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

void MisbehavingServer::setFault(Fault fault, std::string pathSuffix) {
    {
        std::lock_guard lock(mutex_);
        fault_ = fault;
        faultPath_ = std::move(pathSuffix);
        alsoFaults_.clear();
    }
    // Called after the lock is released: refuseNow() takes the mutex itself and joins the accept
    // thread, which may need it to hand over a last connection.
    if (fault == Fault::Refuse) refuseNow();
    else listenNow();
}

void MisbehavingServer::setLateBy(std::chrono::milliseconds late) {
    std::lock_guard lock(mutex_);
    lateBy_ = late;
}

std::size_t MisbehavingServer::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void MisbehavingServer::alsoFault(Fault fault, std::string pathSuffix, double probability) {
    std::lock_guard lock(mutex_);
    alsoFaults_.push_back({std::move(pathSuffix), fault, probability});
}

void MisbehavingServer::refuseNow() {
    if (!listening_) return;
    const char c = 'x';
    [[maybe_unused]] auto n = ::write(wakeFd_[1], &c, 1);
    // The wake byte is read back only after the join. Read earlier, the accept thread might miss
    // it and keep polling; left in the pipe, it would end the next accept thread at once.
    if (acceptThread_.joinable()) acceptThread_.join();
    char drained;
    [[maybe_unused]] auto m = ::read(wakeFd_[0], &drained, 1);
    listening_ = false;
    // Kept-alive connections go too, so the client's next request must connect anew.
    {
        std::lock_guard lock(mutex_);
        // Shut down but not closed: the worker that uses the descriptor closes it. The shutdown
        // makes its blocked read return.
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    // A listening socket cannot stop listening: a new one takes the port, bound only. It is bound
    // before the listening one closes (both share the port), so the port is never free for
    // another program to take in between.
    const int bound = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(bound, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(bound, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port_));
    // Without the port there is nothing left to refuse on, and 0 makes ok() report that.
    if (::bind(bound, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) port_ = 0;
    ::close(listenFd_);
    listenFd_ = bound;
}

Fault MisbehavingServer::faultFor(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto endsWith = [&](const std::string& suffix) {
        return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    // The first matching entry that takes effect wins, in the order they were added. With
    // probability 0.25 a draw of 0.1 applies the fault, while 0.6 moves on to the next entry and
    // finally to the main fault. The generator has a fixed seed, so the sequence of draws is the
    // same in each run, though which request gets which draw depends on arrival order.
    for (const auto& also : alsoFaults_)
        if (endsWith(also.suffix) &&
            (also.probability >= 1.0 || std::uniform_real_distribution<double>(0, 1)(chance_) < also.probability))
            return also.fault;
    // These two act on connections, in refuseNow() and at the start of serve(). A request that
    // still gets this far is simply forwarded.
    if (fault_ == Fault::Refuse || fault_ == Fault::GarbageTls) return Fault::None;
    if (faultPath_.empty()) return fault_;
    return endsWith(faultPath_) ? fault_ : Fault::None;
}

std::vector<ProxiedRequest> MisbehavingServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t MisbehavingServer::count(const std::string& suffix) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(), [&](const ProxiedRequest& r) {
        return r.path.size() >= suffix.size() && r.path.compare(r.path.size() - suffix.size(), suffix.size(), suffix) == 0;
    }));
}

bool MisbehavingServer::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // TLS attempts are added in because a GarbageTls connection records no request, and a test
    // must be able to wait for it as well.
    return arrived_.wait_for(lock, timeout, [&] { return requests_.size() + tlsAttempts_ >= n; });
}

void MisbehavingServer::track(int fd, bool add) {
    std::lock_guard lock(mutex_);
    if (add) open_.push_back(fd);
    else open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
}

void MisbehavingServer::acceptLoop() {
    for (;;) {
        // The loop only looks at the wake pipe and does not read it, so the byte stays there for
        // refuseNow() to drain.
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(mutex_);
        // Checked under the lock that also covers adding the descriptor and the worker. A
        // connection accepted during stop() is therefore either closed here or already listed for
        // stop() to shut down and join.
        if (stopping_) {
            ::close(fd);
            return;
        }
        open_.push_back(fd);
        workers_.emplace_back([this, fd] {
            serve(fd);
            // Untracked before it is closed: the system may reuse the number at once, and a later
            // shutdown over open_ would then hit an unrelated descriptor.
            track(fd, false);
            ::close(fd);
        });
    }
}

void MisbehavingServer::serve(int fd) {
    bool garbage;
    {
        std::lock_guard lock(mutex_);
        garbage = fault_ == Fault::GarbageTls;
    }
    if (garbage) {
        // Whatever the client opened with (a TLS ClientHello), a plain-text server answers it.
        char hello[4096];
        if (::recv(fd, hello, sizeof hello, 0) > 0) {
            ++tlsAttempts_;
            arrived_.notify_all();
            sendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 11\r\nConnection: close\r\n\r\nnot for TLS");
        }
        return;
    }
    std::string buffer, head, body;
    while (readRequest(fd, buffer, head, body)) {
        ProxiedRequest r;
        const auto sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
        r.method = head.substr(0, sp1);
        r.path = head.substr(sp1 + 1, sp2 - sp1 - 1);
        // The query goes so that suffixes match the path alone: "/a/login?x=1" is recorded and
        // compared as "/a/login".
        if (auto q = r.path.find('?'); q != std::string::npos) r.path.erase(q);
        r.body = body;
        // Chosen before the request is recorded, so a setFault() made once waitForRequests() has
        // seen this request no longer changes how it is handled.
        const Fault fault = faultFor(r.path);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(r);
        }
        arrived_.notify_all();

        switch (fault) {
            case Fault::CloseMidResponse:
                // The head promises 400 bytes but only 29 follow, so the client sees the
                // connection end in the middle of the body.
                sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 400\r\n\r\n"
                            "{\"Status\":1,\"ResponseCode\":\"7");
                return;
            case Fault::Stall: {
                // Held until the client gives up (its time-out closes the connection) or stop().
                char c;
                while (::recv(fd, &c, 1, 0) > 0) {
                }
                return;
            }
            case Fault::HugeBody: {
                std::string huge = "{\"Status\":1,\"ResponseCode\":\"";
                // The body is 28 + 6291456 bytes and response() states that true length. The HTTP
                // framing is thus valid and the connection can carry on; only the JSON is broken.
                huge.append(kHugeBodyBytes, '7');  // the string is never closed
                if (!sendAll(fd, response(200, "OK", huge))) return;
                continue;
            }
            case Fault::Error500Json:
                if (!sendAll(fd, response(500, "Internal Server Error",
                                          R"({"Status":1,"ResponseCode":1,"Description":"internal error","Desc":"internal error"})")))
                    return;
                continue;
            case Fault::DropReply: {
                std::string ignored;
                // The client's own connection headers are replaced by "close", because forward()
                // reads until the upstream ends the connection. The extra line break closes the
                // head.
                forward(withoutHopHeaders(head) + "Connection: close\r\n\r\n" + body, ignored);
                return;  // the upstream has acted on it; the client hears nothing
            }
            case Fault::DropRequest:
                return;  // read, never forwarded, never answered
            case Fault::DeliverLate: {
                // Held as a slow hop would hold it; the client may give up meanwhile.
                {
                    std::unique_lock lock(mutex_);
                    ++held_;
                    // The wait gives true only when the server is stopping. When the delay runs
                    // out, 2000 ms unless setLateBy() changed it, it gives false and the request
                    // goes on to the upstream.
                    if (stopped_.wait_for(lock, lateBy_, [this] { return stopping_; })) {
                        --held_;
                        return;  // stopped: never delivered
                    }
                }
                std::string answer;
                const bool forwarded = forward(withoutHopHeaders(head) + "Connection: close\r\n\r\n" + body, answer);
                {
                    std::lock_guard lock(mutex_);
                    // Lowered only after forward() has returned, so once held() is back to 0 the
                    // exchange with the upstream is over, not just begun.
                    --held_;
                }
                arrived_.notify_all();
                const auto headEnd = answer.find("\r\n\r\n");
                if (!forwarded || headEnd == std::string::npos) return;
                // The result is ignored because the client may have left during the delay, and the
                // connection ends here either way.
                sendAll(fd, withoutHopHeaders(answer.substr(0, headEnd + 2)) + "\r\n" + answer.substr(headEnd + 4));
                return;
            }
            case Fault::HoldReply: {
                std::string ignored;
                forward(withoutHopHeaders(head) + "Connection: close\r\n\r\n" + body, ignored);
                char c;
                // Returns once the client closes its side or stop() or refuseNow() shuts the
                // socket down; bytes sent meanwhile are thrown away.
                while (::recv(fd, &c, 1, 0) > 0) {
                }
                return;
            }
            default: {
                std::string answer;
                if (!forward(withoutHopHeaders(head) + "Connection: close\r\n\r\n" + body, answer)) {
                    if (!sendAll(fd, response(502, "Bad Gateway", "{}"))) return;
                    continue;
                }
                const auto headEnd = answer.find("\r\n\r\n");
                if (headEnd == std::string::npos) return;
                // The upstream was asked to close, and its "Connection: close" must not reach the
                // client, which would then drop a connection that this loop keeps open for more
                // requests.
                if (!sendAll(fd, withoutHopHeaders(answer.substr(0, headEnd + 2)) + "\r\n" + answer.substr(headEnd + 4)))
                    return;
            }
        }
    }
}

bool MisbehavingServer::forward(const std::string& request, std::string& answer) {
    if (upstreamPort_ <= 0) return false;
    const int fd = connectLoopback(upstreamPort_);
    if (fd < 0) return false;
    // The upstream socket is tracked like a client's, so stop() can also free a worker that is
    // waiting for an upstream that does not answer.
    track(fd, true);
    bool ok = false;
    if (!upstreamTls_) {
        ok = sendAll(fd, request);
        char chunk[16384];
        for (ssize_t n; ok && (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, static_cast<std::size_t>(n));
    } else {
        // The hop to the upstream is a test's own loopback link: its certificate is not checked.
        std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
        std::unique_ptr<SSL, decltype(&SSL_free)> ssl(ctx ? SSL_new(ctx.get()) : nullptr, &SSL_free);
        if (ssl && SSL_set_fd(ssl.get(), fd) == 1 && SSL_connect(ssl.get()) == 1) {
            ok = SSL_write(ssl.get(), request.data(), static_cast<int>(request.size())) == static_cast<int>(request.size());
            char chunk[16384];
            for (int n; ok && (n = SSL_read(ssl.get(), chunk, sizeof chunk)) > 0;) answer.append(chunk, static_cast<std::size_t>(n));
        }
        // OpenSSL keeps its error queue per thread, and this worker may forward further requests.
        // Errors left behind could be mistaken for those of a later call.
        ERR_clear_error();
    }
    track(fd, false);
    ::close(fd);
    return ok && !answer.empty();
}

void MisbehavingServer::stop() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        // Makes a second call harmless to the state, as when the destructor runs after a test has
        // called stop() itself.
        if (stopping_) return;
        stopping_ = true;
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    stopped_.notify_all();
    if (wakeFd_[1] >= 0) {
        const char c = 'x';
        [[maybe_unused]] auto n = ::write(wakeFd_[1], &c, 1);
    }
    // Joined before the workers are collected, so that no new worker can be added after the swap.
    if (acceptThread_.joinable()) acceptThread_.join();
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    // Joined outside the lock, since each worker takes the mutex in track() before it ends and
    // would otherwise wait for this thread forever.
    for (auto& w : workers) w.join();
}

}  // namespace testsupport
