#pragma once
// Reads a request body strictly: a JSON object whose keys are read in the order the client
// builds them, each with its exact type. The first missing or mistyped key is the refusal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sandbox {

class Body {
public:
    // Whether a Content-Type value names JSON: the media type "application/json" exactly (in any
    // case), with or without parameters ("; charset=utf-8"); "application/jsonp" or a list such
    // as "application/json, text/plain" does not.
    static bool isJsonMediaType(std::string_view contentType);

    // Nothing when the text is not a JSON object; `error` then holds the refusal message.
    static std::optional<Body> parse(std::string_view text, std::string& error);
    explicit Body(nlohmann::json value) : value_(std::move(value)) {}

    // Empty texts are allowed; a missing key, null or another type is an error.
    std::string text(const char* key);
    // A text stored and shown later on one line (a name, a description): text() that also refuses
    // control characters (C0, DEL, C1), line and paragraph separators, bidi embeddings,
    // overrides, isolates and marks, the byte-order mark and U+FFFE/U+FFFF.
    std::string line(const char* key);
    // The first character line() refuses in `text` (valid UTF-8), or nothing.
    static std::optional<char32_t> refusedInLine(std::string_view text);
    // A JSON integer (not a fraction, not a text) that fits in 32 bits.
    std::int64_t integer(const char* key);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    bool present(const char* key);
    nlohmann::json value_;
    std::string error_;
};

}  // namespace sandbox
