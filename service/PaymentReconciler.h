#pragma once
// Settles journal entries whose outcome is unknown by asking the server's history: an entry is
// paid when a record of the same amount, status 1 or above, the holder's account where known,
// a time from shortly before the send on, and a transaction code no other entry holds is
// listed; when the server answers and lists no such record, the payment did not go through.
//
// Time runs on the main queue's clock, so tests move it instead of waiting.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/MainQueue.h"
#include "service/History.h"
#include "service/PaymentJournal.h"

// Which record pays which entry. Entries are taken in the order they were sent, each with the
// earliest record that fits it; a record taken once (or held by a paid entry) is never taken
// again, so two payments of the same amount keep apart. Returns entry id → transaction code.
std::map<std::int64_t, std::string> matchHistory(const std::vector<JournalEntry>& journal,
                                                 const std::vector<JournalEntry>& unresolved,
                                                 const std::vector<History>& records);

class PaymentReconciler : public std::enable_shared_from_this<PaymentReconciler> {
  public:
    enum class Result { Paid, NotPaid, Unresolved };
    struct Outcome {
        Result result = Result::Unresolved;
        std::string transid;  // when paid
    };
    using Done = std::function<void(const Outcome&)>;

    // A record may be stamped a little before the send by the server's clock.
    static constexpr std::chrono::seconds kClockSkew{120};
    // ... and no later than this after it.
    static constexpr std::chrono::seconds kLatestRecord{600};
    // The pauses between tries while the server cannot be asked; the last one repeats.
    static constexpr std::chrono::seconds kPauses[] = {std::chrono::seconds(2), std::chrono::seconds(5),
                                                       std::chrono::seconds(10), std::chrono::seconds(20)};
    // No try starts after this much time has passed since the first.
    static constexpr std::chrono::seconds kGiveUpAfter{60};

    // Asks until the outcome of `entryId` is known or about a minute has passed; `done` runs on
    // the main queue. Every entry that the same answer settles is updated with it.
    static std::shared_ptr<PaymentReconciler> check(PaymentJournal journal, std::int64_t entryId, Done done);
    // One try for every entry a check may settle for the logged-in account; `done(changed)`
    // tells whether any entry was settled. Nothing is asked when there is none.
    static std::shared_ptr<PaymentReconciler> checkAll(PaymentJournal journal,
                                                       std::function<void(bool)> done);

    // Stops the tries; an answer on its way is still written to the journal.
    void cancel() { cancelled_ = true; }

    PaymentReconciler(PaymentJournal journal, std::int64_t entryId, bool retry);

  private:
    void attempt();
    void failed();
    // Settles the entries with the listed records; false when nothing could be asked or read.
    bool settle(const std::vector<History>& records);
    void finish(const Outcome& outcome);

    PaymentJournal journal_;
    const std::int64_t entryId_;  // 0: every checkable entry
    const bool retry_;
    Done done_;
    std::function<void(bool)> doneAll_;
    bool changed_ = false;
    bool cancelled_ = false;
    bool finished_ = false;
    std::size_t tries_ = 0;
    platform::TimePoint started_{};
};
