#include "server/Router.h"

#include <algorithm>

namespace sandbox {

namespace {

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

}  // namespace

Router::Answer Router::respond(const std::string& request, const Peer& peer, bool closeAfter) {
    MemoryStream stream(request, peer);
    bool closed = false;
    const bool ok = process_request(stream, closeAfter, closed, [](httplib::Request&) {});
    Answer a;
    a.bytes = stream.take();
    a.close = closeAfter || closed || !ok || a.bytes.empty();
    return a;
}

}  // namespace sandbox
