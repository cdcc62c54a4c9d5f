/*
 * Serves HTTP connections, plain or over TLS, with one epoll loop thread and a pool of workers.
 * The loop accepts, reads requests and decides what follows each answer; a complete request goes
 * to a queue, a worker makes the answer and sends what the socket takes, then hands the connection
 * back through finished_ and an eventfd. One thread at a time has a connection, so its fields need
 * no lock; the queues and the count of streaming workers are shared under jobsMutex_. A successful
 * bind() must come before start(), and stop() joins the loop before the workers.
 */
#include "server/Listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/epoll.h>
#include <malloc.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace sandbox {

namespace {

constexpr std::size_t kReadChunk = 16 * 1024;
// After a final answer: what a peer still sending is allowed before the socket is closed, so
// that the answer is read rather than lost to a reset.
constexpr std::size_t kMaxDrain = 256 * 1024;
constexpr auto kLinger = std::chrono::seconds(2);
// Also the longest epoll_wait() sleeps, so a deadline is noticed about this much late at worst on
// a quiet server.
constexpr auto kSweepInterval = std::chrono::milliseconds(100);
// A streamed body is made this much at a time, and a worker makes at most kStreamTurn parts
// before the connection queues again behind the other streams.
constexpr std::size_t kStreamPart = 64 * 1024;
constexpr int kStreamTurn = 2;
// With 16 workers two may stream at once; with 4 the division gives 0, which work() raises to 1.
constexpr int kStreamShare = 8;  // of the workers, the most that make streamed bodies at once
// An answer buffer larger than this is freed once sent rather than kept for the next answer.
constexpr std::size_t kKeptBuffer = 64 * 1024;
// After a streamed answer this large, the memory its parts passed through goes back to the
// system: the allocator keeps freed memory of its threads' arenas otherwise.
constexpr std::size_t kLargeAnswer = 1 << 20;

const char* reason(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 408: return "Request Timeout";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 417: return "Expectation Failed";
        case 431: return "Request Header Fields Too Large";
        case 501: return "Not Implemented";
        default: return "Error";
    }
}

// Gives the address as digits, without a name lookup, and the port in host byte order. For a
// family other than IPv4 or IPv6 the text is empty and `port` keeps its value.
std::string numericAddress(const sockaddr_storage& a, int& port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
        sockaddr_in in{};
        std::memcpy(&in, &a, sizeof in);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        port = ntohs(in.sin_port);
    } else if (a.ss_family == AF_INET6) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, &a, sizeof in6);
        inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        port = ntohs(in6.sin6_port);
    }
    return text;
}

}  // namespace

// All that is known of one client. The object stays at one address from accept() to close(),
// because the queues hold plain pointers to it while connections_ owns it. In phase Working it
// belongs to a worker, and the loop must neither change nor close it.
struct Listener::Connection {
    enum class Phase { Handshake, Reading, Working, Writing, Lingering };

    Connection(int f, RequestLimits limits) : fd(f), reader(limits) {}

    int fd;
    // Null on a plain connection; this is what the reading and writing code tests to choose
    // between OpenSSL and the bare socket.
    SSL* ssl = nullptr;
    Phase phase = Phase::Reading;
    RequestReader reader;
    Peer peer;
    std::string out;  // answer bytes; those before `sent` are gone
    std::size_t sent = 0;
    std::unique_ptr<StreamedBody> rest;  // a streamed answer's body still to make
    std::size_t made = 0;                // bytes of it made so far
    bool closeAfter = false;
    bool failed = false;  // the socket failed while a worker wrote
    bool tlsWantsWrite = false;  // a TLS read waits for the socket to take bytes
    // Chooses the clock sweep() applies while Reading: the idle timeout from `since`, or the
    // request deadlines from `requestStart`.
    bool requestStarted = false;
    Clock::time_point since;         // start of the phase (of the idle wait while Reading)
    Clock::time_point requestStart;  // first byte of the request being read
    // Bytes thrown away while Lingering, summed over all calls of drain() and limited by
    // kMaxDrain.
    std::size_t drained = 0;
    std::uint32_t watched = 0;  // events registered with epoll; 0: not registered
};

