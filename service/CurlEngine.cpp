/*
 * Runs HTTP requests on one worker thread and posts each outcome to the queue its request names.
 * submit() only appends under the mutex; run() takes what has come in, start() puts each request
 * on a pooled or new easy handle, and finish() turns the completed transfer into a result.
 * `incoming_`, `polling_` and `closing_` are shared under the mutex, while the pool and the active
 * map are touched by the worker alone until run() has returned, which must happen before the
 * engine is destroyed.
 */
#include "service/CurlEngine.h"

#include <mutex>

#include "service/TransportErrors.h"

using transport::makeError;
using transport::printable;

namespace {

// A code without a text of its own here falls back to curl's generic wording; a null or empty
// `detail` adds no brackets.
std::string networkDescription(CURLcode code, const char* detail) {
    std::string text;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: text = "The request timed out."; break;
        case CURLE_COULDNT_CONNECT: text = "Could not connect to the server."; break;
        case CURLE_COULDNT_RESOLVE_HOST: text = "A server with the specified hostname could not be found."; break;
        case CURLE_PEER_FAILED_VERIFICATION:
            text = "The certificate for this server is invalid.";
            break;
        case CURLE_SSL_CONNECT_ERROR: text = "An SSL error has occurred and a secure connection to the server cannot be made."; break;
        case CURLE_SSL_CACERT_BADFILE: text = "The trust anchors for this server could not be loaded."; break;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR: text = "The network connection was lost."; break;
        default: text = curl_easy_strerror(code); break;
    }
    // curl's detail names hosts, ports and certificate problems, never request data.
    if (detail && *detail) text += std::string(" (") + printable(detail, CURL_ERROR_SIZE) + ")";
    return text;
}

// curl's global set-up belongs to the process, so all engines share this flag.
std::once_flag curlInit;

}  // namespace

CurlHeaderList::CurlHeaderList(const std::map<std::string, std::string>& headers) {
    for (const auto& [field, value] : headers) list = curl_slist_append(list, (field + ": " + value).c_str());
    // No "Expect: 100-continue" round trip for larger bodies.
    list = curl_slist_append(list, "Expect:");
}

CurlHeaderList::~CurlHeaderList() { curl_slist_free_all(list); }

CurlEngine::Handle::~Handle() {
    if (easy) curl_easy_cleanup(easy);
}

CurlEngine::CurlEngine(const Endpoints& endpoints) : settings_(endpoints), hostCheck_(endpoints.tlsHost) {
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    // Like a phone's HTTP stack: a few parallel connections per server; more requests wait
    // for a free one instead of flooding the server's accept queue.
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
    share_ = curl_share_init();
    // Only the worker thread uses the share, so it needs no locks.
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    // With sessions in the share, a new connection can resume TLS even if another easy handle
    // negotiated the session.
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    for (const auto& entry : settings_.resolve) resolve_ = curl_slist_append(resolve_, entry.c_str());
    if (!settings_.extraCaFile.empty()) {
        // Keep the system's directory of anchors beside the extra file.
        if (CURL* probe = curl_easy_init()) {
            char* path = nullptr;
            // The path belongs to the probe handle, so it is copied before the cleanup.
            if (curl_easy_getinfo(probe, CURLINFO_CAPATH, &path) == CURLE_OK && path) systemCaPath_ = path;
            curl_easy_cleanup(probe);
        }
    }
}

CurlEngine::~CurlEngine() {
    // Handles go before the multi and the share they were attached to.
    pool_.clear();
    active_.clear();
    curl_multi_cleanup(multi_);
    curl_share_cleanup(share_);
    // CURLOPT_RESOLVE keeps only the pointer, so the list must outlive the handles that use it.
    curl_slist_free_all(resolve_);
}

void CurlEngine::submit(std::unique_ptr<Request> request) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(request));
        // Read under the lock that guards the push: either run() finds the request in its check
        // before waiting, or `polling_` is already true here and the wakeup ends the wait.
        wake = polling_;
    }
    // A worker that is not waiting looks at `incoming_` before it waits again.
    if (wake) curl_multi_wakeup(multi_);
}

void CurlEngine::close() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    // curl remembers a wakeup that arrives just before the wait, so the next poll returns at once
    // and `closing_` is read again.
    curl_multi_wakeup(multi_);
}

void CurlEngine::run() {
    for (;;) {
        std::deque<std::unique_ptr<Request>> fresh;
        bool stop = false;
        {
            std::lock_guard lock(mutex_);
            // The swap keeps the lock short: submit() is not held up while the requests are
            // started.
            fresh.swap(incoming_);
            stop = closing_;
        }
        for (auto& r : fresh) start(std::move(r));
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            // finish() removes the handle from the multi, which invalidates `msg`, so both values
            // are passed on and `msg` is not read again.
            if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
        }
        {
            std::lock_guard lock(mutex_);
            if (!incoming_.empty()) continue;
            // `stop` dates from the top of this round; a close() since then is noticed in the next
            // one.
            if (stop && active_.empty()) return;
            polling_ = true;
        }
        // Returns on socket activity, a due curl timer, a wakeup, or after 1000 ms at the latest.
        curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        std::lock_guard lock(mutex_);
        polling_ = false;
    }
}

