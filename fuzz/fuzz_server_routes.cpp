// The sandbox's request handlers, reached through its real routes (see FuzzSandbox.h).
//
// Input: one byte choosing the route, method and content type; for the last route choice a line
// with a path of its own; then the body.

#include <nlohmann/json.hpp>

#include <string>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzSandbox.h"

namespace {

const char* const kPaths[] = {
    "/Mavrin/api/general/version",      "/Mavrin/api/driver/register",    "/Mavrin/api/driver/activate",
    "/Mavrin/api/driver/resendactivecode", "/Mavrin/api/driver/login",    "/Mavrin/api/driver/checkaccount",
    "/Mavrin/api/driver/getaccount",    "/Mavrin/api/driver/reset",       "/Mavrin/api/driver/changepass",
    "/Mavrin/api/driver/history",       "/Mavrin/api/taxi/checkaccountinfo", "/Mavrin/api/taxi/login",
    "/Mavrin/api/taxi/payment",         "/Mavrin/api/taxi/paymentqrontime", "/sandbox/outbox",
    "/sandbox/otp",
};
constexpr std::size_t kRouteChoices = std::size(kPaths) + 1;  // the last: a path from the input

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::Sandbox sandbox;
    sandbox.renewEvery(20000);
    fuzz::Input in(data, size);
    const std::uint8_t choice = in.byte();
    const std::size_t route = (choice & 0x1F) % kRouteChoices;
    const bool get = (choice & 0x20) != 0;
    const bool overTls = (choice & 0x40) != 0;
    const bool json = (choice & 0x80) == 0;
    std::string path = route < std::size(kPaths) ? kPaths[route] : std::string(in.line());
    std::string body(in.rest());
    sandbox.fillIn(path);
    sandbox.fillIn(body);

    const long errorsBefore = sandbox.serverErrors();
    const auto r = fuzz::parseResponse(sandbox.respond(
        overTls, sandbox.request(get ? "GET" : "POST", path, json ? "application/json" : "text/plain", body)));

    // No request may end in an unexpected exception (answered 500).
    FUZZ_CHECK(sandbox.serverErrors() == errorsBefore);
    FUZZ_CHECK(r.status != 500);
    // Every answer the handlers give is one JSON object the application can read.
    if (!r.body.empty()) {
        const auto reply = nlohmann::json::parse(r.body, nullptr, false);
        FUZZ_CHECK(reply.is_object());
    }
    return 0;
}
