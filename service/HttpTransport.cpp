#include "service/HttpTransport.h"

#include <curl/curl.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/Environment.h"
#include "platform/MainQueue.h"

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Server-supplied text that goes into an error description: printable ASCII only, bounded.
std::string printable(const std::string& s, std::size_t limit = 80) {
    std::string out;
    for (unsigned char c : s) {
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        out.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
    }
    return out;
}

Error makeError(const char* domain, long code, std::string description) {
    Error e;
    e.domain = domain;
    e.code = code;
    e.localizedDescription = std::move(description);
    return e;
}

const char* reasonPhrase(long status) {
    switch (status) {
        case 400: return "bad request";
        case 401: return "unauthorized";
        case 403: return "forbidden";
        case 404: return "not found";
        case 405: return "method not allowed";
        case 408: return "request timeout";
        case 429: return "too many requests";
        case 500: return "internal server error";
        case 501: return "not implemented";
        case 502: return "bad gateway";
        case 503: return "service unavailable";
        case 504: return "gateway timeout";
        default: break;
    }
    if (status >= 500) return "server error";
    if (status >= 400) return "client error";
    if (status >= 300) return "redirected";
    return "unexpected status";
}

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

// Decodes a body in the named character set to UTF-8, refusing bytes that are not valid in it.
std::optional<std::string> toUtf8(const std::string& body, const std::string& charset) {
    if (body.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset.c_str(), &status);
    if (U_FAILURE(status) || !converter) return std::nullopt;
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    icu::UnicodeString text(body.data(), static_cast<int32_t>(body.size()), converter, status);
    ucnv_close(converter);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::once_flag curlInit;

}  // namespace

HttpResult HttpTransport::interpretResponse(long status, const std::string& contentType, const std::string& body) {
    if (status < 200 || status > 299) {
        auto e = makeError(kResponseErrorDomain, status,
                           "Request failed: " + std::string(reasonPhrase(status)) + " (" + std::to_string(status) + ")");
        e.userInfo["statusCode"] = std::to_string(status);
        return {std::move(e), std::nullopt};
    }
    // Descriptions name no header value: whatever the server sent may echo the request.
    // Nothing to decode: success without a value, whatever the body was labelled.
    if (body.empty()) return {};

    const auto semicolon = contentType.find(';');
    const std::string media = lower(trim(contentType.substr(0, semicolon)));
    if (media != "application/json" && media != "text/json" && media != "text/javascript") {
        return {makeError(kResponseErrorDomain, kUnacceptableContentType,
                          media.empty() ? "Request failed: the response has no content-type"
                                        : "Request failed: unacceptable content-type"),
                std::nullopt};
    }
    std::string charset;
    for (auto pos = semicolon; pos != std::string::npos;) {
        const auto next = contentType.find(';', pos + 1);
        const std::string param = trim(contentType.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1));
        const auto eq = param.find('=');
        if (eq != std::string::npos && lower(trim(param.substr(0, eq))) == "charset") {
            charset = trim(param.substr(eq + 1));
            if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
                charset = charset.substr(1, charset.size() - 2);
        }
        pos = next;
    }

    // A UTF-8 body is parsed where it lies; only another character set needs a decoded copy.
    const std::string* text = &body;
    std::string decoded;
    const std::string cs = lower(charset);
    if (cs.empty() || cs == "utf-8" || cs == "utf8") {
    } else if (auto converted = toUtf8(body, charset)) {
        decoded = std::move(*converted);
        text = &decoded;
    } else {
        return {makeError(kResponseErrorDomain, kUnsupportedCharset,
                          "Request failed: the response's character set is not supported"),
                std::nullopt};
    }
    if (*text == " ") return {};

    JSON value = JSON::parse(text->begin(), text->end(), nullptr, false);
    if (value.is_discarded()) {
        return {makeError(kResponseErrorDomain, kCannotParseResponse,
                          "The data couldn't be read because it isn't in the correct format."),
                std::nullopt};
    }
    return {std::nullopt, std::move(value)};
}

std::string HttpTransport::queryString(const JSON& parameters) {
    if (!parameters.is_object()) return {};
    std::string out;
    for (const auto& [key, value] : parameters.items()) {
        const std::string v = value.is_string() ? value.get<std::string>()
                                                : value.dump(-1, ' ', false, JSON::error_handler_t::replace);
        char* k = curl_easy_escape(nullptr, key.data(), static_cast<int>(key.size()));
        char* e = curl_easy_escape(nullptr, v.data(), static_cast<int>(v.size()));
        if (!out.empty()) out.push_back('&');
        out += k ? k : "";
        out.push_back('=');
        out += e ? e : "";
        curl_free(k);
        curl_free(e);
    }
    return out;
}