Listener::Listener(Router& router, ListenerSettings settings, std::function<std::string(int)> refusal, SSL_CTX* tls)
    : router_(router), settings_(settings), refusal_(std::move(refusal)), tls_(tls) {
    // A failure here leaves a negative descriptor, which bind() reports.
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

Listener::~Listener() {
    // Comes first because stopping still writes to the eventfd and takes connections out of epoll.
    stop();
    if (listenFd_ >= 0) ::close(listenFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (epollFd_ >= 0) ::close(epollFd_);
}

std::size_t Listener::connections() const { return count_; }

// Returns the port really bound, so port 0 yields the one the system picked, or -1 with `error`
// filled. Go by the return value: `error` can hold the text of an address that failed before a
// later one worked.
int Listener::bind(const std::string& host, int port, std::string& error) {
    if (epollFd_ < 0 || wakeFd_ < 0) {
        error = std::string("cannot create the event loop: ") + std::strerror(errno);
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // With an empty host, AI_PASSIVE makes the result the wildcard address, which accepts on every
    // interface.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        error = "cannot resolve " + host + ": " + gai_strerror(rc);
        return -1;
    }
    // The first address that can be both bound and listened on wins; the others are not tried.
    for (auto* a = found; a && listenFd_ < 0; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int yes = 1;
        // Lets a restarted server take its port again while old connections still sit in
        // TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
            listenFd_ = fd;
        } else {
            // The message is built before the socket is closed, as closing may overwrite errno.
            error = std::string("cannot listen on ") + host + ":" + service + ": " + std::strerror(errno);
            ::close(fd);
        }
    }
    freeaddrinfo(found);
    if (listenFd_ < 0) {
        if (error.empty()) error = "cannot listen on " + host + ":" + service;
        return -1;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
    numericAddress(bound, port_);
    return port_;
}

void Listener::start() {
    epoll_event e{};
    // Level-triggered, like the other registrations: what is left unread or unaccepted is
    // signalled again in the next round.
    e.events = EPOLLIN;
    e.data.fd = listenFd_;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &e);
    e.data.fd = wakeFd_;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &e);
    for (int i = 0; i < settings_.workers; ++i) workers_.emplace_back([this] { work(); });
    loopThread_ = std::thread([this] { loop(); });
}

// Does nothing unless the loop is running, so the destructor may follow an explicit call. Once the
// loop is joined nothing new is queued; each worker finishes the turn it is on and leaves the
// queued ones. Only then does this thread close the connections, as no other thread can hold one
// any more.
void Listener::stop() {
    if (!loopThread_.joinable()) return;
    stopping_ = true;
    std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    loopThread_.join();
    {
        std::lock_guard<std::mutex> g(jobsMutex_);
        // Set under the mutex so that a worker between testing its condition and falling asleep
        // cannot miss the wake-up.
        workersStop_ = true;
    }
    jobsReady_.notify_all();
    for (auto& w : workers_) w.join();
    workers_.clear();
    // The three queues point into connections_, so they are emptied before the connections are
    // destroyed.
    jobs_.clear();
    streams_.clear();
    finished_.clear();
    while (!connections_.empty()) close(*connections_.begin()->second);
}

void Listener::loop() {
    epoll_event events[256];
    auto lastSweep = Clock::now();
    while (!stopping_) {
        const int n = epoll_wait(epollFd_, events, static_cast<int>(std::size(events)),
                                 static_cast<int>(kSweepInterval.count()));
        for (int i = 0; i < n && !stopping_; ++i) {
            // Events carry the descriptor, not a pointer: an earlier event of the same batch may
            // have destroyed the connection, and a lookup that finds nothing skips the event.
            const int fd = events[i].data.fd;
            if (fd == listenFd_) {
                accept();
                // Waits for the next sweep rather than spinning on a connection it cannot take.
                if (acceptPaused_) epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
            } else if (fd == wakeFd_) {
                // Resets the counter, which would otherwise signal forever. Several workers'
                // writes may merge into one event, so takeFinished() empties the whole list; a
                // worker that finishes after this read raises the counter again.
                std::uint64_t value = 0;
                (void)!::read(wakeFd_, &value, sizeof value);
                takeFinished();
            } else if (auto it = connections_.find(fd); it != connections_.end()) {
                onEvent(*it->second, events[i].events);
            }
        }
        const auto now = Clock::now();
        if (now - lastSweep >= kSweepInterval) {
            lastSweep = now;
            sweep(now);
            if (acceptPaused_) {
                // The sweep may have freed descriptors, so accepting is tried again, at most once
                // per sweep interval.
                acceptPaused_ = false;
                epoll_event e{};
                e.events = EPOLLIN;
                e.data.fd = listenFd_;
                epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &e);
            }
        }
    }
}

