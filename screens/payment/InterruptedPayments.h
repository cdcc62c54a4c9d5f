#pragma once
// Payments whose end no screen showed the driver (the run ended before the answer came, or the
// screen was left while its check ran): checked against the server's history, and each told over
// whatever the driver sees as it settles — paid: the result screen of that payment; not done: the
// alert naming its amount. One still unknown stays in the history list's rows.

#include <functional>
#include <memory>

#include "service/PaymentJournal.h"
#include "service/PaymentReconciler.h"

namespace interrupted_payments {

// Tells the driver how `entry` ended, unless that was told already.
void tell(const JournalEntry& entry, const PaymentReconciler::Outcome& outcome);
// The "not done" alert's text for an amount.
std::string notDoneMessage(std::int64_t amount);

// Checks every unsettled payment of the logged-in account (`tries`: once, or until each has
// settled) and tells each that settles; `done` when the check ends.
std::shared_ptr<PaymentReconciler> checkAndTell(PaymentReconciler::Tries tries, std::function<void()> done = {});

}  // namespace interrupted_payments
