#include "tests/support/TestHttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

#include "platform/Text.h"

namespace testsupport {

namespace {

bool sameName(const std::string& a, const std::string& b) { return platform::asciiLower(a) == platform::asciiLower(b); }

}  // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (sameName(k, name)) return v;
    return std::nullopt;
}

std::size_t RecordedRequest::headerCount(const std::string& name) const {
    return static_cast<std::size_t>(
        std::count_if(headers.begin(), headers.end(), [&](const auto& h) { return sameName(h.first, name); }));
}

nlohmann::json RecordedRequest::json() const { return nlohmann::json::parse(body, nullptr, false); }

TestHttpServer::TestHttpServer(bool oneAtATime) : server_(std::make_unique<httplib::Server>()), oneAtATime_(oneAtATime) {
    start();
}

TestHttpServer::TestHttpServer(const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())), tls_(true) {
    start();
}

TestHttpServer::TestHttpServer(const std::string& certFile, const std::string& keyFile,
                               const std::function<bool(ssl_ctx_st&)>& configure)
    : server_(std::make_unique<httplib::SSLServer>([&](SSL_CTX& context) {
          return configure(context) && SSL_CTX_use_certificate_chain_file(&context, certFile.c_str()) == 1 &&
                 SSL_CTX_use_PrivateKey_file(&context, keyFile.c_str(), SSL_FILETYPE_PEM) == 1;
      })),
      tls_(true) {
    start();
}

TestHttpServer::~TestHttpServer() { stop(); }

void TestHttpServer::start() {
    if (!server_->is_valid()) return;
    // The default (5) closes a kept-alive connection every few requests.
    server_->set_keep_alive_max_count(oneAtATime_ ? 1 : 1000000);
    // Without it a response written in two parts waits for the client's delayed ACK (~40 ms).
    server_->set_tcp_nodelay(true);
    // A kept-alive connection holds a worker: leave room for many clients at once (or one
    // worker, taking connections in the order they were accepted).
    const std::size_t workers = oneAtATime_ ? 1 : 64;
    server_->new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        // The query exactly as the client sent it; `params` holds its decoded pairs.
        if (const auto mark = req.target.find('?'); mark != std::string::npos) r.query = req.target.substr(mark + 1);
        for (const auto& [k, v] : req.params) r.params.emplace(k, v);
        for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
        r.body = req.body;
        r.remotePort = req.remote_port;
        Reply reply;
        {
            std::unique_lock lock(mutex_);
            requests_.push_back(std::move(r));
            arrived_.notify_all();
            released_.wait(lock, [&] {
                auto held = held_.find(req.path);
                return stopping_ || held == held_.end() || req.body.find(held->second) == std::string::npos;
            });
            auto it = replies_.find(req.path);
            reply = it == replies_.end() ? defaultReply_ : it->second;
        }
        res.status = reply.status;
        if (reply.contentType.empty()) res.body = reply.body;
        else res.set_content(reply.body, reply.contentType.c_str());
    };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Delete(".*", handler);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        port_ = 0;
        return;
    }
    // The socket already listens: connections made before the loop runs wait in its backlog.
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        std::lock_guard lock(mutex_);
        loopEnded_ = true;
        loopState_.notify_all();
    });
    // httplib's stop() does nothing until its loop has marked itself running, so a stop() right
    // after start would leave the loop serving and the join waiting forever: start returns only
    // once the loop runs (or has given up).
    std::unique_lock lock(mutex_);
    while (!loopEnded_ && !server_->is_running()) loopState_.wait_for(lock, std::chrono::milliseconds(1));
}

std::string TestHttpServer::origin() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void TestHttpServer::reply(const std::string& path, Reply r) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(r);
}

void TestHttpServer::setDefaultReply(Reply r) {
    std::lock_guard lock(mutex_);
    defaultReply_ = std::move(r);
}

void TestHttpServer::hold(const std::string& path, const std::string& bodyContains) {
    std::lock_guard lock(mutex_);
    held_[path] = bodyContains;
}

void TestHttpServer::release() {
    {
        std::lock_guard lock(mutex_);
        held_.clear();
    }
    released_.notify_all();
}

std::vector<RecordedRequest> TestHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool TestHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

std::optional<RecordedRequest> TestHttpServer::lastRequest() const {
    std::lock_guard lock(mutex_);
    if (requests_.empty()) return std::nullopt;
    return requests_.back();
}

void TestHttpServer::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void TestHttpServer::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    released_.notify_all();
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace testsupport
