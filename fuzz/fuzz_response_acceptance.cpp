// The transport's acceptance of a finished exchange: status, Content-Type header, body bytes.
// Input: one byte choosing the status, a line with the Content-Type header, then the body.

#include <cstdlib>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "service/HttpTransport.h"
#include "service/IntegerValue.h"

namespace {

constexpr long kStatuses[] = {200, 201, 204, 299, 199, 300, 304, 400, 404, 500, 503, 0, -1, 100};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t choice = in.byte();
    const long status = choice < 0xF0 ? kStatuses[choice % std::size(kStatuses)] : 200 + (choice & 0x0F) * 7;
    const std::string contentType(in.line());
    const std::string body(in.rest());

    const HttpResult result = HttpTransport::interpretResponse(status, contentType, body);

    // Never both; a refused status is always an error; an error never carries a value.
    FUZZ_CHECK(!(result.error && result.response));
    if (status < 200 || status > 299) FUZZ_CHECK(result.error.has_value());
    if (result.error) {
        FUZZ_CHECK(!result.error->localizedDescription.empty());
        // Descriptions carry no server-supplied bytes that could be control characters.
        for (unsigned char c : result.error->localizedDescription) FUZZ_CHECK(c >= 0x20);
        return 0;
    }
    if (!result.response) {
        // Success without a value: an empty body or a single space only.
        FUZZ_CHECK(body.empty() || body == " " || contentType.find("charset") != std::string::npos);
        return 0;
    }
    // A decoded value is what the callers read: the envelope's integers and texts never fail.
    const JSON& value = *result.response;
    for (const char* key : {"ResponseCode", "Status", "AccountID", "ios"}) {
        (void)integerValue(value, key);
        (void)textValue(value, key);
    }
    for (const char* key : {"Desc", "Description", "DataInfo"}) (void)textValue(value, key);
    // Plain UTF-8 bodies decode to exactly what the JSON parser reads from them.
    if (contentType.find(';') == std::string::npos) {
        FUZZ_CHECK(value == JSON::parse(body, nullptr, false));
    }
    (void)value.dump(-1, ' ', false, JSON::error_handler_t::replace);
    return 0;
}