void Listener::accept() {
    // Limits one burst so that a flood of new clients cannot keep the loop from the existing ones;
    // the rest stay in the backlog for the next round.
    for (int i = 0; i < 256; ++i) {
        sockaddr_storage from{};
        socklen_t length = sizeof from;
        int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&from), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors: evicting a connection frees one for another try. If none can go,
            // accepting pauses, since the waiting client would keep the listening socket readable.
            if ((errno == EMFILE || errno == ENFILE) && evictOne()) continue;
            if (errno == EMFILE || errno == ENFILE) acceptPaused_ = true;
            return;
        }
        // At the limit a newcomer takes the place of an expendable connection, or is closed
        // without an answer when all are busy.
        if (count_ >= settings_.maxConnections && !evictOne()) {
            ::close(fd);
            continue;
        }
        int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);  // headers and body leave in one write anyway
        auto c = std::make_unique<Connection>(fd, settings_.limits);
        c->peer.remoteIp = numericAddress(from, c->peer.remotePort);
        sockaddr_storage local{};
        // accept4() has overwritten this with the size of the peer's address.
        length = sizeof local;
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        c->peer.localIp = numericAddress(local, c->peer.localPort);
        c->since = Clock::now();
        Connection& ref = *c;
        connections_.emplace(fd, std::move(c));
        // Entered and counted before the TLS setup can fail, because close() undoes both.
        ++count_;
        if (tls_) {
            ref.ssl = SSL_new(tls_);
            if (!ref.ssl || SSL_set_fd(ref.ssl, fd) != 1) {
                close(ref);
                continue;
            }
            SSL_set_accept_state(ref.ssl);
            ref.phase = Connection::Phase::Handshake;
            // Tried at once; when it needs more bytes it registers the descriptor itself. It may
            // also destroy the connection, so `ref` is not used afterwards.
            handshake(ref);
        } else {
            watch(ref, EPOLLIN);
        }
    }
}

// Brings epoll in line with `events` and skips the system call when nothing changes. Going from 0
// to EPOLLIN adds the descriptor, EPOLLIN to EPOLLIN|EPOLLOUT modifies it, and 0 removes it.
// Removal is needed because epoll reports errors and hang-ups even for an empty event mask, which
// would wake the loop while a worker has the connection.
void Listener::watch(Connection& c, std::uint32_t events) {
    if (events == c.watched) return;
    epoll_event e{};
    e.events = events;
    e.data.fd = c.fd;
    if (events == 0)
        epoll_ctl(epollFd_, EPOLL_CTL_DEL, c.fd, nullptr);
    else
        epoll_ctl(epollFd_, c.watched == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, c.fd, &e);
    c.watched = events;
}

// Destroys the connection, so callers return at once and touch it no more. Runs on the loop
// thread, or in stop() after the joins, since connections_ has no lock.
void Listener::close(Connection& c) {
    watch(c, 0);
    if (c.ssl) SSL_free(c.ssl);
    ::close(c.fd);
    --count_;
    connections_.erase(c.fd);  // destroys c
}

void Listener::onEvent(Connection& c, std::uint32_t events) {
    using Phase = Connection::Phase;
    switch (c.phase) {
        case Phase::Handshake:
            handshake(c);
            return;
        case Phase::Reading:
            // While Reading, the only bytes that can be waiting here are those of a "100 Continue"
            // the socket did not take whole.
            if ((events & EPOLLOUT) && c.sent < c.out.size()) {
                if (!send(c)) return close(c);
            }
            if (c.sent >= c.out.size()) {
                c.out.clear();
                c.sent = 0;
            }
            // Hang-ups and errors go to read() too, where the receive call reports the end and the
            // connection is closed. EPOLLOUT counts only when a TLS read was waiting to write.
            if ((events & (EPOLLIN | EPOLLHUP | EPOLLERR)) || (c.tlsWantsWrite && (events & EPOLLOUT))) {
                c.tlsWantsWrite = false;
                return read(c);
            }
            return advance(c);
        case Phase::Writing:
            if (events & EPOLLERR) return close(c);
            return flush(c);
        case Phase::Lingering:
            return drain(c);
        case Phase::Working:
            return;  // not watched while a worker has it
    }
}

