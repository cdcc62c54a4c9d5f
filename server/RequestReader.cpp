/*
 * Turns a stream of bytes into whole HTTP requests with a state machine. feed() appends to the
 * shared buffer in_, and run() goes from phase to phase, consuming bytes at pos_ and returning
 * when more must arrive. Header lines are rewritten into head_ and the body, chunked or not, is
 * gathered in body_. take() joins the two and starts on the next request. A refusal is final: the
 * buffer is dropped and later input ignored.
 */
#include "server/RequestReader.h"

#include <algorithm>

#include "server/HttpSyntax.h"

namespace sandbox {

using http::equalsIgnoringCase;
using http::isToken;
using http::trimBlanks;

namespace {

// The -1 lets chunkSize() stop at the first byte that is not a hex digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bounds a chunk's size line with its extension, which counts against neither the header limits
// nor the body limit.
constexpr std::size_t kMaxChunkLine = 1024;

}  // namespace

// Bytes fed while a finished request waits are only stored: run() does nothing in the Complete
// state, and take() frames them later.
RequestReader::State RequestReader::feed(std::string_view bytes) {
    if (state_ == State::Refused) return state_;
    in_.append(bytes);
    run();
    return state_;
}

bool RequestReader::takeContinue() {
    // A Complete request already has its whole body, so no interim answer is due.
    if (!continueAsked_ || !headComplete() || state_ != State::NeedMore) return false;
    continueAsked_ = false;
    return true;
}

// Clearing in_ also invalidates the line views cut from it, so callers must not use their line
// after a refusal.
void RequestReader::refuse(int status) {
    state_ = State::Refused;
    refusal_ = status;
    in_.clear();
    pos_ = 0;
}

bool RequestReader::nextLine(std::string_view& line, std::size_t limit, int status) {
    const std::size_t available = in_.size() - pos_;
    // A line of `limit` bytes may still be followed by "\r\n".
    const std::size_t end = in_.find('\n', pos_);
    // The distance to the newline includes the "\r", hence limit + 1. With limit 0, as after chunk
    // data, a lone "\r" waits for more, while two bytes without a newline are refused.
    if (end == std::string::npos || end - pos_ > limit + 1) {
        if (available > limit + 1 || end != std::string::npos) refuse(status);
        return false;
    }
    // The view points into in_, so consuming a line only moves pos_; erasing here would break the
    // view the caller is about to parse.
    line = std::string_view(in_).substr(pos_, end - pos_);
    if (line.empty() || line.back() != '\r') {
        refuse(400);
        return false;
    }
    line.remove_suffix(1);
    if (line.size() > limit) {
        refuse(status);
        return false;
    }
    pos_ = end + 1;
    return true;
}

// Header and trailer lines share these totals, which are reset only in take(), so trailers get no
// fresh budget.
bool RequestReader::countHeader(std::size_t bytes) {
    headerBytes_ += bytes;
    ++headerCount_;
    if (headerBytes_ > limits_.maxHeaderBytes || headerCount_ > limits_.maxHeaderCount) {
        refuse(431);
        return false;
    }
    return true;
}

void RequestReader::requestLine(std::string_view line) {
    // Splitting at the first and last space leaves any extra space inside the target, as in "GET
    // /a b HTTP/1.1", where the check on its bytes refuses it.
    const auto first = line.find(' ');
    const auto last = line.rfind(' ');
    if (first == std::string_view::npos || first == last) return refuse(400);
    const auto method = line.substr(0, first);
    const auto target = line.substr(first + 1, last - first - 1);
    const auto version = line.substr(last + 1);
    const bool targetOk = !target.empty() && std::all_of(target.begin(), target.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u != 0x7f;
    });
    if (!isToken(method) || !targetOk || (version != "HTTP/1.1" && version != "HTTP/1.0")) return refuse(400);
    http11_ = version == "HTTP/1.1";
    head_.assign(line);
    head_ += "\r\n";
    phase_ = Phase::Headers;
}

void RequestReader::headerLine(std::string_view line) {
    // The 2 stands for the CRLF that nextLine() cut off.
    if (!countHeader(line.size() + 2)) return;
    const auto colon = line.find(':');
    // A line that starts with a blank continues the previous one (obsolete folding): refused.
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return refuse(400);
    const auto name = line.substr(0, colon);
    const auto value = trimBlanks(line.substr(colon + 1));
    for (char c : value) {
        auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f) return refuse(400);
    }
    // Content-Length, Transfer-Encoding and Expect steer this reader and are not copied to head_,
    // since take() writes a length of its own.
    if (equalsIgnoringCase(name, "Content-Length")) {
        // Eighteen digits stay below 10^18, which a 64-bit size_t holds, so the sum cannot
        // overflow there.
        if (value.empty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), [](char c) {
                return c >= '0' && c <= '9';
            }))
            return refuse(400);
        std::size_t n = 0;
        for (char c : value) n = n * 10 + static_cast<std::size_t>(c - '0');
        // Even an equal second length: a reader that keeps the list as one value ("1, 1") frames
        // differently.
        if (hasLength_) return refuse(400);
        hasLength_ = true;
        length_ = n;
    } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
        // A second Transfer-Encoding is refused even when it says "chunked" again.
        if (!equalsIgnoringCase(value, "chunked") || chunked_) return refuse(501);
        chunked_ = true;
    } else if (equalsIgnoringCase(name, "Expect")) {
        if (!equalsIgnoringCase(value, "100-continue")) return refuse(417);
        continueAsked_ = true;
    } else {
        if (equalsIgnoringCase(name, "Host")) ++hosts_;
        head_.append(name);
        head_ += ": ";
        head_.append(value);
        head_ += "\r\n";
    }
}

