// What the transport accepts as an answer: a 2xx status, a JSON media type, a body in a
// character set ICU can decode, and JSON in it.
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <climits>
#include <optional>
#include <string_view>

#include "platform/Text.h"
#include "service/HttpTransport.h"
#include "service/private/TransportErrors.h"

namespace {

// Words for a status that interpretResponse has already found outside 200-299. Codes without a
// case of their own fall to the range tests, which must run from the highest down: 505 becomes
// "server error" and 418 "client error", while a number below 200 ends as "unexpected status".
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

// Decodes a body in the named character set to UTF-8, refusing bytes that are not valid in it.
std::optional<std::string> toUtf8(const std::string& body, const std::string& charset) {
    // UnicodeString takes its length as an int32_t, so a larger body is refused before the cast
    // below could change its size.
    if (body.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset.c_str(), &status);
    if (U_FAILURE(status) || !converter) return std::nullopt;
    // By default ICU replaces malformed bytes with a substitution character and reports success;
    // the stop callback turns them into a failing status instead.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    icu::UnicodeString text(body.data(), static_cast<int32_t>(body.size()), converter, status);
    // Closed before the status is looked at, so that a failed conversion does not leak the
    // converter.
    ucnv_close(converter);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

HttpResult HttpTransport::interpretResponse(long status, const std::string& contentType, const std::string& body) {
    if (status < 200 || status > 299) {
        auto e = transport::makeError(kResponseErrorDomain, status,
                           "Request failed: " + std::string(reasonPhrase(status)) + " (" + std::to_string(status) + ")");
        e.userInfo["statusCode"] = std::to_string(status);
        return {std::move(e), std::nullopt};
    }
    // Descriptions name no header value: whatever the server sent may echo the request.
    // Nothing to decode: success without a value, whatever the body was labelled.
    if (body.empty()) return {};

    // Without a semicolon this is npos: substr then takes the whole header as the media type, and
    // the parameter loop below does not run.
    const auto semicolon = contentType.find(';');
    const std::string media =
        platform::asciiLower(platform::trimmed(std::string_view(contentType).substr(0, semicolon), platform::kBlanks));
    if (media != "application/json" && media != "text/json" && media != "text/javascript") {
        return {transport::makeError(kResponseErrorDomain, kUnacceptableContentType,
                          media.empty() ? "Request failed: the response has no content-type"
                                        : "Request failed: unacceptable content-type"),
                std::nullopt};
    }
    std::string charset;
    // Each turn takes the text between one semicolon and the next. For `application/json;
    // charset="ISO-8859-1"` the semicolon is at 16, the trimmed parameter has its equals sign at
    // 7, and the quotes are dropped to leave ISO-8859-1. When charset is given twice, the last one
    // wins.
    for (auto pos = semicolon; pos != std::string::npos;) {
        const auto next = contentType.find(';', pos + 1);
        const std::string_view param = platform::trimmed(
            std::string_view(contentType).substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1),
            platform::kBlanks);
        const auto eq = param.find('=');
        const auto name = eq == std::string::npos ? std::string_view() : param.substr(0, eq);
        if (eq != std::string::npos && platform::asciiLower(platform::trimmed(name, platform::kBlanks)) == "charset") {
            charset = std::string(platform::trimmed(param.substr(eq + 1), platform::kBlanks));
            if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
                charset = charset.substr(1, charset.size() - 2);
        }
        pos = next;
    }

    // A UTF-8 body is parsed where it lies; only another character set needs a decoded copy.
    const std::string* text = &body;
    // Declared outside the branch because `text` may point at it until the parse is done.
    std::string decoded;
    const std::string cs = platform::asciiLower(charset);
    // Nothing to do here: `text` already points at the body. A missing or empty charset counts as
    // UTF-8, so toUtf8 is not handed an empty name.
    if (cs.empty() || cs == "utf-8" || cs == "utf8") {
    } else if (auto converted = toUtf8(body, charset)) {
        decoded = std::move(*converted);
        text = &decoded;
    } else {
        return {transport::makeError(kResponseErrorDomain, kUnsupportedCharset,
                          "Request failed: the response's character set is not supported"),
                std::nullopt};
    }
    // Checked after decoding, so a lone space in another character set counts too. It is a success
    // without a value, like an empty body; two spaces would reach the parser and fail.
    if (*text == " ") return {};

    // The last argument turns parser exceptions off, so malformed text comes back as a discarded
    // value, tested next.
    JSON value = JSON::parse(text->begin(), text->end(), nullptr, false);
    if (value.is_discarded()) {
        return {transport::makeError(kResponseErrorDomain, kCannotParseResponse,
                          "The data couldn't be read because it isn't in the correct format."),
                std::nullopt};
    }
    return {std::nullopt, std::move(value)};
}
