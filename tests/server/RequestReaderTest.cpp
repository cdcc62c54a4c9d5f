// Request framing: the same requests whatever pieces the bytes come in, one canonical form out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/RequestReader.h"

namespace {

using sandbox::RequestLimits;
using sandbox::RequestReader;
using State = RequestReader::State;

// What one run through the reader leaves behind: the finished requests in the order they were
// taken, then the state and refusal code seen after the last byte. A refusal of 0 means the reader
// refused nothing.
struct Framed {
    std::vector<std::string> requests;
    State last = State::NeedMore;
    int refusal = 0;
};

// Feeds `bytes` in slices of `piece` and drains the reader after each one. substr cuts the last
// slice short, so 10 bytes in pieces of 7 arrive as 7 and then 3. `piece` must be above zero, or
// the loop would not advance.
Framed frame(const std::string& bytes, std::size_t piece, RequestLimits limits = {}) {
    RequestReader reader(limits);
    Framed f;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        // One slice can finish more than one request, as in the pipelined case fed whole. So the
        // loop below calls take() until the state is no longer Complete, and only then is the next
        // slice fed.
        reader.feed(std::string_view(bytes).substr(at, piece));
        while (reader.state() == State::Complete) f.requests.push_back(reader.take());
    }
    // Read only after the whole input is in. A refusal in the middle must therefore survive the
    // slices fed after it to be seen here.
    f.last = reader.state();
    f.refusal = reader.refusal();
    return f;
}

// Each case gives raw input, the exact canonical bytes expected and the refusal code. In the
// chunked case the chunks "ab" and "c" join into a body of 3 bytes, so the output carries
// Content-Length: 3 and neither the extension nor the trailer.
TEST(RequestReader, FramesTheSameRequestsWhateverThePieces) {
    struct Case {
        const char* what;
        std::string in;
        std::vector<std::string> out;
        int refusal;
    } cases[] = {
        {"no body", "GET /v HTTP/1.1\r\nHost: h\r\n\r\n", {"GET /v HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n"}, 0},
        {"empty lines first, HTTP/1.0 without Host", "\r\n\r\nGET /v HTTP/1.0\r\nA:  b \r\n\r\n",
         {"GET /v HTTP/1.0\r\nA: b\r\nContent-Length: 0\r\n\r\n"}, 0},
        {"length body", "POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc",
         {"POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc"}, 0},
        {"chunked with extension and trailer", "POST /p HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: Chunked\r\n\r\n2;x=y\r\nab\r\n1\r\nc\r\n0\r\nT: 1\r\n\r\n",
         {"POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc"}, 0},
        {"expect dropped", "POST /p HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 1\r\n\r\nz",
         {"POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\n\r\nz"}, 0},
        {"pipelined", "GET /a HTTP/1.1\r\nHost: h\r\n\r\nGET /b HTTP/1.1\r\nHost: h\r\n\r\n",
         {"GET /a HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n", "GET /b HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n"}, 0},
        {"different lengths", "POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nqq", {}, 400},
        {"no version", "GET /v\r\n\r\n", {}, 400},
        {"HTTP/2 line", "GET /v HTTP/2.0\r\n\r\n", {}, 400},
        {"control in a value", "GET /v HTTP/1.1\r\nHost: h\r\nA: b\x01\r\n\r\n", {}, 400},
        {"space before the colon", "GET /v HTTP/1.1\r\nHost: h\r\nA : b\r\n\r\n", {}, 400},
        {"chunk without its end", "POST /p HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", {}, 400},
        {"chunk size not hex", "POST /p HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", {}, 400},
        {"other expectation", "POST /p HTTP/1.1\r\nHost: h\r\nExpect: magic\r\n\r\n", {}, 417},
        {"a body after a refusal is ignored", "GET /v HTTP/3\r\n\r\nGET /w HTTP/1.1\r\nHost: h\r\n\r\n", {}, 400},
    };
    for (const auto& c : cases) {
        // Whole input, single bytes and sevens put the cuts in different places, among them
        // between the CR and LF of a line end. A reader that looked for a separator within one
        // slice only would fail here. No case is empty, so the first size is never zero.
        for (std::size_t piece : {c.in.size(), std::size_t{1}, std::size_t{7}}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            const auto f = frame(c.in, piece);
            // The comparison is byte for byte, so it also fixes header order, the space after the
            // colon and the added Content-Length.
            EXPECT_EQ(f.requests, c.out);
            // After good input the reader must be back at NeedMore with nothing pending. After bad
            // input it must still say Refused, even when a well-formed request follows, as in the
            // last case.
            EXPECT_EQ(f.last, c.refusal ? State::Refused : State::NeedMore);
            EXPECT_EQ(f.refusal, c.refusal);
        }
    }
}

