#pragma once
// Driver accounts: registration, activation, login sessions, one-time passwords, password reset
// and change. Each operation takes a request body and answers with the driver-base envelope.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/Body.h"
#include "server/Database.h"
#include "server/Outbox.h"

namespace sandbox {

struct Session {
    std::int64_t id = 0;
    std::int64_t accountId = 0;
    std::string phone;
};

class Accounts {
public:
    Accounts(Database& db, Outbox& outbox, std::string cipherKey)
        : db_(db), outbox_(outbox), cipherKey_(std::move(cipherKey)) {}

    nlohmann::json registerAccount(Body& body);
    nlohmann::json activate(Body& body);
    nlohmann::json resendActiveCode(Body& body);
    nlohmann::json login(Body& body);
    nlohmann::json checkAccount(Body& body);
    nlohmann::json getAccount(Body& body);
    nlohmann::json reset(Body& body);
    nlohmann::json changePass(Body& body);

    // The sandbox's stand-in for "send me a code": issues a one-time password for "/reset" and
    // "/changepass" and puts it in the outbox. Returns the code, or nothing for an unknown or
    // not yet activated account.
    std::optional<std::string> issueOtp(const std::string& accountName);

    // Creates an account directly (the demo seed); returns its id. Lock held by the caller.
    std::int64_t createAccount(const std::string& phone, const std::string& password, const std::string& fullName,
                               const std::string& email, const std::string& passport, bool activated);
    // The id of the account of `phone`, if any. Lock held by the caller.
    std::optional<std::int64_t> accountId(const std::string& phone);
    // Gives the account the picture DATA/avatars/`fileName` unless it has one. Lock held by the caller.
    void setAvatarIfNone(std::int64_t accountId, const std::string& fileName);

    // The live session whose mscode this is: on the writing connection (lock held) or on a reader.
    std::optional<Session> sessionByMscode(const std::string& mscode);
    std::optional<Session> sessionByMscode(Reader& reader, const std::string& mscode);
    // The same, only when it is the session of the driver whose phone `saleAccount` is.
    std::optional<Session> sellerSession(const std::string& mscode, const std::string& saleAccount);
    std::optional<Session> sellerSession(Reader& reader, const std::string& mscode, const std::string& saleAccount);
    // The merchant code shown in the account's transaction records.
    static std::string merchantCode(std::int64_t accountId);

    // Where account pictures are served ("http://HOST:PORT/sandbox/avatar/"); set once before serving.
    // Without it a login answers "Avatar" null.
    void setAvatarBase(std::string base) { avatarBase_ = std::move(base); }

    // Trims blanks around a phone number; nothing when it is not 10 or 11 digits.
    static std::optional<std::string> canonicalPhone(const std::string& text);

    static constexpr std::int64_t kCodeLifetime = 30 * 60;
    static constexpr std::int64_t kSessionLifetime = 30 * 24 * 3600;
    static constexpr int kMaxCodeAttempts = 5;

private:
    struct AccountRow {
        std::int64_t id = 0;
        std::string phone, passwordDigest, fullName, email, passport, avatar;
        bool activated = false;
        bool hasAvatar = false;
    };
    // On the writing connection (lock held) or on a reader.
    std::optional<AccountRow> find(const std::string& phone);
    std::optional<AccountRow> find(Reader& reader, const std::string& phone);
    std::optional<AccountRow> findById(Reader& reader, std::int64_t id);
    // `digest`: passwordDigest() of the uppercase MD5 the client sends.
    std::int64_t insertAccount(const std::string& phone, const std::string& digest, const std::string& fullName,
                               const std::string& email, const std::string& passport, bool activated);
    template <class Connection>
    static std::optional<AccountRow> findOn(Connection& connection, const std::string& phone);
    std::string issueActivationCode(const AccountRow& account, const std::string& nameAsSent);
    std::string issueOtpLocked(const AccountRow& account);
    // Checks a code against the newest live one of its kind, counting failed attempts.
    bool consumeCode(std::int64_t accountId, const std::string& kind, const std::string& value);
    std::optional<std::string> decipher(const std::string& cipherText) const;

    Database& db_;
    Outbox& outbox_;
    std::string cipherKey_;
    std::string avatarBase_;
};

}  // namespace sandbox
