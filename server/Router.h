#pragma once
// The routes' request processing (cpp-httplib's), fed one framed request from memory and
// answering into memory: the connections themselves are read and written by the listener.

#include <httplib.h>

#include <cstddef>
#include <memory>
#include <string>

namespace sandbox {

struct Peer {
    std::string remoteIp, localIp;
    int remotePort = 0, localPort = 0;
};

// The body of an answer that a route gave as a chunked content provider, made a part at a time
// while the connection takes what came before, each part framed as chunks.
class StreamedBody {
public:
    StreamedBody(httplib::ContentProvider provider, httplib::ContentProviderResourceReleaser releaser);
    ~StreamedBody();
    StreamedBody(const StreamedBody&) = delete;
    StreamedBody& operator=(const StreamedBody&) = delete;

    // Appends the next chunks to `out`, `size` bytes or more unless the body ends first; false
    // when the route could not go on (the answer cannot be completed: the connection must close).
    bool next(std::string& out, std::size_t size);
    // The last chunk has been appended.
    bool done() const { return done_; }

private:
    httplib::ContentProvider provider_;
    httplib::ContentProviderResourceReleaser releaser_;
    httplib::DataSink sink_;
    std::string* out_ = nullptr;
    std::size_t offset_ = 0;
    bool done_ = false;
    bool failed_ = false;
};

class Router : public httplib::Server {
public:
    struct Answer {
        std::string bytes;   // status line, headers and body (without `rest`)
        bool close = false;  // the request asked for the connection to end, or could not be answered
        std::unique_ptr<StreamedBody> rest;  // the body still to make, when the route streams it
        // `bytes` with the whole body, `rest` made to its end (answers kept in memory).
        bool finish();
    };
    Router();
    // `request`: one whole request, as RequestReader::take() gives it. `closeAfter` answers with
    // "Connection: close".
    Answer respond(const std::string& request, const Peer& peer, bool closeAfter);
};

}  // namespace sandbox
