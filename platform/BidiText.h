#pragma once
// Texts that come from outside (the server's names, descriptions, statuses) as a screen shows
// them: without the characters that reorder what is read (bidi embeddings, overrides, isolates
// and marks), so that "1000<RLO>0031" cannot show as 10001300. Everything else stays as it came.

#include <string>
#include <string_view>

namespace platform {

std::string withoutBidiControls(std::string_view text);

}  // namespace platform
