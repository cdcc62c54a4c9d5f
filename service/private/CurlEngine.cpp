/*
 * Runs HTTP requests on one worker thread over a curl multi handle. submit() queues a request,
 * run() takes the queue over, start() gives each request an easy handle, and finish() turns curl's
 * outcome into a result that deliver() posts to the request's queue. The mutex guards the incoming
 * queue and the three flags; the handles, the pool and the active map belong to the worker and
 * need no lock. A finished handle returns to the pool for a later request.
 */
#include "service/private/CurlEngine.h"

#include "platform/Log.h"
#include "service/private/TransportErrors.h"

using transport::makeError;
using transport::printable;

namespace {

// Builds a fixed sentence for the common codes, or curl's own text for the others, then appends
// curl's detail and, for a failed verification, the expected name, each in parentheses.
std::string networkDescription(const curl::Library& api, CURLcode code, const char* detail, const std::string& peer) {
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
        default: text = api.easy_strerror(code); break;
    }
    // curl's detail names hosts, ports and certificate problems, never request data.
    if (detail && *detail) text += std::string(" (") + printable(detail, CURL_ERROR_SIZE) + ")";
    // OpenSSL's own host check says only "hostname mismatch".
    if (code == CURLE_PEER_FAILED_VERIFICATION && !peer.empty()) text += " (expected " + printable(peer) + ")";
    return text;
}

}  // namespace

CurlHeaderList::CurlHeaderList(const std::map<std::string, std::string>& headers) {
    for (const auto& [field, value] : headers) lines_.push_back(field + ": " + value);
    // No "Expect: 100-continue" round trip for larger bodies.
    lines_.emplace_back("Expect:");
}

CurlHeaderList::~CurlHeaderList() {
    if (list_) api_->slist_free_all(list_);
}

// Built late because libcurl may not be loaded when the headers are taken. The "Expect:" line
// means there is at least one entry, so a null list_ stands for "not built yet".
curl_slist* CurlHeaderList::list(const curl::Library& api) const {
    if (!list_) {
        api_ = &api;
        for (const auto& line : lines_) list_ = api.slist_append(list_, line.c_str());
    }
    return list_;
}

CurlEngine::Handle::~Handle() {
    if (easy) api->easy_cleanup(easy);
}

CurlEngine::CurlEngine(const Endpoints& endpoints, std::string libraryFile)
    : settings_(endpoints), libraryFile_(std::move(libraryFile)), hostCheck_(endpoints.tlsHost) {}

bool CurlEngine::load() {
    {
        // A transport that never sends loads nothing.
        std::unique_lock lock(mutex_);
        // close() ends the wait even without allowLoading(). Requests already queued then still
        // get libcurl loaded and an outcome; with an empty queue there is nothing to load for.
        arrived_.wait(lock, [this] { return closing_ || (loadingAllowed_ && !incoming_.empty()); });
        if (incoming_.empty()) return false;
    }
    api_ = curl::open(libraryFile_.c_str(), loadError_);
    if (!api_) platform::log("No HTTP transport: %@", {loadError_});
    std::string tlsError;
    // Not fatal: requests that need no TLS can still be sent, and start() refuses the others.
    if (api_ && !tlsFloor_.open(tlsError)) platform::log("No secure connections: %@", {tlsError});
    // True even when libcurl could not be opened: run() then sees the null api_ and goes on to
    // refuse requests.
    return true;
}

void CurlEngine::setUp() {
    const curl::Library& api = *api_;
    multi_ = api.multi_init();
    // Like a phone's HTTP stack: a few parallel connections per server; more requests wait
    // for a free one instead of flooding the server's accept queue.
    api.multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
    share_ = api.share_init();
    // Only the worker thread uses the share, so it needs no locks.
    api.share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    api.share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    // curl does not copy this list when it is set on a handle, so it is freed in the destructor,
    // after the handles.
    for (const auto& entry : settings_.resolve) resolve_ = api.slist_append(resolve_, entry.c_str());
    if (!settings_.extraCaFile.empty()) {
        // Keep the system's directory of anchors beside the extra file.
        if (CURL* probe = api.easy_init()) {
            // The path belongs to the probe handle and has to be copied before the cleanup.
            char* path = nullptr;
            if (api.easy_getinfo(probe, CURLINFO_CAPATH, &path) == CURLE_OK && path) systemCaPath_ = path;
            api.easy_cleanup(probe);
        }
    }
}

// Takes no lock, so run() must have returned before this starts.
CurlEngine::~CurlEngine() {
    if (!api_) return;  // nothing of curl's was made
    // Handles go before the multi and the share they were attached to.
    pool_.clear();
    active_.clear();
    api_->multi_cleanup(multi_);
    api_->share_cleanup(share_);
    api_->slist_free_all(resolve_);
}

