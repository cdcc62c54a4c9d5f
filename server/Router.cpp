/*
 * Runs one framed request through httplib's routing in memory, with no socket. respond() gives
 * process_request() a stream that reads the request string and collects the answer. The
 * post-routing hook moves a chunked provider into the Answer as a StreamedBody, reached through
 * the thread-local pointer that respond() sets around the call. Its chunks are then made on demand
 * by next(), or all at once by finish().
 */
#include "server/Router.h"

#include <algorithm>
#include <cstdio>

namespace sandbox {

namespace {

// Holds references to the request and the peer, so both must outlive it. Once the request is used
// up, read() returns 0, the end of input.
class MemoryStream : public httplib::Stream {
public:
    MemoryStream(const std::string& in, const Peer& peer) : in_(in), peer_(peer) {}
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        const size_t n = std::min(size, in_.size() - position_);
        in_.copy(ptr, n, position_);
        position_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        out_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = peer_.remoteIp;
        port = peer_.remotePort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = peer_.localIp;
        port = peer_.localPort;
    }
    socket_t socket() const override { return INVALID_SOCKET; }
    std::string take() { return std::move(out_); }

private:
    const std::string& in_;
    const Peer& peer_;
    size_t position_ = 0;
    std::string out_;
};

// The answer respond() is making on this thread, for the hook that takes a streamed body.
thread_local Router::Answer* answering = nullptr;

}  // namespace

StreamedBody::StreamedBody(httplib::ContentProvider provider, httplib::ContentProviderResourceReleaser releaser)
    : provider_(std::move(provider)), releaser_(std::move(releaser)) {
    // These functions capture this, so the object must stay at its address; the Answer holds it
    // through a unique_ptr.
    sink_.write = [this](const char* data, std::size_t length) {
        // A chunk of length 0 would end the body, so empty writes are skipped. 300 bytes go out
        // under the size line "12c".
        if (length == 0 || done_) return !done_;
        char size[20];
        std::snprintf(size, sizeof size, "%zx\r\n", length);
        out_->append(size).append(data, length).append("\r\n");
        offset_ += length;
        return true;
    };
    sink_.done = [this] {
        if (done_) return;
        out_->append("0\r\n\r\n");
        done_ = true;
    };
    sink_.is_writable = [] { return true; };
}

StreamedBody::~StreamedBody() {
    // The releaser is told of success only when the provider called done and its last call did not
    // fail.
    if (releaser_) releaser_(done_ && !failed_);
}

// The size is checked between provider calls, so one call can overshoot it. out_ is set only while
// this runs, so the sink must not be written to at other times.
bool StreamedBody::next(std::string& out, std::size_t size) {
    out_ = &out;
    const std::size_t start = out.size();
    while (!done_ && !failed_ && out.size() - start < size) failed_ = !provider_(offset_, 0, sink_);
    out_ = nullptr;
    return !failed_;
}

// On false the provider failed, and bytes holds an incomplete body.
bool Router::Answer::finish() {
    while (rest && !rest->done())
        if (!rest->next(bytes, 64 * 1024)) return false;
    return true;
}

Router::Router() {
    // A chunked content provider is taken out of the answer once its head is ready: the listener
    // makes the body as the connection takes it, instead of httplib writing it all here at once.
    set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        if (!answering || !res.is_chunked_content_provider_ || !res.content_provider_ || req.method == "HEAD") return;
        answering->rest = std::make_unique<StreamedBody>(std::move(res.content_provider_),
                                                         std::move(res.content_provider_resource_releaser_));
        // Emptied explicitly because a moved-from function has no specified state, and httplib
        // must neither write this body nor release its resource a second time.
        res.content_provider_ = nullptr;
        res.content_provider_resource_releaser_ = nullptr;
        res.headers.erase("Content-Encoding");  // the parts go as they are made, never compressed
    });
}

Router::Answer Router::respond(const std::string& request, const Peer& peer, bool closeAfter) {
    MemoryStream stream(request, peer);
    bool closed = false;
    Answer a;
    answering = &a;
    const bool ok = process_request(stream, closeAfter, closed, [](httplib::Request&) {});
    answering = nullptr;
    a.bytes = stream.take();
    // An empty answer leaves the client nothing to read, so the connection is closed then too.
    a.close = closeAfter || closed || !ok || a.bytes.empty();
    return a;
}

}  // namespace sandbox
