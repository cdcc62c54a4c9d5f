#pragma once
// Frames HTTP/1.1 requests from the bytes a connection delivers, in any pieces, under limits on
// the request line, the header block and the body. A request over a limit is refused as soon as
// the limit is passed, however the body is framed, so nothing is buffered beyond it. A complete
// request comes out in one canonical form (its line and headers, a Content-Length body) for the
// route processing, which then never sees chunked framing, trailers or "Expect".
// Framing is strict where lenient readers disagree with each other (the ways requests are
// smuggled past a proxy): every line ends in CRLF, an HTTP/1.1 request names exactly one Host
// (HTTP/1.0 at most one), and Content-Length comes once, never beside chunked framing.

#include <cstddef>
#include <string>
#include <string_view>

namespace sandbox {

struct RequestLimits {
    std::size_t maxLine = 8192;         // the request line (414 beyond it)
    std::size_t maxHeaderBytes = 16384;  // header and trailer lines together (431 beyond them)
    std::size_t maxHeaderCount = 64;     // header and trailer lines (431 beyond them)
    std::size_t maxBody = 64 * 1024;     // the body as decoded (413 beyond it)
};

class RequestReader {
public:
    enum class State { NeedMore, Complete, Refused };

    explicit RequestReader(RequestLimits limits = {}) : limits_(limits) {}

    // Takes the next bytes of the connection.
    State feed(std::string_view bytes);
    State state() const { return state_; }

    // Some byte of the current request has arrived (blank lines before a request excepted).
    bool started() const { return started_; }
    bool headComplete() const { return phase_ > Phase::Headers; }
    // The head asked for "100 Continue" and its body has not arrived yet; true once per request.
    bool takeContinue();
    // The HTTP status of a refused request (400, 413, 414, 417, 431, 501).
    int refusal() const { return refusal_; }

    // The complete request in canonical form. The reader then frames the next request from the
    // bytes already received after this one (pipelining), so state() may be Complete again.
    std::string take();

private:
    enum class Phase { Line, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };

    void run();
    // The next line from the unread bytes, without its "\r\n"; false when it has not fully
    // arrived. Refuses with `status` when it is longer than `limit`, and with 400 when it ends in
    // a bare "\n".
    bool nextLine(std::string_view& line, std::size_t limit, int status);
    void refuse(int status);
    void requestLine(std::string_view line);
    void headerLine(std::string_view line);
    void endOfHead();
    void chunkSize(std::string_view line);
    bool countHeader(std::size_t bytes);

    RequestLimits limits_;
    State state_ = State::NeedMore;
    Phase phase_ = Phase::Line;
    int refusal_ = 0;
    bool started_ = false;
    bool continueAsked_ = false;

    std::string in_;        // received bytes; those before `pos_` are consumed
    std::size_t pos_ = 0;

    std::string head_;      // canonical request line and headers so far
    std::size_t headerBytes_ = 0, headerCount_ = 0;
    bool hasLength_ = false, chunked_ = false;
    bool http11_ = false;
    std::size_t hosts_ = 0;
    std::size_t length_ = 0;     // announced Content-Length
    std::size_t remaining_ = 0;  // of the current chunk or the whole body
    std::string body_;
};

}  // namespace sandbox
