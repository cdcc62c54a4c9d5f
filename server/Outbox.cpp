/*
 * Stores each code message as a row of the outbox table and lists the rows back. send writes
 * through the shared db_, while the two lists each open a reader, and read turns their rows into
 * messages.
 */
#include "server/Outbox.h"

#include "server/Clock.h"
#include "server/Log.h"

namespace sandbox {

namespace {
// "activation" has its own wording; any other kind gets the one-time-code text.
std::string messageText(const std::string& kind, const std::string& code) {
    if (kind == "activation") return "Mã kích hoạt tài khoản farepay của bạn là " + code;
    return "Mã OTP farepay của bạn là " + code + ". Không chia sẻ mã này với bất kỳ ai.";
}

// Takes columns by position, so both SELECT lists must keep the order of OutboxMessage's fields.
std::vector<OutboxMessage> read(Statement& s) {
    std::vector<OutboxMessage> out;
    while (s.step())
        out.push_back({s.integer(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5)});
    return out;
}
}  // namespace

void Outbox::send(const std::string& phone, const std::string& kind, const std::string& code) {
    std::string text = messageText(kind, code);
    std::string at = localDateTime(nowSeconds());
    db_.prepare("INSERT INTO outbox(created_at, phone, kind, code, text) VALUES(?, ?, ?, ?, ?)")
        .bind(1, at)
        .bind(2, phone)
        .bind(3, kind)
        .bind(4, code)
        .bind(5, text)
        .run();
    if (print_) logLine("[outbox] SMS to " + phone + " (" + kind + "): " + text);
}

std::vector<OutboxMessage> Outbox::latest(int limit) {
    auto reader = db_.reader();
    auto s = reader.prepare("SELECT id, created_at, phone, kind, code, text FROM outbox ORDER BY id DESC LIMIT ?");
    s.bind(1, static_cast<std::int64_t>(limit));
    return read(s);
}

// Matches the phone alone: messages of any kind come back, newest first, up to limit.
std::vector<OutboxMessage> Outbox::forPhone(const std::string& phone, int limit) {
    auto reader = db_.reader();
    auto s = reader.prepare(
        "SELECT id, created_at, phone, kind, code, text FROM outbox WHERE phone = ? ORDER BY id DESC LIMIT ?");
    s.bind(1, phone).bind(2, static_cast<std::int64_t>(limit));
    return read(s);
}

}  // namespace sandbox