void Listener::handshake(Connection& c) {
    // SSL_get_error() also looks at the thread's error queue, so an entry left by another
    // connection would make a mere wait look like a failure. The same holds before each SSL_read()
    // and SSL_write().
    ERR_clear_error();
    const int r = SSL_do_handshake(c.ssl);
    if (r == 1) {
        c.phase = Connection::Phase::Reading;
        c.since = Clock::now();
        // The client's first request may have arrived along with the end of the handshake and
        // already sit inside OpenSSL, where epoll cannot see it.
        return read(c);
    }
    switch (SSL_get_error(c.ssl, r)) {
        case SSL_ERROR_WANT_READ: return watch(c, EPOLLIN);
        case SSL_ERROR_WANT_WRITE: return watch(c, EPOLLOUT);
        default: return close(c);
    }
}

// Feeds the reader until the socket is empty or the request is decided, then lets advance() act.
// When the reader already has a complete pipelined request the loop is skipped and nothing is
// received.
void Listener::read(Connection& c) {
    char buffer[kReadChunk];
    // Reads what has arrived, but stops at a complete or refused request.
    while (c.reader.state() == RequestReader::State::NeedMore) {
        if (c.ssl) {
            ERR_clear_error();
            const int n = SSL_read(c.ssl, buffer, sizeof buffer);
            if (n > 0) {
                c.reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
                continue;
            }
            const int error = SSL_get_error(c.ssl, n);
            if (error == SSL_ERROR_WANT_READ) break;
            if (error == SSL_ERROR_WANT_WRITE) {
                // TLS may have to send a protocol message before it can go on reading; advance()
                // then watches for EPOLLOUT as well.
                c.tlsWantsWrite = true;
                break;
            }
            return close(c);
        }
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            c.reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        return close(c);  // the peer closed, or the socket failed
    }
    advance(c);
}

// Acts on the reader's state after new input: refuse, send the interim answer, queue the request,
// or wait for more. May destroy the connection.
void Listener::advance(Connection& c) {
    if (c.reader.state() == RequestReader::State::Refused) return answerAndClose(c, c.reader.refusal());
    // Set once per request and cleared by finishWrite(), so a client that sends a byte now and
    // then does not push its deadline back.
    if (c.reader.started() && !c.requestStarted) {
        c.requestStarted = true;
        c.requestStart = Clock::now();
    }
    if (c.reader.takeContinue()) {
        c.out += "HTTP/1.1 100 Continue\r\n\r\n";
        if (!send(c)) return close(c);
    }
    if (c.reader.state() == RequestReader::State::Complete) return dispatch(c);
    // EPOLLOUT is asked for only with something to write: an idle socket is nearly always writable
    // and would wake the loop without end.
    const bool pending = c.sent < c.out.size() || c.tlsWantsWrite;
    watch(c, EPOLLIN | (pending ? EPOLLOUT : 0u));
}

// Hands the connection to the workers, for a new request or for the next parts of a streamed body.
// Everything is set before the push, because a worker may take it as soon as the mutex is free.
void Listener::dispatch(Connection& c) {
    watch(c, 0);
    c.phase = Connection::Phase::Working;
    c.out.clear();
    c.sent = 0;
    {
        std::lock_guard<std::mutex> g(jobsMutex_);
        (c.rest ? streams_ : jobs_).push_back(&c);
    }
    jobsReady_.notify_one();
}

