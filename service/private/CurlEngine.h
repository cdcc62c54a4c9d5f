#pragma once
// The machinery behind HttpTransport: libcurl's multi interface, driven by run() on the
// transport's worker thread. Requests come in through submit() from any thread; each outcome is
// posted to the request's main queue exactly once. close() asks run() to return once nothing is
// in flight: what was sent is still finished and delivered. libcurl is loaded when the first
// request comes in (service/private/CurlLibrary.h); where it cannot be, every request fails with the
// reason.

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/MainQueue.h"
#include "service/private/CurlLibrary.h"
#include "service/Endpoints.h"
#include "service/HttpTransport.h"
#include "service/private/TlsFloor.h"
#include "service/private/TlsHostCheck.h"

// The shared request headers, taken on the main thread when they change and shared by every
// request sent with them; the worker makes curl's list of them once, at their first request.
struct CurlHeaderList {
    explicit CurlHeaderList(const std::map<std::string, std::string>& headers);
    ~CurlHeaderList();
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;
    curl_slist* list(const curl::Library& api) const;  // worker thread only

private:
    std::vector<std::string> lines_;
    mutable const curl::Library* api_ = nullptr;
    mutable curl_slist* list_ = nullptr;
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

    // `libraryFile`: the libcurl to load (tests name one that is missing).
    explicit CurlEngine(const Endpoints& endpoints, std::string libraryFile = curl::kLibraryFile);
    ~CurlEngine();
    CurlEngine(const CurlEngine&) = delete;
    CurlEngine& operator=(const CurlEngine&) = delete;

    void submit(std::unique_ptr<Request> request);
    // libcurl is loaded only once this was called (any thread) and a request has come: requests
    // before it wait in the queue. close() loads it too, for what is queued.
    void allowLoading();
    void close();
    // The worker's loop; returns after close() once every request is delivered.
    void run();

private:
    // An easy handle with the settings every request shares, set once when it is made; a
    // request only adds its address, headers and body.
    struct Handle {
        const curl::Library* api = nullptr;
        CURL* easy = nullptr;
        std::unique_ptr<Request> request;
        std::string response;
        char detail[CURL_ERROR_SIZE] = {};
        const TlsFloor* floor = nullptr;  // set where curl takes it for each new TLS connection
        std::string peer;                 // the name the request's certificate must carry
        ~Handle();
    };

    // Waits for the first request and allowLoading(), then loads libcurl; false when run()
    // should return.
    bool load();
    void setUp();
    // Without libcurl: each request fails with the reason, until close().
    void refuseAll();
    std::unique_ptr<Handle> makeHandle();
    void start(std::unique_ptr<Request> request);
    void finish(CURL* easy, CURLcode code);
    static size_t write(char* data, size_t size, size_t count, void* user);
    // curl's hook for the OpenSSL context of a new TLS connection, before its handshake.
    static CURLcode tlsContext(CURL* easy, void* sslContext, void* user);
    static void deliver(Request& request, HttpResult result);

    const Endpoints settings_;
    const std::string libraryFile_;
    const curl::Library* api_ = nullptr;  // set by the worker before any handle is made
    std::string loadError_;
    TlsHostCheck hostCheck_;
    TlsFloor tlsFloor_;  // opened with libcurl; without it https requests are refused
    std::string systemCaPath_;
    curl_slist* resolve_ = nullptr;
    CURLM* multi_ = nullptr;
    CURLSH* share_ = nullptr;
    std::vector<std::unique_ptr<Handle>> pool_;
    std::unordered_map<CURL*, std::unique_ptr<Handle>> active_;

    std::mutex mutex_;
    std::condition_variable arrived_;  // a request or close(), for a worker that waits without curl
    std::deque<std::unique_ptr<Request>> incoming_;
    bool polling_ = false;
    bool closing_ = false;
    bool loadingAllowed_ = false;
};