void CurlEngine::submit(std::unique_ptr<Request> request) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(request));
        // Read under the lock that guards the push. The worker sets polling_ under it too, after
        // finding the queue empty, so either it sees this request or this call sees that it must
        // be woken.
        wake = polling_;
    }
    // A worker that is not waiting looks at `incoming_` before it waits again.
    if (wake) api_->multi_wakeup(multi_);
    arrived_.notify_one();
}

void CurlEngine::allowLoading() {
    {
        std::lock_guard lock(mutex_);
        loadingAllowed_ = true;
    }
    arrived_.notify_one();
}

void CurlEngine::close() {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        wake = polling_;
    }
    if (wake) api_->multi_wakeup(multi_);
    arrived_.notify_one();
}

void CurlEngine::refuseAll() {
    for (;;) {
        std::deque<std::unique_ptr<Request>> fresh;
        {
            std::unique_lock lock(mutex_);
            arrived_.wait(lock, [this] { return closing_ || !incoming_.empty(); });
            // The queue is looked at before closing_ matters: requests queued before close() are
            // failed first, and the next pass returns.
            if (incoming_.empty()) return;
            // Swapped out so that submit() is not held up while the failures are posted.
            fresh.swap(incoming_);
        }
        for (auto& r : fresh)
            deliver(*r, {transport::unsentError(CURLE_FAILED_INIT, "The request could not be started. (" +
                                                                             loadError_ + ")"),
                         std::nullopt});
    }
}

void CurlEngine::run() {
    if (!load()) return;
    if (!api_) return refuseAll();
    setUp();
    for (;;) {
        std::deque<std::unique_ptr<Request>> fresh;
        bool stop = false;
        {
            std::lock_guard lock(mutex_);
            fresh.swap(incoming_);
            stop = closing_;
        }
        for (auto& r : fresh) start(std::move(r));
        int running = 0;
        api_->multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* msg = api_->multi_info_read(multi_, &left)) {
            // finish() removes the handle from the multi, which invalidates `msg`; both values are
            // passed on before that.
            if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
        }
        {
            std::lock_guard lock(mutex_);
            // A request that came in during the transfers is started without waiting in the poll.
            if (!incoming_.empty()) continue;
            // closing_ is read again because close() may have been called since the top of the
            // loop. Transfers in flight keep the loop going.
            if ((stop || closing_) && active_.empty()) return;
            polling_ = true;
        }
        // Returns early on socket activity, a curl timer or multi_wakeup; otherwise after one
        // second.
        api_->multi_poll(multi_, nullptr, 0, 1000, nullptr);
        std::lock_guard lock(mutex_);
        polling_ = false;
    }
}

std::unique_ptr<CurlEngine::Handle> CurlEngine::makeHandle() {
    const curl::Library& api = *api_;
    auto h = std::make_unique<Handle>();
    h->api = api_;
    h->easy = api.easy_init();
    if (!h->easy) return nullptr;
    CURL* easy = h->easy;
    api.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(easy, CURLOPT_SHARE, share_);
    // curl keeps pointers to `detail` and to the Handle itself, so a Handle must stay at its
    // address. Only the unique_ptr to it moves between pool, active map and locals.
    api.easy_setopt(easy, CURLOPT_ERRORBUFFER, h->detail);
    api.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlEngine::write);
    api.easy_setopt(easy, CURLOPT_WRITEDATA, h.get());
    api.easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.timeout.count()));
    api.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    api.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The floor holds whatever the system's OpenSSL configuration allows; where curl cannot take
    // the hook (another TLS backend), https requests are refused rather than sent without it.
    api.easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // `floor` is set only if curl took both the hook and its data; a null floor is what start()
    // tests before sending over TLS.
    if (tlsFloor_.isOpen() && api.easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &CurlEngine::tlsContext) == CURLE_OK &&
        api.easy_setopt(easy, CURLOPT_SSL_CTX_DATA, h.get()) == CURLE_OK)
        h->floor = &tlsFloor_;
    if (!settings_.extraCaFile.empty()) {
        api.easy_setopt(easy, CURLOPT_CAINFO, settings_.extraCaFile.c_str());
        if (!systemCaPath_.empty()) api.easy_setopt(easy, CURLOPT_CAPATH, systemCaPath_.c_str());
    }
    if (resolve_) api.easy_setopt(easy, CURLOPT_RESOLVE, resolve_);
    return h;
}

