#pragma once
// The receipt of one transaction, built from the server's record of it (a "/history" record):
// the one form in which both the result and the detail screens hand a receipt to the device,
// so that the receipts of one payment agree whichever screen saved it.

#include <string>

#include "platform/Documents.h"
#include "service/History.h"

namespace receipts {

inline constexpr const char* kTitle = "Biên lai thanh toán";
// The service every transaction of this application is.
inline constexpr const char* kService = "Chuyển tiền";

// The amount as the list shows it, the "PG - " code, the time, service, sale account (the
// record's "username", as the detail screen shows it) and status text of the record.
platform::Receipt ofTransaction(const History& transaction);
// "PG - %@" with the transaction code.
std::string codeLine(const std::string& code);
// The name a receipt's files are offered under: the code line's letters and digits, runs of
// anything else as one "-" ("PG - 98765" → "PG-98765"), so a code from the server names a file
// in the chosen folder and nothing more.
std::string fileNameFor(const std::string& codeLine);

}  // namespace receipts