void RequestReader::endOfHead() {
    // Both framings at once is how requests are smuggled past a proxy; two Hosts let a proxy and
    // this server route one request to two different sites.
    if (chunked_ && hasLength_) return refuse(400);
    if (hosts_ > 1 || (http11_ && hosts_ == 0)) return refuse(400);
    // A chunked body announces no total, so chunkSize() checks the body limit chunk by chunk.
    if (chunked_) {
        phase_ = Phase::ChunkSize;
    } else if (hasLength_ && length_ > 0) {
        if (length_ > limits_.maxBody) return refuse(413);
        remaining_ = length_;
        phase_ = Phase::Body;
    } else {
        // With no body to wait for, there is nothing a "100 Continue" could release.
        continueAsked_ = false;
        phase_ = Phase::Done;
    }
}

// Reads the hex size and ignores an extension after ";": "1a;x" gives 1 * 16 + 10 = 26. Size 0
// marks the last chunk and leads to the trailers.
void RequestReader::chunkSize(std::string_view line) {
    std::size_t digits = 0, size = 0;
    while (digits < line.size() && hexValue(line[digits]) >= 0) {
        // Eight hex digits already pass any body limit this reader is given.
        if (digits == 8) return refuse(413);
        size = size * 16 + static_cast<std::size_t>(hexValue(line[digits]));
        ++digits;
    }
    const auto rest = trimBlanks(line.substr(digits));
    if (digits == 0 || (!rest.empty() && rest.front() != ';')) return refuse(400);
    if (size == 0) {
        phase_ = Phase::Trailers;
        return;
    }
    // body_ never grows past maxBody, so the subtraction cannot wrap. With 65536 allowed and 60000
    // held, a chunk of 5536 passes and one of 5537 is refused.
    if (size > limits_.maxBody - body_.size()) return refuse(413);
    remaining_ = size;
    phase_ = Phase::ChunkData;
}

// The handlers report a refusal only through state_, which the loop condition checks before the
// next phase runs.
void RequestReader::run() {
    std::string_view line;
    while (state_ == State::NeedMore) {
        switch (phase_) {
            case Phase::Line: {
                // Empty lines (CRLF) before a request are allowed and skipped.
                while (in_.size() - pos_ >= 2 && in_[pos_] == '\r' && in_[pos_ + 1] == '\n') pos_ += 2;
                if (in_.size() - pos_ == 1 && in_[pos_] == '\r') return;  // its "\n" may follow
                if (pos_ < in_.size()) started_ = true;
                if (!nextLine(line, limits_.maxLine, 414)) return;
                requestLine(line);
                break;
            }
            case Phase::Headers:
                // The limit is what is left of the header budget. Even at 0 the blank line that
                // ends the head still fits, as its text is empty.
                if (!nextLine(line, limits_.maxHeaderBytes - std::min(headerBytes_, limits_.maxHeaderBytes), 431)) return;
                if (line.empty())
                    endOfHead();
                else
                    headerLine(line);
                break;
            case Phase::Body:
            case Phase::ChunkData: {
                // Takes whatever part has arrived; remaining_ carries the rest over to the next
                // feed().
                const std::size_t n = std::min(remaining_, in_.size() - pos_);
                if (n == 0) return;
                body_.append(in_, pos_, n);
                pos_ += n;
                remaining_ -= n;
                // A plain body ends the request here, while a chunk must still be closed by its
                // own CRLF.
                if (remaining_ == 0) phase_ = phase_ == Phase::Body ? Phase::Done : Phase::ChunkEnd;
                break;
            }
            case Phase::ChunkEnd:
                if (!nextLine(line, 0, 400)) return;
                phase_ = Phase::ChunkSize;
                break;
            case Phase::ChunkSize:
                if (!nextLine(line, kMaxChunkLine, 400)) return;
                chunkSize(line);
                break;
            case Phase::Trailers: {
                if (!nextLine(line, limits_.maxHeaderBytes - std::min(headerBytes_, limits_.maxHeaderBytes), 431)) return;
                if (line.empty()) {
                    phase_ = Phase::Done;
                    break;
                }
                // Trailers count against the header limits and are dropped.
                if (!countHeader(line.size() + 2)) return;
                const auto colon = line.find(':');
                if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) refuse(400);
                break;
            }
            case Phase::Done:
                state_ = State::Complete;
                return;
        }
    }
}

std::string RequestReader::take() {
    if (state_ != State::Complete) return {};
    std::string request = std::move(head_);
    request += "Content-Length: " + std::to_string(body_.size()) + "\r\n\r\n";
    request += body_;

    // Drops only the finished request; bytes received after it stay as the start of the next one.
    in_.erase(0, pos_);
    pos_ = 0;
    state_ = State::NeedMore;
    phase_ = Phase::Line;
    started_ = continueAsked_ = hasLength_ = chunked_ = http11_ = false;
    hosts_ = 0;
    // head_ was moved from, which leaves its content unspecified, so it is cleared before reuse.
    head_.clear();
    body_.clear();
    headerBytes_ = headerCount_ = length_ = remaining_ = 0;
    // The bytes kept may already hold a full request, and no further feed() need come to frame it.
    run();
    return request;
}

}  // namespace sandbox
