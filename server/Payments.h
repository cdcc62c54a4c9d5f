#pragma once
// Card holders, their access tokens, one-time payment codes, the transactions they create and
// the history that lists them. Operations answer with the taxi-base envelope ("/history" with
// the driver base's).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/Accounts.h"
#include "server/Body.h"
#include "server/Database.h"
#include "server/HistoryList.h"

namespace sandbox {

struct OneTimeCode {
    std::string code;  // the payment information, without the "_1" marker
    std::string qrText() const { return code + "_1"; }
};

// A "/history" answer: a refusal whole, or the transactions read as the answer is sent.
struct HistoryReply {
    nlohmann::json refusal;             // when there is no list
    std::unique_ptr<HistoryList> list;  // its envelope set
    // The whole answer at once, for callers in this process (a tool, a test).
    nlohmann::json answer();
};

class Payments {
public:
    Payments(Database& db, Accounts& accounts) : db_(db), accounts_(accounts) {}

    HistoryReply history(Body& body);
    nlohmann::json checkAccountInfo(Body& body);
    nlohmann::json customerLogin(Body& body);
    nlohmann::json payment(Body& body);
    nlohmann::json paymentOneTime(Body& body);

    // Takes the lock itself. `holderAccount` empty: the first card holder. `amount` 0: any amount.
    std::optional<OneTimeCode> issueOneTimeCode(const std::string& holderAccount, std::int64_t amount,
                                                const std::string& imagePath);

    // Lock held by the caller.
    void addCardHolder(const std::string& serial, const std::string& accountName, const std::string& password);
    std::int64_t recordTransaction(std::int64_t amount, int status, const std::string& description,
                                   const std::string& username, const std::string& saleAccount,
                                   std::int64_t saleAccountId, const std::string& kind, std::int64_t when);
    bool hasCardHolder(const std::string& serial);
    // Whether `saleAccount` has a transaction of `kind` on `day` ("yyyy-MM-dd").
    bool hasTransactions(const std::string& kind, const std::string& day, const std::string& saleAccount);
    // The images of one-time codes that can no longer pay, which the codes then forget.
    std::vector<std::string> forgetDeadCodeImages(std::int64_t now);
    // The images of the codes that can still pay, oldest first.
    std::vector<std::string> liveCodeImages(std::int64_t now);

    static constexpr std::int64_t kTokenLifetime = 10 * 60;
    static constexpr std::int64_t kOneTimeLifetime = 24 * 3600;

private:
    Database& db_;
    Accounts& accounts_;
};

}  // namespace sandbox