// Where lenient readers frame one stream differently: each of these is refused with 400, whatever
// the pieces, and nothing of it reaches the routes.
TEST(RequestReader, AmbiguousFramingIsRefused) {
    // Put before every bad request, so each case also shows that a refusal does not undo a request
    // already framed on the same connection.
    const std::string ok = "GET /v HTTP/1.1\r\nHost: h\r\n\r\n";
    struct Case {
        const char* what;
        std::string in;
    } cases[] = {
        {"HTTP/1.1 without Host", "GET /v HTTP/1.1\r\nA: b\r\n\r\n"},
        {"two Hosts", "GET /sandbox/otp HTTP/1.1\r\nHost: 127.0.0.1:1\r\nHost: evil.example\r\n\r\n"},
        {"two Hosts, one empty", "GET /v HTTP/1.1\r\nHost:\r\nhost: h\r\n\r\n"},
        {"two Hosts in HTTP/1.0", "GET /v HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\n"},
        {"bare LF after the request line", "GET /v HTTP/1.1\nHost: h\r\n\r\n"},
        {"bare LF after a header", "GET /v HTTP/1.1\r\nHost: h\n\r\n"},
        {"bare LF ending the head", "GET /v HTTP/1.1\r\nHost: h\r\n\n"},
        {"bare LF before the request", "\nGET /v HTTP/1.1\r\nHost: h\r\n\r\n"},
        {"bare LF after a chunk size", "POST /p HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n1\nz\r\n0\r\n\r\n"},
        {"bare LF after chunk data", "POST /p HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nz\n0\r\n\r\n"},
        {"bare LF after the last chunk", "POST /p HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n0\n\r\n"},
        {"bare LF in a trailer", "POST /p HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nT: 1\n\r\n"},
        {"a CR alone ending a line", "GET /v HTTP/1.1\r\nHost: h\rX: 1\r\n\r\n"},
        {"equal lengths twice", "POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nq"},
        {"equal lengths, other case", "POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\ncontent-length: 0\r\n\r\n"},
    };
    for (const auto& c : cases) {
        // The largest piece is the length of the case alone, without `ok`. For the first case that
        // is 25 bytes of a 53-byte stream, so the slices are 25, 25 and 3, and the bad request
        // begins inside the second.
        for (std::size_t piece : {c.in.size(), std::size_t{1}, std::size_t{5}}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            // A good request before it is still framed: the refusal is of this request only.
            const auto f = frame(ok + c.in, piece);
            // Exactly one: the leading good request came out and the ambiguous one did not.
            ASSERT_EQ(f.requests.size(), 1u);
            EXPECT_EQ(f.last, State::Refused);
            EXPECT_EQ(f.refusal, 400);
        }
    }
    // What stays allowed: one Host in any case of its name, HTTP/1.0 without one, empty CRLF
    // lines before a request.
    for (const std::string& in : std::initializer_list<std::string>{"GET /v HTTP/1.1\r\nhOsT: h\r\n\r\n", "GET /v HTTP/1.0\r\n\r\n",
                                 "\r\n\r\nGET /v HTTP/1.1\r\nHost: h\r\n\r\n"}) {
        SCOPED_TRACE(in);
        // Single bytes are the hardest split: every CRLF, including the empty ones before a
        // request, arrives in two feeds.
        const auto f = frame(in, 1);
        EXPECT_EQ(f.requests.size(), 1u);
        EXPECT_EQ(f.refusal, 0);
    }
}

// The limits are small enough for short inputs to pass them, and several inputs stop early on
// purpose: the refusal must come from what has arrived, without waiting for the end of a line or
// body.
TEST(RequestReader, LimitsHoldForEveryFramingAsSoonAsTheyArePassed) {
    RequestLimits limits;
    // The limit itself is allowed: 10 bytes of body complete, 11 are refused. With chunks the sum
    // counts, so 6 + 5 = 11 is refused at the second size line, before its data.
    limits.maxBody = 10;
    limits.maxHeaderBytes = 64;
    // Trailers count together with headers. The last case has two headers and three trailers, five
    // in all; the trailers alone would not pass the limit of 3.
    limits.maxHeaderCount = 3;
    // An overlong request line gives 414, while the 83-byte header line, which is over this limit
    // too, gives 431.
    limits.maxLine = 32;
    struct Case {
        const char* what;
        std::string in;
        int refusal;  // 0: complete
    } cases[] = {
        {"body at the limit", "POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\n0123456789", 0},
        {"length over the limit, no body sent", "POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 11\r\n\r\n", 413},
        {"chunks over the limit", "POST /p HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n6\r\n012345\r\n5\r\n", 413},
        {"a huge chunk announced", "POST /p HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffff\r\n", 413},
        {"line too long, unfinished", "GET /" + std::string(40, 'a'), 414},
        {"four headers", "GET / HTTP/1.1\r\nA: 1\r\nB: 1\r\nC: 1\r\nD: 1\r\n\r\n", 431},
        {"header bytes, unfinished", "GET / HTTP/1.1\r\nA: " + std::string(80, 'v'), 431},
        {"trailers count", "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\nHost: h\r\n\r\n0\r\nB: 1\r\nC: 1\r\nD: 1\r\n\r\n", 431},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto f = frame(c.in, 1, limits);
        EXPECT_EQ(f.refusal, c.refusal);
        // Refused input must yield no request at all, not even one with a shortened body.
        EXPECT_EQ(f.requests.size(), c.refusal ? 0u : 1u);
    }
}

// takeContinue() tells the caller to send the interim answer. It must wait for the end of the
// head, be given once, and not be given when the body is already there.
TEST(RequestReader, AsksForContinueOnceWhileTheBodyIsAwaited) {
    RequestReader reader;
    reader.feed("POST /p HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 2\r\n");
    EXPECT_FALSE(reader.takeContinue());  // the head has not ended
    EXPECT_TRUE(reader.started());
    reader.feed("\r\n");
    // Asking uses the answer up, so the second call returns false and a caller that polls after
    // every read sends only one interim answer.
    EXPECT_TRUE(reader.takeContinue());
    EXPECT_FALSE(reader.takeContinue());
    // feed() returns the new state. These two bytes fill the announced length of 2.
    EXPECT_EQ(reader.feed("ok"), State::Complete);

    // A fresh reader gets head and body in one feed, so the client is evidently not waiting.
    RequestReader withBody;
    withBody.feed("POST /p HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_FALSE(withBody.takeContinue());  // the body came with the head
}

}  // namespace
