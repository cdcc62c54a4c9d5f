#pragma once
// How the transport's parts build the errors they hand on.

#include <string>

#include "service/Error.h"

namespace transport {

Error makeError(const char* domain, long code, std::string description);
// Server-supplied text that goes into an error description: printable ASCII only, bounded.
std::string printable(const std::string& text, std::size_t limit = 80);

}  // namespace transport
