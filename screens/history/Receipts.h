#pragma once
// The receipt of one transaction, as the result and detail screens hand it to the device: the
// amount as shown, the "PG - " code, time, service, seller account and status.

#include <string>

#include "platform/Documents.h"

namespace receipts {

inline constexpr const char* kTitle = "Biên lai thanh toán";

struct Fields {
    std::string amountLine;  // "150.000 VNĐ"
    bool paid = true;
    std::string codeLine;  // "PG - 98765"
    std::string time;
    std::string service;
    std::string sellerAccount;
    std::string status;
};

platform::Receipt make(const Fields& fields);
// "PG - %@" with the transaction code.
std::string codeLine(const std::string& code);
// The name a receipt's files are offered under: the code line's letters and digits, runs of
// anything else as one "-" ("PG - 98765" → "PG-98765"), so a code from the server names a file
// in the chosen folder and nothing more.
std::string fileNameFor(const std::string& codeLine);

}  // namespace receipts