std::unique_ptr<CurlEngine::Handle> CurlEngine::makeHandle() {
    auto h = std::make_unique<Handle>();
    h->easy = curl_easy_init();
    if (!h->easy) return nullptr;
    CURL* easy = h->easy;
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for timeouts, which do not suit a process with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    // curl holds raw pointers to this buffer and to the Handle. They stay valid because only the
    // unique_ptr moves between pool, map and locals, never the Handle itself.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, h->detail);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlEngine::write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, h.get());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.timeout.count()));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host; VERIFYPEER alone checks only the
    // chain.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings_.extraCaFile.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, settings_.extraCaFile.c_str());
        if (!systemCaPath_.empty()) curl_easy_setopt(easy, CURLOPT_CAPATH, systemCaPath_.c_str());
    }
    if (resolve_) curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve_);
    return h;
}

void CurlEngine::start(std::unique_ptr<Request> request) {
    // Refused before a handle is taken or a connection opened, with the same code as a certificate
    // that curl rejects.
    if (!hostCheck_.allows(request->url)) {
        deliver(*request, {makeError(kNetworkErrorDomain, CURLE_PEER_FAILED_VERIFICATION,
                                     "The certificate for this server is invalid. (the address does not name " +
                                         printable(hostCheck_.host()) + ")"),
                           std::nullopt});
        return;
    }
    std::unique_ptr<Handle> h;
    if (!pool_.empty()) {
        h = std::move(pool_.back());
        pool_.pop_back();
    } else {
        h = makeHandle();
    }
    if (!h) {
        deliver(*request,
                {makeError(kNetworkErrorDomain, CURLE_OUT_OF_MEMORY, "The request could not be started."), std::nullopt});
        return;
    }
    CURL* easy = h->easy;
    h->request = std::move(request);
    // A pooled handle may still carry the message of its previous transfer.
    h->detail[0] = '\0';
    const Request& r = *h->request;
    curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    // curl does not copy the list; the request's shared pointer keeps it alive until finish().
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, r.headers ? r.headers->list : nullptr);
    // curl may resend a request by itself when a reused connection turns out to be dead. A new
    // connection rules out that repeat for requests that must not be sent twice.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, r.atMostOnce ? 1L : 0L);
    if (r.method == HttpTransport::Method::Post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        // The body is not copied either, so it has to stay unchanged in the request until the
        // transfer ends. The explicit size above lets it contain NUL bytes.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
    } else {
        // Also switches a pooled handle back from an earlier POST.
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
        deliver(*h->request,
                {makeError(kNetworkErrorDomain, CURLE_FAILED_INIT, "The request could not be started."), std::nullopt});
        return;  // the handle is dropped: its state is unknown
    }
    active_.emplace(easy, std::move(h));
}

size_t CurlEngine::write(char* data, size_t size, size_t count, void* user) {
    static_cast<Handle*>(user)->response.append(data, size * count);
    // Any other count would make curl abort the transfer with a write error.
    return size * count;
}

void CurlEngine::finish(CURL* easy, CURLcode code) {
    auto it = active_.find(easy);
    if (it == active_.end()) return;
    std::unique_ptr<Handle> h = std::move(it->second);
    active_.erase(it);

    HttpResult result;
    if (code != CURLE_OK) {
        result.error = makeError(kNetworkErrorDomain, code, networkDescription(code, h->detail));
    } else {
        long status = 0;
        char* type = nullptr;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        // The pointer belongs to the easy handle and stays null when the response has no
        // Content-Type.
        curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
        result = HttpTransport::interpretResponse(status, type ? type : "", h->response);
    }
    // Covers failures of the transfer as well as errors found in a completed response.
    if (result.error) result.error->userInfo["url"] = h->request->url;
    // Hand the outcome over first; tidying the handle overlaps with its delivery.
    deliver(*h->request, std::move(result));

    curl_multi_remove_handle(multi_, easy);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);  // the list goes with its request
    h->request.reset();
    h->response.clear();
    // Caps the idle handles: if 20 transfers end with an empty pool and nothing new starts, 16
    // handles are kept and 4 destroyed.
    if (pool_.size() < 16) pool_.push_back(std::move(h));
}

// Moves the completion out of the request, so a request can be delivered only once; an empty
// completion is skipped on the queue.
void CurlEngine::deliver(Request& request, HttpResult result) {
    request.queue->post([completion = std::move(request.completion), r = std::move(result)]() mutable {
        if (completion) completion(std::move(r));
    });
}
