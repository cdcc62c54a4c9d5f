/*
 * Validates the media type and JSON of a request, then reads fields one at a time with exact
 * types. Errors are sticky: the first failed read stores its message in error_, and later reads
 * return an empty text or 0 without replacing it. A caller can therefore read several fields in a
 * row and test ok() once, before using the values.
 */
#include "server/Body.h"

#include <limits>

#include "server/HttpSyntax.h"

namespace sandbox {

using http::isToken;

namespace {

// `name=value`, the value a token or a quoted string (an empty parameter is allowed).
bool isParameter(std::string_view p) {
    p = http::trimBlanks(p);
    // An empty parameter covers both a plain "application/json" and a trailing semicolon.
    if (p.empty()) return true;
    const auto equals = p.find('=');
    if (equals == std::string_view::npos || !isToken(p.substr(0, equals))) return false;
    const auto value = p.substr(equals + 1);
    if (isToken(value)) return true;
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return false;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        const auto u = static_cast<unsigned char>(value[i]);
        if (value[i] == '\\') ++i;  // a quoted pair
        else if (value[i] == '"' || (u < 0x20 && value[i] != '\t') || u == 0x7f) return false;
    }
    return true;
}

}  // namespace

bool Body::isJsonMediaType(std::string_view contentType) {
    const auto semicolon = contentType.find(';');
    // Without a semicolon the position is npos, so substr takes the whole value.
    if (!http::equalsIgnoringCase(http::trimBlanks(contentType.substr(0, semicolon)), "application/json")) return false;
    // Every parameter well formed; a ';' inside a quoted value is not told apart, which only
    // refuses more.
    for (auto rest = semicolon == std::string_view::npos ? std::string_view() : contentType.substr(semicolon + 1);;) {
        // Splitting a="x;y" leaves a="x, which has no closing quote and is refused.
        const auto next = rest.find(';');
        if (!isParameter(rest.substr(0, next))) return false;
        if (next == std::string_view::npos) return true;
        rest.remove_prefix(next + 1);
    }
}

std::optional<Body> Body::parse(std::string_view text, std::string& error) {
    // The final false turns off exceptions, so malformed text comes back as a discarded value.
    auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        error = "Dữ liệu yêu cầu không phải là đối tượng JSON hợp lệ";
        return std::nullopt;
    }
    return Body(std::move(value));
}

bool Body::present(const char* key) {
    // Keeps the first error: once one is set, no later key is looked up.
    if (!ok()) return false;
    auto it = value_.find(key);
    if (it == value_.end() || it->is_null()) {
        error_ = std::string("Thiếu trường \"") + key + "\" trong yêu cầu";
        return false;
    }
    return true;
}

std::string Body::text(const char* key) {
    if (!present(key)) return {};
    // present() has to run first, because operator[] on a missing key would insert a null.
    const auto& v = value_[key];
    if (!v.is_string()) {
        error_ = std::string("Trường \"") + key + "\" phải là chuỗi ký tự";
        return {};
    }
    return v.get<std::string>();
}

std::optional<char32_t> Body::refusedInLine(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3
        // and 4. For E2 80 8E the value goes 0x2, 0x80, 0x200E, a bidi mark that is refused.
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
        const bool bidi = cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
                          (cp >= 0x2066 && cp <= 0x2069);
        if (control || bidi || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) return cp;
    }
    return std::nullopt;
}

std::string Body::line(const char* key) {
    std::string value = text(key);
    // This tests whether a character was found, not its value, so U+0000 is refused too.
    if (ok() && refusedInLine(value)) {
        error_ = std::string("Trường \"") + key + "\" chứa ký tự không được phép";
        return {};
    }
    return value;
}

std::int64_t Body::integer(const char* key) {
    if (!present(key)) return 0;
    const auto& v = value_[key];
    bool fits = false;
    // Unsigned is tested first because is_number_integer() is also true for unsigned values, and
    // one above the int64 range would wrap when read as signed. 2147483647 passes and 2147483648
    // does not.
    if (v.is_number_unsigned()) {
        fits = v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    } else if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        fits = n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max();
    }
    // Fractions, even 1.0, and texts match neither branch, so fits stays false.
    if (!fits) {
        error_ = std::string("Trường \"") + key + "\" phải là số nguyên 32 bit";
        return 0;
    }
    return v.get<std::int64_t>();
}

}  // namespace sandbox
