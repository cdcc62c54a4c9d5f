#pragma once
// The payment journal: one entry per payment request, written to the settings store before the
// request is sent and updated when its outcome is known. The protocol carries no idempotency
// key, so after a lost answer this is how the application learns whether the fare was paid, and
// how it keeps from charging the same ride twice. No secret goes in: no password, token or
// session value, and the scanned code only masked.
//
// The store is the only copy: every call reads it afresh, so journals over one store agree.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/SettingsStore.h"

struct JournalEntry {
    enum class Kind { OneTime, Card };
    enum class State {
        Sending,  // written before the request went out; its answer has not been handled yet
        Pending,  // the request may have reached the server and its outcome is unknown
        Paid,
        NotPaid,
    };

    std::int64_t id = 0;
    Kind kind = Kind::OneTime;
    std::int64_t amount = 0;
    std::string saleAccount;
    std::string holderAccount;  // the card holder's account name; empty where not known
    std::string maskedCode;     // the scanned code as the log shows it
    std::int64_t sentAt = 0;    // wall-clock seconds since the epoch
    State state = State::Sending;
    std::string transid;  // when paid
    std::string run;      // the process that wrote the entry (an in-flight request is its own)

    bool unresolved() const { return state == State::Sending || state == State::Pending; }
};

class PaymentJournal {
  public:
    // The settings key that holds the journal (a JSON text).
    static constexpr const char* kKey = "PaymentJournal";
    // Resolved entries kept beside the unresolved ones (their transaction codes stay taken).
    static constexpr std::size_t kResolvedKept = 200;

    explicit PaymentJournal(std::shared_ptr<SettingsStore> prefs);

    // Writes an entry in the Sending state, stamped now by the environment's wall clock, and
    // returns it. The caller masks the code as its log does.
    JournalEntry begin(JournalEntry::Kind kind, std::int64_t amount, const std::string& saleAccount,
                       const std::string& holderAccount, const std::string& maskedCode);

    void markPending(std::int64_t id);
    void markPaid(std::int64_t id, const std::string& transid);
    void markNotPaid(std::int64_t id);

    std::vector<JournalEntry> entries() const;
    std::optional<JournalEntry> find(std::int64_t id) const;
    // The unresolved entry, if any, for the same payment: same kind, amount and sale account,
    // and the same holder (card) or masked code (one-time). Such a payment is checked, not sent.
    std::optional<JournalEntry> unresolvedLike(const JournalEntry& entry, std::int64_t exceptId = 0) const;
    // Entries whose outcome a check may settle for `saleAccount`: the Pending ones, and those
    // still Sending that another run of the application wrote (it ended before the answer).
    std::vector<JournalEntry> checkable(const std::string& saleAccount) const;

    // This process's mark on the entries it writes.
    static const std::string& currentRun();

  private:
    void update(std::int64_t id, JournalEntry::State state, const std::string& transid);
    void save(std::vector<JournalEntry> entries);

    std::shared_ptr<SettingsStore> prefs_;
};