void Listener::work() {
    for (;;) {
        Connection* c = nullptr;
        bool streamed = false;
        {
            std::unique_lock<std::mutex> g(jobsMutex_);
            // A request waits behind no streamed body: those go on when no request is waiting, and
            // on a few workers at most, so that many large answers at once leave the processors
            // to the next requests.
            const auto streamTurn = [this] {
                return jobs_.empty() && !streams_.empty() && streaming_ < std::max(1, settings_.workers / kStreamShare);
            };
            jobsReady_.wait(g, [&] { return workersStop_ || !jobs_.empty() || streamTurn(); });
            if (workersStop_) return;
            // Evaluated under the same lock as the wait, so the chosen queue cannot be empty; a
            // waiting request makes it false and goes first.
            streamed = streamTurn();
            auto& queue = streamed ? streams_ : jobs_;
            c = queue.front();
            queue.pop_front();
            // Counted before the lock is released, so two workers cannot both take the last
            // streaming place.
            streaming_ += streamed ? 1 : 0;
        }
        // With `rest` set the request was answered on an earlier turn, and only its body goes on.
        // A new streamed answer sends just its first bytes here; finishWrite() then queues it
        // among the streams.
        if (!c->rest) {
            auto answer = router_.respond(c->reader.take(), c->peer, false);
            c->out = std::move(answer.bytes);
            c->closeAfter = answer.close;
            c->rest = std::move(answer.rest);
        }
        // Most answers fit the socket's buffer at once; the loop sends the rest. A streamed body is
        // made on the stream turns only, so that a request's turn stays short.
        c->failed = !(streamed ? sendAndMake(*c) : send(*c));
        {
            std::lock_guard<std::mutex> g(jobsMutex_);
            // From here the loop owns the connection and may destroy it, so only locals are used
            // below. It is listed before the eventfd is written, so the woken loop finds it.
            finished_.push_back(c);
            streaming_ -= streamed ? 1 : 0;
        }
        if (streamed) jobsReady_.notify_one();  // another body's turn
        std::uint64_t one = 1;
        (void)!::write(wakeFd_, &one, sizeof one);
    }
}

// One stream turn: sends what is left, then makes and sends up to kStreamTurn parts, about 128 KiB
// in all. Stops early when the socket is full, so no part is made before the last one has gone and
// at most one is held in memory. False means the connection must be closed.
bool Listener::sendAndMake(Connection& c) {
    for (int part = 0;; ++part) {
        if (!send(c)) return false;
        // The turn limit is tested after the send, so the second part also leaves within this
        // turn.
        if (c.sent < c.out.size() || !c.rest || part == kStreamTurn) return true;
        c.out.clear();
        c.sent = 0;
        // The headers have already left, so a body that fails midway can only be shown by cutting
        // the connection, not by an error status.
        if (!c.rest->next(c.out, kStreamPart)) return false;
        c.made += c.out.size();
        if (c.rest->done()) {
            // The last part is still in `out`; the next pass sends it and then returns because
            // `rest` is null.
            c.rest.reset();
            if (c.made >= kLargeAnswer) malloc_trim(0);
            c.made = 0;
        }
    }
}

void Listener::takeFinished() {
    std::vector<Connection*> done;
    {
        std::lock_guard<std::mutex> g(jobsMutex_);
        // Swapped out so that finishWrite() runs without the mutex: it may call dispatch(), which
        // locks it again.
        done.swap(finished_);
    }
    for (auto* c : done) finishWrite(*c);
}

