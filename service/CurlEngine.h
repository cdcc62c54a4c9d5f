#pragma once
// The machinery behind HttpTransport: libcurl's multi interface, driven by run() on the
// transport's worker thread. Requests come in through submit() from any thread; each outcome is
// posted to the request's main queue exactly once. close() asks run() to return once nothing is
// in flight: what was sent is still finished and delivered.

#include <curl/curl.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/MainQueue.h"
#include "service/Endpoints.h"
#include "service/HttpTransport.h"
#include "service/TlsHostCheck.h"

// The shared request headers as curl takes them, built on the main thread when they change and
// shared by every request sent with them, so no request rebuilds the list.
struct CurlHeaderList {
    explicit CurlHeaderList(const std::map<std::string, std::string>& headers);
    ~CurlHeaderList();
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;
    curl_slist* list = nullptr;
};

class CurlEngine {
public:
    struct Request {
        HttpTransport::Method method = HttpTransport::Method::Get;
        std::string url;
        std::string body;
        std::shared_ptr<const CurlHeaderList> headers;
        HttpTransport::Completion completion;
        std::shared_ptr<platform::MainQueue> queue;
        bool atMostOnce = false;
    };

    explicit CurlEngine(const Endpoints& endpoints);
    ~CurlEngine();
    CurlEngine(const CurlEngine&) = delete;
    CurlEngine& operator=(const CurlEngine&) = delete;

    void submit(std::unique_ptr<Request> request);
    void close();
    // The worker's loop; returns after close() once every request is delivered.
    void run();

private:
    // An easy handle with the settings every request shares, set once when it is made; a
    // request only adds its address, headers and body.
    struct Handle {
        CURL* easy = nullptr;
        std::unique_ptr<Request> request;
        std::string response;
        char detail[CURL_ERROR_SIZE] = {};
        ~Handle();
    };

    std::unique_ptr<Handle> makeHandle();
    void start(std::unique_ptr<Request> request);
    void finish(CURL* easy, CURLcode code);
    static size_t write(char* data, size_t size, size_t count, void* user);
    static void deliver(Request& request, HttpResult result);

    const Endpoints settings_;
    TlsHostCheck hostCheck_;
    std::string systemCaPath_;
    curl_slist* resolve_ = nullptr;
    CURLM* multi_ = nullptr;
    CURLSH* share_ = nullptr;
    std::vector<std::unique_ptr<Handle>> pool_;
    std::unordered_map<CURL*, std::unique_ptr<Handle>> active_;

    std::mutex mutex_;
    std::deque<std::unique_ptr<Request>> incoming_;
    bool polling_ = false;
    bool closing_ = false;
};
