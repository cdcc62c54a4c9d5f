// Raw bytes from a connection, through the sandbox's request framing and on to its routes.
//
// Input: one byte seeding how the rest is cut into the pieces a socket would deliver, then the
// bytes themselves (placeholders as in FuzzSandbox.h, and @PORT@ for the sandbox's port).
// Properties: the requests framed do not depend on how the bytes were cut; a framed request is
// in its canonical form (framing it again gives it back, whole); its answer is well formed and
// no request ends in an unexpected exception.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzSandbox.h"
#include "server/RequestReader.h"

namespace {

struct Outcome {
    std::vector<std::string> requests;
    sandbox::RequestReader::State last = sandbox::RequestReader::State::NeedMore;
    int refusal = 0;
    bool operator==(const Outcome&) const = default;
};

void takeAll(sandbox::RequestReader& reader, Outcome& outcome) {
    while (reader.state() == sandbox::RequestReader::State::Complete) outcome.requests.push_back(reader.take());
}

Outcome frame(const std::string& bytes, std::uint32_t seed) {
    sandbox::RequestReader reader;
    Outcome outcome;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t n = bytes.size() - at;
        if (seed != 0) {
            seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;  // xorshift32
            n = std::min<std::size_t>(n, 1 + seed % 97);
        }
        reader.feed(std::string_view(bytes).substr(at, n));
        at += n;
        takeAll(reader, outcome);
    }
    outcome.last = reader.state();
    outcome.refusal = reader.state() == sandbox::RequestReader::State::Refused ? reader.refusal() : 0;
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::Sandbox sandbox;
    sandbox.renewEvery(20000);
    fuzz::Input in(data, size);
    const std::uint8_t choice = in.byte();
    std::string bytes(in.rest());
    sandbox.fillIn(bytes);

    const Outcome whole = frame(bytes, 0);
    FUZZ_CHECK(frame(bytes, 0x9e3779b9u * (choice + 1u)) == whole);

    // The canonical form adds a Content-Length line, which a request at the header limits had
    // no room for.
    sandbox::RequestLimits roomForLength;
    roomForLength.maxHeaderCount += 1;
    roomForLength.maxHeaderBytes += 40;
    for (const auto& request : whole.requests) {
        sandbox::RequestReader again(roomForLength);
        FUZZ_CHECK(again.feed(request) == sandbox::RequestReader::State::Complete);
        FUZZ_CHECK(again.take() == request);
        FUZZ_CHECK(again.state() == sandbox::RequestReader::State::NeedMore && !again.started());
    }
    // Answers for the first few: pipelines of thousands add nothing but time.
    for (std::size_t i = 0; i < whole.requests.size() && i < 4; ++i) {
        const long errorsBefore = sandbox.serverErrors();
        const auto raw = sandbox.respond((choice & 1) != 0, whole.requests[i]);
        const auto r = fuzz::parseResponse(raw);
        FUZZ_CHECK(sandbox.serverErrors() == errorsBefore);
        FUZZ_CHECK(r.status >= 200 && r.status < 600 && r.status != 500);
        if (raw.find("Content-Type: application/json") != std::string::npos && !r.body.empty())
            FUZZ_CHECK(nlohmann::json::parse(r.body, nullptr, false).is_object());
    }
    return 0;
}
