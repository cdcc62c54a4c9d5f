#include "service/PaymentOutcome.h"

#include <curl/curl.h>

#include "service/HttpTransport.h"

PaymentOutcome paymentOutcome(const std::optional<Error>& error, const std::optional<JSON>& response) {
    if (response) return response->is_object() ? PaymentOutcome::Answered : PaymentOutcome::Unknown;
    // A success without a body says nothing about the charge.
    if (!error) return PaymentOutcome::Unknown;
    if (error->domain == kRequestErrorDomain) return PaymentOutcome::NotSent;  // refused by the client itself
    if (error->domain == kNetworkErrorDomain) {
        switch (error->code) {
            case CURLE_COULDNT_CONNECT:
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
            case CURLE_SSL_CONNECT_ERROR:  // the handshake: no request byte crosses it
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CACERT_BADFILE:
            case CURLE_SSL_CERTPROBLEM:
            case CURLE_UNSUPPORTED_PROTOCOL:
            case CURLE_URL_MALFORMAT:
            case CURLE_FAILED_INIT:
            case CURLE_OUT_OF_MEMORY:
                return PaymentOutcome::NotSent;
            default:
                return PaymentOutcome::Unknown;  // time-out, connection lost, partial answer...
        }
    }
    if (error->domain == kResponseErrorDomain && error->code >= 400 && error->code <= 499)
        return PaymentOutcome::NotSent;  // the server refused the request as such
    return PaymentOutcome::Unknown;      // 5xx, an unacceptable or unreadable answer
}
