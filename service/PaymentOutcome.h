#pragma once
// What the end of a payment request says about the money. A request that failed before it could
// reach the server (as the transport tells) charged nothing; one that may have reached it (a time-out, a lost
// connection, a 5xx, an answer that cannot be read) has an unknown outcome, which only the
// server's history can settle.

#include <optional>

#include "service/Error.h"
#include "service/Json.h"

enum class PaymentOutcome {
    Answered,  // a readable answer: its "Status" says paid or refused
    NotSent,   // never reached the server, or refused by it as a request: nothing was charged
    Unknown,   // the server may have acted on it
};

PaymentOutcome paymentOutcome(const std::optional<Error>& error, const std::optional<JSON>& response);