// The shared request headers as curl takes them, built on the main thread when they change and
// shared by every request sent with them, so no request rebuilds the list.
struct HttpTransport::HeaderList {
    explicit HeaderList(const std::map<std::string, std::string>& headers) {
        for (const auto& [field, value] : headers) list = curl_slist_append(list, (field + ": " + value).c_str());
        // No "Expect: 100-continue" round trip for larger bodies.
        list = curl_slist_append(list, "Expect:");
    }
    ~HeaderList() { curl_slist_free_all(list); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    curl_slist* list = nullptr;
};

struct HttpTransport::Engine {
    struct Request {
        Method method = Method::Get;
        std::string url;
        std::string body;
        std::shared_ptr<const HeaderList> headers;
        Completion completion;
        std::shared_ptr<platform::MainQueue> queue;
        bool atMostOnce = false;
    };
    // An easy handle with the settings every request shares, set once when it is made; a
    // request only adds its address, headers and body.
    struct Handle {
        CURL* easy = nullptr;
        std::unique_ptr<Request> request;
        std::string response;
        char detail[CURL_ERROR_SIZE] = {};
        ~Handle() {
            if (easy) curl_easy_cleanup(easy);
        }
    };

    explicit Engine(const Endpoints& endpoints) : settings(endpoints) {
        std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi = curl_multi_init();
        // Like a phone's HTTP stack: a few parallel connections per server; more requests wait
        // for a free one instead of flooding the server's accept queue.
        curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
        share = curl_share_init();
        // Only the worker thread uses the share, so it needs no locks.
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        for (const auto& entry : settings.resolve) resolve = curl_slist_append(resolve, entry.c_str());
        if (!settings.extraCaFile.empty()) {
            // Keep the system's directory of anchors beside the extra file.
            if (CURL* probe = curl_easy_init()) {
                char* path = nullptr;
                if (curl_easy_getinfo(probe, CURLINFO_CAPATH, &path) == CURLE_OK && path) systemCaPath = path;
                curl_easy_cleanup(probe);
            }
        }
    }

    ~Engine() {
        // Handles go before the multi and the share they were attached to.
        pool.clear();
        active.clear();
        curl_multi_cleanup(multi);
        curl_share_cleanup(share);
        curl_slist_free_all(resolve);
    }

    void submit(std::unique_ptr<Request> request) {
        bool wake = false;
        {
            std::lock_guard lock(mutex);
            incoming.push_back(std::move(request));
            wake = polling;
        }
        // A worker that is not waiting looks at `incoming` before it waits again.
        if (wake) curl_multi_wakeup(multi);
    }

    void close() {
        {
            std::lock_guard lock(mutex);
            closing = true;
        }
        curl_multi_wakeup(multi);
    }

    void run() {
        for (;;) {
            std::deque<std::unique_ptr<Request>> fresh;
            bool stop = false;
            {
                std::lock_guard lock(mutex);
                fresh.swap(incoming);
                stop = closing;
            }
            for (auto& r : fresh) start(std::move(r));
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
            }
            {
                std::lock_guard lock(mutex);
                if (!incoming.empty()) continue;
                if (stop && active.empty()) return;
                polling = true;
            }
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
            std::lock_guard lock(mutex);
            polling = false;
        }
    }

