#pragma once
// Settles journal entries whose outcome is unknown by asking the server's history. The protocol
// has no idempotency key, so nothing is guessed:
// - an entry is paid only when exactly one listed record could be its charge (same amount,
//   status 1 or above, stamped inside the entry's times, the holder's account where known, a
//   transaction code no other entry holds) and no other unsettled entry could take that record;
// - it is not paid only when no record could be its charge once its settle window has passed: a
//   request may reach the server late, so until then a history without it proves nothing;
// - anything else stays unresolved, with the records that could be its charge.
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
#include "service/BackendManager.h"
#include "service/History.h"
#include "service/PaymentJournal.h"

// A record that could be an entry's charge.
struct PaymentCandidate {
    std::string transid;
    std::string transdate;
    bool operator==(const PaymentCandidate& o) const { return transid == o.transid && transdate == o.transdate; }
};

// What the records say of one entry.
struct HistoryMatch {
    enum class Kind { None, One, Ambiguous };
    Kind kind = Kind::None;
    std::string transid;                       // One: the record that pays the entry
    std::vector<PaymentCandidate> candidates;  // every record that could be its charge
    bool operator==(const HistoryMatch& o) const {
        return kind == o.kind && transid == o.transid && candidates == o.candidates;
    }
};

// For each entry of `targets`, what `records` say of it, against every entry of `journal` (the
// transaction codes they hold, and the unsettled ones that compete for a record).
std::map<std::int64_t, HistoryMatch> matchHistory(const std::vector<JournalEntry>& journal,
                                                  const std::vector<JournalEntry>& targets,
                                                  const std::vector<History>& records);

class PaymentReconciler : public std::enable_shared_from_this<PaymentReconciler> {
  public:
    enum class Result { Paid, NotPaid, Unresolved };
    struct Outcome {
        std::int64_t id = 0;
        Result result = Result::Unresolved;
        std::string transid;                       // when paid
        std::vector<PaymentCandidate> candidates;  // when unresolved: records that could be it
        bool windowPassed = false;
    };
    using Settled = std::function<void(const Outcome&)>;
    // Asks the history of the account (from and to as "yyyy-MM-dd", every record: "-1").
    using HistoryFetch = std::function<void(const std::string& from, const std::string& to, CompletionHandler)>;
    // Whose history is asked, and how.
    struct Source {
        std::string account;
        HistoryFetch fetch;
    };
    // The logged-in account of `backend`, asked through it.
    static Source sourceOf(const std::shared_ptr<BackendManager>& backend);

    // After an unknown outcome, a history without the payment proves nothing for this long.
    static constexpr std::chrono::minutes kSettleWindow{3};
    // The pauses between tries; the last one repeats.
    static constexpr std::chrono::seconds kPauses[] = {std::chrono::seconds(2), std::chrono::seconds(5),
                                                       std::chrono::seconds(10), std::chrono::seconds(20)};
    // While the server cannot be asked, tries end this long after the settle window.
    static constexpr std::chrono::seconds kGiveUpAfter{60};
    static_assert(PaymentJournal::kRecordAfter > kSettleWindow + std::chrono::seconds(60) + PaymentJournal::kRecordBefore,
                  "a record may be stamped up to a time-out and a settle window after the send");

    // Settles with `records` what they settle among the checkable entries of `account` (and
    // `also`, an entry of this run, when given), and starts the settle window of those this run
    // has not measured yet. Returns an outcome for every entry it looked at.
    static std::vector<Outcome> settle(PaymentJournal& journal, const std::string& account,
                                       const std::vector<History>& records, std::int64_t also = 0);
    // Whether the entry's settle window has passed on this run's clock.
    static bool windowPassed(const JournalEntry& entry);

    // One payment: asks until its outcome is known (through its settle window and, while the
    // server cannot be asked, a minute after it). `progress` hears the first answer that leaves
    // it open; `done` the end, on the main queue.
    static std::shared_ptr<PaymentReconciler> check(PaymentJournal journal, Source source, std::int64_t entryId,
                                                    Settled done, Settled progress = {});
    // Every checkable entry of the account: `each` hears every entry that ends (with `tries`
    // Once, each one settled by a single try), `done` the end. Nothing is asked without one.
    enum class Tries { Once, UntilSettled };
    static std::shared_ptr<PaymentReconciler> checkAll(PaymentJournal journal, Source source, Tries tries,
                                                       Settled each, std::function<void()> done = {});

    // Stops the tries; an answer on its way is still written to the journal.
    void cancel() { cancelled_ = true; }

    PaymentReconciler(PaymentJournal journal, Source source);

  private:
    void attempt();
    void answered(const std::vector<History>& records);
    void failed();
    void next();
    // The entries still to settle; for one payment, just it.
    std::vector<JournalEntry> targets() const;
    void report(const Outcome& outcome);
    void finish();
    // When the last target's window ends on this run's clock (a window from the start at least).
    platform::TimePoint windowEnd() const;

    PaymentJournal journal_;
    Source source_;
    std::int64_t entryId_ = 0;  // one payment; 0: every checkable entry
    Tries tries_ = Tries::UntilSettled;
    Settled done_, progress_;
    std::function<void()> allDone_;
    std::map<std::int64_t, bool> reported_;
    bool progressTold_ = false;
    bool cancelled_ = false;
    bool finished_ = false;
    std::size_t tryCount_ = 0;
    platform::TimePoint started_{};
};
