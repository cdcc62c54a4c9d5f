#include "service/HttpTransport.h"

#include "platform/Environment.h"
#include "platform/MainQueue.h"
#include "service/private/CurlEngine.h"

HttpTransport::HttpTransport(const Endpoints& endpoints)
    : engine_(std::make_unique<CurlEngine>(endpoints)), worker_([engine = engine_.get()] { engine->run(); }),
      loadPermit_(std::make_shared<CurlEngine*>(engine_.get())) {
    // libcurl and its libraries take the worker tens of milliseconds to load: on one core that
    // would hold back the first screen, so they are loaded once the main thread first has
    // nothing to do. Requests sent before (the launch's version check) wait in the queue, in order.
    if (auto queue = platform::environment().mainQueue) {
        queue->postWhenIdle([permit = std::weak_ptr<CurlEngine*>(loadPermit_)] {
            if (auto engine = permit.lock()) (*engine)->allowLoading();
        });
    } else {
        engine_->allowLoading();
    }
}

HttpTransport::~HttpTransport() {
    loadPermit_.reset();
    engine_->close();
    worker_.join();
}

void HttpTransport::setValueForHTTPHeaderField(const std::string& value, const std::string& field) {
    // Operations set the same Content-Type before every request: only a change rebuilds the list.
    auto [it, inserted] = headers_.try_emplace(field, value);
    if (!inserted) {
        if (it->second == value) return;
        it->second = value;
    }
    headerList_.reset();
}

std::optional<std::string> HttpTransport::valueForHTTPHeaderField(const std::string& field) const {
    auto it = headers_.find(field);
    if (it == headers_.end()) return std::nullopt;
    return it->second;
}

void HttpTransport::send(Method method, const std::string& url, std::string body, Completion completion,
                         bool atMostOnce) {
    auto request = std::make_unique<CurlEngine::Request>();
    request->atMostOnce = atMostOnce;
    request->method = method;
    request->url = url;
    request->body = std::move(body);
    if (!headerList_) headerList_ = std::make_shared<const CurlHeaderList>(headers_);
    request->headers = headerList_;
    request->completion = std::move(completion);
    request->queue = platform::environment().mainQueue;
    if (!request->queue) platform::mainQueue();  // aborts with a clear message: nothing could deliver
    engine_->submit(std::move(request));
}
