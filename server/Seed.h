#pragma once
// The demo data set: a driver ready to sign in, card holders, a few days of transactions and
// QR images of the card serials and of fresh one-time payment codes. Running it again adds
// only what is missing (today's transactions, spent or expired one-time codes).

#include <filesystem>
#include <string>
#include <vector>

namespace sandbox {

class Database;
class Accounts;
class Payments;

namespace demo {
inline constexpr const char* DriverPhone = "0981234567";
inline constexpr const char* DriverPassword = "Taxi2024";
struct CardHolder {
    const char* serial;
    const char* accountName;
    const char* password;
};
inline constexpr CardHolder CardHolders[] = {
    {"970400001234", "0912345678", "246810"},
    {"970400005678", "0987654321", "135791"},
    {"970400009012", "0903456789", "112233"},
};
inline constexpr int FreshOneTimeCodes = 3;
}  // namespace demo

struct SeedReport {
    std::vector<std::filesystem::path> cardImages;
    std::vector<std::filesystem::path> oneTimeImages;  // live, unspent codes
};

SeedReport seedDemo(Database& db, Accounts& accounts, Payments& payments, const std::filesystem::path& dataDir);

// Issues one one-time code and writes its QR image into DATA/qr/; returns the image path, or
// empty when there is no card holder or the image cannot be written.
std::filesystem::path issueOneTimeCodeImage(Payments& payments, const std::filesystem::path& dataDir,
                                            const std::string& holder, long long amount);

}  // namespace sandbox