void CurlEngine::start(std::unique_ptr<Request> request) {
    auto peer = hostCheck_.peer(*api_, request->url);
    if (!peer) {
        deliver(*request, {transport::unsentError(CURLE_PEER_FAILED_VERIFICATION,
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
                {transport::unsentError(CURLE_OUT_OF_MEMORY, "The request could not be started."), std::nullopt});
        return;
    }
    // An empty peer name needs no TLS floor. The handle goes back to the pool, as nothing of this
    // request was put on it.
    if (!peer->empty() && !h->floor) {
        pool_.push_back(std::move(h));
        deliver(*request, {transport::unsentError(CURLE_SSL_CONNECT_ERROR,
                                                  "An SSL error has occurred and a secure connection to the server "
                                                  "cannot be made. (the TLS floor cannot be set)"),
                           std::nullopt});
        return;
    }
    CURL* easy = h->easy;
    // The handle keeps the request alive during the transfer: curl copies neither the body nor the
    // header list.
    h->request = std::move(request);
    h->peer = std::move(*peer);
    // A reused handle could otherwise show the detail of an earlier failure.
    h->detail[0] = '\0';
    const Request& r = *h->request;
    api_->easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    api_->easy_setopt(easy, CURLOPT_HTTPHEADER, r.headers ? r.headers->list(*api_) : nullptr);
    // curl resends a request by itself when a reused connection proves dead, which could send it
    // twice; a fresh connection avoids that. The 0 undoes the setting of a pooled handle's last
    // request.
    api_->easy_setopt(easy, CURLOPT_FRESH_CONNECT, r.atMostOnce ? 1L : 0L);
    if (r.method == HttpTransport::Method::Post) {
        api_->easy_setopt(easy, CURLOPT_POST, 1L);
        // Without the size curl would measure the body as a C string and stop at a zero byte.
        api_->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        api_->easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
    } else {
        // Also turns a pooled handle back from an earlier POST.
        api_->easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    if (api_->multi_add_handle(multi_, easy) != CURLM_OK) {
        deliver(*h->request,
                {transport::unsentError(CURLE_FAILED_INIT, "The request could not be started."), std::nullopt});
        return;  // the handle is dropped: its state is unknown
    }
    // Keyed by the easy handle because that is how curl reports a finished transfer.
    active_.emplace(easy, std::move(h));
}

CURLcode CurlEngine::tlsContext(CURL*, void* sslContext, void* user) {
    const auto* h = static_cast<const Handle*>(user);
    // Any result but CURLE_OK makes curl give up the connection before the handshake, so no
    // request data is sent without the floor.
    return h->floor && h->floor->apply(sslContext, h->peer) ? CURLE_OK : CURLE_SSL_CONNECT_ERROR;
}

// Called once per piece of the body, hence the append. Returning a different count would make curl
// abort the transfer.
size_t CurlEngine::write(char* data, size_t size, size_t count, void* user) {
    static_cast<Handle*>(user)->response.append(data, size * count);
    return size * count;
}

void CurlEngine::finish(CURL* easy, CURLcode code) {
    auto it = active_.find(easy);
    if (it == active_.end()) return;
    std::unique_ptr<Handle> h = std::move(it->second);
    active_.erase(it);

    HttpResult result;
    if (code != CURLE_OK) {
        result.error = makeError(kNetworkErrorDomain, code, networkDescription(*api_, code, h->detail, h->peer));
        long written = 0;  // bytes of the request handed to the connection
        api_->easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &written);
        // Records whether any of the request went out: with 0 bytes written, the server cannot
        // have acted on it.
        transport::markRequestWritten(*result.error, written > 0);
    } else {
        long status = 0;
        char* type = nullptr;
        api_->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        // The string belongs to the easy handle, and stays null when the response has no
        // Content-Type.
        api_->easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
        result = HttpTransport::interpretResponse(status, type ? type : "", h->response);
    }
    // Done after both branches, so errors that interpretResponse() finds carry the address too.
    if (result.error) result.error->userInfo["url"] = h->request->url;
    // Hand the outcome over first; tidying the handle overlaps with its delivery.
    deliver(*h->request, std::move(result));

    // A handle has to leave the multi before it can be added again, and before the request's
    // memory that it points to is released.
    api_->multi_remove_handle(multi_, easy);
    api_->easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);  // the list goes with its request
    h->request.reset();
    h->response.clear();
    // Beyond 16 idle handles this one is destroyed on return, which cleans up its easy handle.
    if (pool_.size() < 16) pool_.push_back(std::move(h));
}

void CurlEngine::deliver(Request& request, HttpResult result) {
    // The completion is moved out, so it can be run once; the request's other fields stay valid
    // for finish().
    request.queue->post([completion = std::move(request.completion), r = std::move(result)]() mutable {
        if (completion) completion(std::move(r));
    });
}
