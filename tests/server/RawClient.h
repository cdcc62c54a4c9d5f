#pragma once
// A loopback TCP client that writes whatever bytes a test gives it, as a hostile or slow client
// would, and reads the answer with a deadline.

#include <chrono>
#include <optional>
#include <string>

#include "tests/support/Patience.h"

namespace sandboxtest {

struct RawAnswer {
    int status = 0;
    std::string head, body;
};

class RawClient {
public:
    explicit RawClient(int port);  // connects to 127.0.0.1:port; ok() tells
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool ok() const { return fd_ >= 0; }
    // Writes without blocking; the bytes the socket took (0 when its buffer is full).
    std::size_t sendSome(const std::string& bytes);
    // Writes everything; false when the peer closed or the socket failed.
    bool sendAll(const std::string& bytes);
    // One whole answer (head and Content-Length or chunked body, without its framing), or nothing
    // by the deadline or at the end.
    std::optional<RawAnswer> answer(std::chrono::milliseconds deadline = testsupport::kPatience);
    // An answer has begun to arrive (or the connection ended) within `deadline`.
    bool readable(std::chrono::milliseconds deadline);
    // The peer has closed the connection (end of stream or reset), waiting up to `deadline`.
    bool closedByPeer(std::chrono::milliseconds deadline);

private:
    // The body of the chunks from `from` in what has arrived, and where they end; nothing while
    // the last chunk has not arrived.
    std::optional<std::size_t> unchunk(std::size_t from, std::string& body) const;
    int fd_ = -1;
    std::string in_;
};

// Raises this process's limit on open descriptors as far as the system allows; the limit.
std::size_t raiseDescriptorLimit();

}  // namespace sandboxtest