// True means everything was sent or the socket takes no more for now; callers tell the two apart
// by comparing `sent` with the size of `out`. False means the connection has failed.
bool Listener::send(Connection& c) {
    while (c.sent < c.out.size()) {
        const std::size_t left = c.out.size() - c.sent;
        if (c.ssl) {
            ERR_clear_error();
            // OpenSSL takes the length as an int, so a larger rest goes in several calls.
            const int n = SSL_write(c.ssl, c.out.data() + c.sent, static_cast<int>(std::min<std::size_t>(left, INT_MAX)));
            if (n > 0) {
                c.sent += static_cast<std::size_t>(n);
                continue;
            }
            const int error = SSL_get_error(c.ssl, n);
            return error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ;
        }
        // MSG_NOSIGNAL turns a write to a vanished peer into an error instead of a SIGPIPE that
        // would end the process.
        const ssize_t n = ::send(c.fd, c.out.data() + c.sent, left, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

// Decides on the loop thread what follows a write: wait for the socket, make more of a streamed
// body, linger before closing, or read the next request. The order matters: unsent bytes come
// before `rest`, because dispatch() clears `out`.
void Listener::finishWrite(Connection& c) {
    // Workers only set this flag, as closing changes connections_, which belongs to the loop.
    if (c.failed) return close(c);
    if (c.sent < c.out.size()) {
        c.phase = Connection::Phase::Writing;
        c.since = Clock::now();  // a streamed answer: each wait for the client to take its parts
        return watch(c, EPOLLOUT);
    }
    if (c.rest) return dispatch(c);  // sent so far: a worker makes the next parts
    // clear() would keep the capacity, so one large answer would hold its memory for as long as
    // the client stays connected.
    if (c.out.capacity() > kKeptBuffer) std::string().swap(c.out);
    c.out.clear();
    c.sent = 0;
    if (c.closeAfter) {
        // The peer reads the answer, then sees the end; what it still sends is read and dropped.
        if (c.ssl) SSL_shutdown(c.ssl);
        ::shutdown(c.fd, SHUT_WR);
        c.phase = Connection::Phase::Lingering;
        c.since = Clock::now();
        c.drained = 0;
        return watch(c, EPOLLIN);
    }
    c.phase = Connection::Phase::Reading;
    c.since = Clock::now();
    c.requestStarted = false;
    // TLS may hold decrypted bytes the socket no longer signals, and a pipelined request may be
    // waiting in the reader: read on.
    read(c);
}

void Listener::flush(Connection& c) {
    if (!send(c)) return close(c);
    // After a partial write `since` is left alone, so the write deadline covers all bytes now in
    // `out`, not each small step.
    if (c.sent >= c.out.size()) finishWrite(c);
}

// Answers a refused or late request on the loop itself, without a worker or the router. The
// connection always ends afterwards, since where the next request would begin is not known. It may
// be destroyed on return.
void Listener::answerAndClose(Connection& c, int status) {
    const std::string body = refusal_(status);
    c.out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
            "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n" + body;
    c.sent = 0;
    c.closeAfter = true;
    if (!send(c)) return close(c);
    finishWrite(c);
}

void Listener::drain(Connection& c) {
    char buffer[kReadChunk];
    for (;;) {
        // Reads the bare socket even under TLS: the bytes are dropped, so there is no need to
        // decrypt them.
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            c.drained += static_cast<std::size_t>(n);
            if (c.drained > kMaxDrain) return close(c);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        return close(c);
    }
}

bool Listener::evictOne() {
    // Connections that are done first, then the longest idle, then the slowest unfinished head.
    Connection* victim = nullptr;
    // Rank 3 means not to be evicted: a connection with a worker, one taking its answer, or one
    // whose request head is complete.
    int rank = 3;
    for (auto& [fd, owned] : connections_) {
        Connection& c = *owned;
        int r = 3;
        if (c.phase == Connection::Phase::Lingering)
            r = 0;
        else if (c.phase == Connection::Phase::Reading && !c.requestStarted && c.sent >= c.out.size())
            r = 1;
        else if (c.phase == Connection::Phase::Handshake ||
                 (c.phase == Connection::Phase::Reading && !c.reader.headComplete()))
            r = 2;
        // Within a rank the oldest `since` goes: of two idle for 10 and 40 seconds, the second,
        // but a lingering one before either. `r < 3` also keeps `victim` from being read while
        // still null.
        if (r < rank || (r == rank && r < 3 && c.since < victim->since)) {
            victim = &c;
            rank = r;
        }
    }
    if (!victim) return false;
    close(*victim);
    return true;
}

void Listener::sweep(Clock::time_point now) {
    using Phase = Connection::Phase;
    // Gathered first and handled after the loop, because closing erases from the map being walked.
    // Each descriptor lands in one list at most, so the lookups below find it.
    std::vector<int> expired, late;
    for (auto& [fd, owned] : connections_) {
        const Connection& c = *owned;
        switch (c.phase) {
            case Phase::Handshake:
                if (now - c.since > settings_.headDeadline) expired.push_back(fd);
                break;
            case Phase::Reading:
                if (!c.requestStarted) {
                    // A client that has sent nothing is closed silently; one that began a request
                    // gets a 408.
                    if (now - c.since > settings_.idleTimeout) expired.push_back(fd);
                } else if ((!c.reader.headComplete() && now - c.requestStart > settings_.headDeadline) ||
                           now - c.requestStart > settings_.requestDeadline) {
                    late.push_back(fd);
                }
                break;
            case Phase::Writing:
                if (now - c.since > settings_.writeDeadline) expired.push_back(fd);
                break;
            case Phase::Lingering:
                if (now - c.since > kLinger) expired.push_back(fd);
                break;
            case Phase::Working:
                // No deadline applies here: the worker still uses the connection, and it comes
                // back through finished_.
                break;
        }
    }
    for (int fd : expired) close(*connections_.at(fd));
    for (int fd : late) answerAndClose(*connections_.at(fd), 408);
}

}  // namespace sandbox
