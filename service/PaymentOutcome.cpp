#include "service/PaymentOutcome.h"

#include "service/HttpTransport.h"
#include "service/private/TransportErrors.h"

PaymentOutcome paymentOutcome(const std::optional<Error>& error, const std::optional<JSON>& response) {
    if (response) return response->is_object() ? PaymentOutcome::Answered : PaymentOutcome::Unknown;
    // A success without a body says nothing about the charge.
    if (!error) return PaymentOutcome::Unknown;
    if (!transport::couldHaveReachedServer(*error)) return PaymentOutcome::NotSent;
    if (error->domain == kResponseErrorDomain && error->code >= 400 && error->code <= 499)
        return PaymentOutcome::NotSent;  // the server refused the request as such
    return PaymentOutcome::Unknown;      // lost on the way, 5xx, an unacceptable or unreadable answer
}
