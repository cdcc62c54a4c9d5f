/*
 * A small TCP client for loopback that sends raw bytes and splits the HTTP answers out of the
 * stream itself, giving tests control over partial writes and connection closes. The socket is
 * non-blocking and waits happen in poll under a deadline. Received bytes gather in in_, which
 * answer, readable and closedByPeer share; answer removes exactly one complete answer from its
 * front, so further ones stay for the next call.
 */
#include "tests/server/RawClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace sandboxtest {

namespace {
using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting forever.
int remainingMs(Clock::time_point until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}
}  // namespace

// fd_ is set only at the very end, so a failed socket or connect leaves it untouched and the
// descriptor is closed here.
RawClient::RawClient(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return;
    }
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // Switched after connect, which would otherwise return before the connection is established.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fd_ = fd;
}

RawClient::~RawClient() {
    if (fd_ >= 0) ::close(fd_);
}

// Makes a single attempt and returns how many bytes the kernel took; 0 covers both a full send
// buffer and an error. MSG_NOSIGNAL turns a write to a closed connection into an error instead of
// a SIGPIPE that would end the process.
std::size_t RawClient::sendSome(const std::string& bytes) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool RawClient::sendAll(const std::string& bytes) {
    std::size_t sent = 0;
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        // A full buffer or an interrupted call leads to another wait, within five seconds for the
        // whole message; other errors end the attempt.
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, remainingMs(until)) <= 0) return false;
    }
    return true;
}

// Bytes already buffered count as readable. Poll also reports a close by the peer, so true does
// not promise data.
bool RawClient::readable(std::chrono::milliseconds deadline) {
    pollfd p{fd_, POLLIN, 0};
    return !in_.empty() || ::poll(&p, 1, static_cast<int>(deadline.count())) > 0;
}

// Gives nothing on timeout, close or a read error, and then leaves an incomplete answer in in_.
std::optional<RawAnswer> RawClient::answer(std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    std::size_t scanned = 0;  // of a chunked body, how far the last chunk was looked for
    for (;;) {
        const auto end = in_.find("\r\n\r\n");
        if (end != std::string::npos) {
            RawAnswer a;
            a.head = in_.substr(0, end);
            // The prefix is nine characters long, so "HTTP/1.1 404 Not Found" gives 404; any other
            // start gives -1.
            a.status = a.head.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(a.head.c_str() + 9) : -1;
            std::size_t length = 0;
            if (auto at = a.head.find("Content-Length: "); at != std::string::npos)
                length = static_cast<std::size_t>(std::atoll(a.head.c_str() + at + 16));
            if (a.head.find("Transfer-Encoding: chunked") != std::string::npos) {
                // Framed only once the last chunk may be there: a long answer arrives in many reads.
                const auto last = in_.find("0\r\n\r\n", std::max(end + 4, scanned < 4 ? 0 : scanned - 4));
                // The end marker is five bytes and may be split between reads, so the next search
                // steps back four. A match can also be chance data, which is why unchunk has the
                // final say.
                scanned = in_.size();
                if (last != std::string::npos) {
                    if (auto consumed = unchunk(end + 4, a.body)) {
                        in_.erase(0, *consumed);
                        return a;
                    }
                }
            } else if (in_.size() >= end + 4 + length) {
                a.body = in_.substr(end + 4, length);
                in_.erase(0, end + 4 + length);
                return a;
            }
        }
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, remainingMs(until)) <= 0) return std::nullopt;
        char buffer[16384];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        in_.append(buffer, static_cast<std::size_t>(n));
    }
}

// Rebuilds the body from position from and returns the position after the last chunk, or nothing
// while bytes are lacking. For "5\r\nhello\r\n0\r\n\r\n" from 0, the first chunk ends at 10, the
// zero size has its line end at 11, and the result is 15.
std::optional<std::size_t> RawClient::unchunk(std::size_t from, std::string& body) const {
    body.clear();
    for (std::size_t at = from;;) {
        const auto line = in_.find("\r\n", at);
        if (line == std::string::npos) return std::nullopt;
        const std::size_t size = std::strtoul(in_.c_str() + at, nullptr, 16);
        if (in_.size() < line + 2 + size + 2) return std::nullopt;
        if (size == 0) return line + 4;
        body.append(in_, line + 2, size);
        at = line + 2 + size + 2;
    }
}

// Data arriving before the close is kept in in_, so a final answer can still be taken afterwards.
// A reset counts as closed too; false means the deadline passed or the wait failed.
bool RawClient::closedByPeer(std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, remainingMs(until)) <= 0) return false;
        char buffer[16384];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
        if (n > 0) in_.append(buffer, static_cast<std::size_t>(n));
    }
}

std::size_t raiseDescriptorLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return 0;
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        // Read again so that the result is the limit in force even if raising it failed.
        getrlimit(RLIMIT_NOFILE, &files);
    }
    return static_cast<std::size_t>(files.rlim_cur);
}

}  // namespace sandboxtest
