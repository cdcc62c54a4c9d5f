#pragma once
// How the transport's parts build the errors they hand on.

#include <string>

#include "service/Error.h"

namespace transport {

Error makeError(const char* domain, long code, std::string description);
// Marks a network error with whether any byte of its request was written to the connection.
void markRequestWritten(Error& error, bool written);
// A network error of a request that never went out.
Error unsentError(long code, std::string description);
// Whether the request that ended with `error` could have reached the server: false only when it
// certainly did not (the client refused to send it, or not one byte of it was written).
bool couldHaveReachedServer(const Error& error);
// Server-supplied text that goes into an error description: printable ASCII only, bounded.
std::string printable(const std::string& text, std::size_t limit = 80);

}  // namespace transport
