#pragma once
// The HTTP client of BackendManager: libcurl's multi interface on one worker thread of its own
// (service/private/CurlEngine.h), libcurl loaded by that worker when the first request goes out, once the
// main thread has first been idle. Connections (and TLS sessions) are kept and reused between requests.
// Every completion is posted to the main queue that was current when the request was sent,
// exactly once. Destroying the transport never cancels a request: it waits while the worker
// finishes what is in flight and delivers it, then joins the worker.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "service/Endpoints.h"
#include "service/Error.h"
#include "service/Json.h"

// The outcome of one request as the operations hand it on: (error, no response) on failure,
// (no error, response) on success, neither for a successful empty body.
struct HttpResult {
    std::optional<Error> error;
    std::optional<JSON> response;
};

// Error domains of the transport. Network failures carry curl's code; refused responses the
// HTTP status or one of the codes below.
inline constexpr const char* kNetworkErrorDomain = "farepay.network";
inline constexpr const char* kResponseErrorDomain = "farepay.response";
inline constexpr const char* kRequestErrorDomain = "farepay.request";
enum ResponseErrorCode : long {
    kUnacceptableContentType = -1016,
    kUnsupportedCharset = -1017,
    kCannotParseResponse = -1018,
};

class CurlEngine;
struct CurlHeaderList;

class HttpTransport {
public:
    using Completion = std::function<void(HttpResult)>;
    enum class Method { Get, Post };

    explicit HttpTransport(const Endpoints& endpoints);
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    // Shared request settings: a header sent with every later request. Main thread only.
    void setValueForHTTPHeaderField(const std::string& value, const std::string& field);
    std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;

    // POST sends `body` as its payload; GET sends none (its parameters belong in `url`). The
    // completion runs later on the main queue. `atMostOnce` (a request the server acts on once,
    // such as a charge): libcurl re-sends a request by itself when a reused connection closes
    // before any answer, which the server may already have acted on; such a request goes on a new
    // connection, which curl never retries.
    void send(Method method, const std::string& url, std::string body, Completion completion, bool atMostOnce = false);

    // The acceptance rules for a finished exchange (status, Content-Type header, body bytes);
    // service/ResponseAcceptance.cpp.
    static HttpResult interpretResponse(long status, const std::string& contentType, const std::string& body);

    // Encodes the members of a JSON object as a query string ("a=1&b=x%20y"); service/QueryString.cpp.
    static std::string queryString(const JSON& parameters);

private:
    std::unique_ptr<CurlEngine> engine_;
    std::thread worker_;  // runs engine_
    std::shared_ptr<CurlEngine*> loadPermit_;  // lets the main queue's first idle moment allow loading
    std::map<std::string, std::string> headers_;
    std::shared_ptr<const CurlHeaderList> headerList_;  // built from headers_ when first needed
};
