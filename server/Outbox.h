#pragma once
// Stands in for the SMS gateway: every code a real server would text to a phone is stored here,
// printed on the console and listed by the loopback-only page and the `outbox` command.

#include <cstdint>
#include <string>
#include <vector>

#include "server/Database.h"

namespace sandbox {

struct OutboxMessage {
    std::int64_t id = 0;
    std::string createdAt;
    std::string phone;
    std::string kind;  // "activation" or "otp"
    std::string code;
    std::string text;
};

class Outbox {
public:
    Outbox(Database& db, bool printToConsole) : db_(db), print_(printToConsole) {}

    // Call with the database lock held, inside the operation's transaction.
    void send(const std::string& phone, const std::string& kind, const std::string& code);

    // Newest first; read on a connection of their own.
    std::vector<OutboxMessage> latest(int limit);
    // The newest message of a kind for a phone, if any.
    std::vector<OutboxMessage> forPhone(const std::string& phone, int limit);

private:
    Database& db_;
    bool print_;
};

}  // namespace sandbox