    // The TLS base must be named by the host its certificate is checked against.
    bool hostMatches(const std::string& url) {
        if (settings.tlsHost.empty()) return true;
        // Operations use a handful of addresses: each is parsed once.
        if (auto known = hostChecks.find(url); known != hostChecks.end()) return known->second;
        CURLU* u = curl_url();
        bool ok = false;
        if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
            char* scheme = nullptr;
            char* host = nullptr;
            if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && lower(scheme) != "https") {
                ok = true;
            } else if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
                std::string h = host, want = settings.tlsHost;
                auto unbracket = [](std::string& s) {
                    if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
                };
                unbracket(h);
                unbracket(want);
                ok = lower(h) == lower(want);
            }
            curl_free(scheme);
            curl_free(host);
        }
        curl_url_cleanup(u);
        if (hostChecks.size() >= 64) hostChecks.clear();  // GET queries make addresses unbounded
        hostChecks.emplace(url, ok);
        return ok;
    }

    std::unique_ptr<Handle> makeHandle() {
        auto h = std::make_unique<Handle>();
        h->easy = curl_easy_init();
        if (!h->easy) return nullptr;
        CURL* easy = h->easy;
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, h->detail);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::write);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, h.get());
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout.count()));
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!settings.extraCaFile.empty()) {
            curl_easy_setopt(easy, CURLOPT_CAINFO, settings.extraCaFile.c_str());
            if (!systemCaPath.empty()) curl_easy_setopt(easy, CURLOPT_CAPATH, systemCaPath.c_str());
        }
        if (resolve) curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve);
        return h;
    }

    void start(std::unique_ptr<Request> request) {
        if (!hostMatches(request->url)) {
            deliver(*request, {makeError(kNetworkErrorDomain, CURLE_PEER_FAILED_VERIFICATION,
                                         "The certificate for this server is invalid. (the address does not name " +
                                             printable(settings.tlsHost) + ")"),
                               std::nullopt});
            return;
        }
        std::unique_ptr<Handle> h;
        if (!pool.empty()) {
            h = std::move(pool.back());
            pool.pop_back();
        } else {
            h = makeHandle();
        }
        if (!h) {
            deliver(*request, {makeError(kNetworkErrorDomain, CURLE_OUT_OF_MEMORY, "The request could not be started."),
                               std::nullopt});
            return;
        }
        CURL* easy = h->easy;
        h->request = std::move(request);
        h->detail[0] = '\0';
        const Request& r = *h->request;
        curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, r.headers ? r.headers->list : nullptr);
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, r.atMostOnce ? 1L : 0L);
        if (r.method == Method::Post) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            deliver(*h->request, {makeError(kNetworkErrorDomain, CURLE_FAILED_INIT, "The request could not be started."),
                                  std::nullopt});
            return;  // the handle is dropped: its state is unknown
        }
        active.emplace(easy, std::move(h));
    }

    static size_t write(char* data, size_t size, size_t count, void* user) {
        static_cast<Handle*>(user)->response.append(data, size * count);
        return size * count;
    }

    void finish(CURL* easy, CURLcode code) {
        auto it = active.find(easy);
        if (it == active.end()) return;
        std::unique_ptr<Handle> h = std::move(it->second);
        active.erase(it);

        HttpResult result;
        if (code != CURLE_OK) {
            result.error = makeError(kNetworkErrorDomain, code, networkDescription(code, h->detail));
        } else {
            long status = 0;
            char* type = nullptr;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
            result = interpretResponse(status, type ? type : "", h->response);
        }
        if (result.error) result.error->userInfo["url"] = h->request->url;
        // Hand the outcome over first; tidying the handle overlaps with its delivery.
        deliver(*h->request, std::move(result));

        curl_multi_remove_handle(multi, easy);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);  // the list goes with its request
        h->request.reset();
        h->response.clear();
        if (pool.size() < 16) pool.push_back(std::move(h));
    }

    static void deliver(Request& request, HttpResult result) {
        request.queue->post([completion = std::move(request.completion), r = std::move(result)]() mutable {
            if (completion) completion(std::move(r));
        });
    }

    const Endpoints settings;
    std::string systemCaPath;
    curl_slist* resolve = nullptr;
    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    std::vector<std::unique_ptr<Handle>> pool;
    std::unordered_map<CURL*, std::unique_ptr<Handle>> active;
    std::unordered_map<std::string, bool> hostChecks;

    std::mutex mutex;
    std::deque<std::unique_ptr<Request>> incoming;
    bool polling = false;
    bool closing = false;
};

HttpTransport::HttpTransport(const Endpoints& endpoints) : engine_(std::make_shared<Engine>(endpoints)) {
    // The worker owns the engine too: it outlives this handle until the last request is delivered.
    std::thread([engine = engine_] { engine->run(); }).detach();
}

HttpTransport::~HttpTransport() { engine_->close(); }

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
    auto request = std::make_unique<Engine::Request>();
    request->atMostOnce = atMostOnce;
    request->method = method;
    request->url = url;
    request->body = std::move(body);
    if (!headerList_) headerList_ = std::make_shared<const HeaderList>(headers_);
    request->headers = headerList_;
    request->completion = std::move(completion);
    request->queue = platform::environment().mainQueue;
    if (!request->queue) platform::mainQueue();  // aborts with a clear message: nothing could deliver
    engine_->submit(std::move(request));
}
