#pragma once
// Journal entries as the payment screens describe them, for tests that write journals
// themselves: the code masked as given and digested under the journal's install key.

#include <string>

#include "service/PaymentJournal.h"

namespace testsupport {

inline JournalEntry paymentLike(const PaymentJournal& journal, JournalEntry::Kind kind, std::int64_t amount,
                                const std::string& saleAccount, const std::string& holder, const std::string& code,
                                const std::string& masked = {}) {
    JournalEntry e;
    e.kind = kind;
    e.amount = amount;
    e.saleAccount = saleAccount;
    e.holderAccount = holder;
    e.maskedCode = masked.empty() ? code : masked;
    e.codeDigest = journal.digestOf(code).value_or("");
    return e;
}

// Writes the entry (it must be written) and returns it.
inline JournalEntry begun(PaymentJournal& journal, JournalEntry::Kind kind, std::int64_t amount,
                          const std::string& saleAccount, const std::string& holder, const std::string& code,
                          const std::string& masked = {}) {
    auto e = journal.begin(paymentLike(journal, kind, amount, saleAccount, holder, code, masked));
    return e ? *e : JournalEntry{};
}

}  // namespace testsupport
