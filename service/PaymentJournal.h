#pragma once
// The payment journal: one entry per payment request, written to the settings store before the
// request is sent and updated when its outcome is known. The protocol carries no idempotency
// key, so after a lost answer this is how the application learns whether the fare was paid, and
// how it keeps from charging the same ride twice. No secret goes in: no password, token or
// session value; the scanned code only masked (for display) and as a keyed digest (for identity),
// from which it cannot be read back.
//
// The store is the only copy: every call reads it afresh, so journals over one store agree. A
// stored journal that cannot be read is set aside under a key of its own, never overwritten.
// Main thread only.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MainQueue.h"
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
    std::string codeDigest;     // HMAC-SHA-256 of the whole scanned code under the install's key
    std::int64_t sentAt = 0;    // wall-clock seconds since the epoch
    State state = State::Sending;
    std::string transid;  // when paid
    std::string run;      // the process that wrote the entry (an in-flight request is its own)
    // Where the settle window of an unknown outcome started: on the main-queue clock of the run
    // `windowRun`, in milliseconds. Another run's clock says nothing: its window starts anew.
    std::string windowRun;
    std::int64_t windowFrom = 0;
    bool told = false;  // the driver has been shown how the payment ended

    bool unresolved() const { return state == State::Sending || state == State::Pending; }
    // Whether `other` is the same payment: same kind, amount, sale account and code (card: and
    // holder). Entries written before codes had digests compare by the masked code.
    bool samePayment(const JournalEntry& other) const;
};

class PaymentJournal {
  public:
    // The settings key that holds the journal (a JSON text).
    static constexpr const char* kKey = "PaymentJournal";
    // Where an unreadable journal is set aside (a number follows when that key is taken).
    static constexpr const char* kAsideKey = "PaymentJournal.unreadable";
    // The install's random key of the code digests (hexadecimal), made at the first payment.
    static constexpr const char* kDigestKeyKey = "PaymentJournalKey";
    // Settled entries kept beside the unresolved ones, besides those whose transaction codes a
    // check could still meet (see kRecordBefore and kRecordAfter).
    static constexpr std::size_t kResolvedKept = 200;
    // The history stamps a payment's record by the server's clock: from this much before the
    // send on...
    static constexpr std::chrono::seconds kRecordBefore{120};
    // ... to this much after it (the client's time-out, a request delivered late inside the
    // settle window, and the clocks' difference).
    static constexpr std::chrono::seconds kRecordAfter{600};

    explicit PaymentJournal(std::shared_ptr<SettingsStore> prefs);

    // The digest that identifies `code` (a one-time code or a card serial) in this install; no
    // value when the install's key cannot be made or stored.
    std::optional<std::string> digestOf(const std::string& code) const;

    // Writes an entry for the payment `like` describes (kind, amount, accounts, masked code and
    // digest) in the Sending state, stamped now by the wall clock, and returns it. No value when
    // it was not written (or `like` has no digest): the payment must not be sent then.
    std::optional<JournalEntry> begin(const JournalEntry& like);

    // Each update tells whether it was written.
    // Pending, its settle window starting now on this run's main-queue clock.
    bool markPending(std::int64_t id);
    // Starts the settle window of an entry this run has not measured yet (another run's).
    bool startWindow(std::int64_t id);
    bool markPaid(std::int64_t id, const std::string& transid);
    bool markNotPaid(std::int64_t id);
    // Marks the entry told; true when it was not told before (the caller tells it now).
    bool claimTelling(std::int64_t id);

    std::vector<JournalEntry> entries() const;
    std::optional<JournalEntry> find(std::int64_t id) const;
    // The unresolved entry, if any, for the same payment. Such a payment is checked, not sent.
    std::optional<JournalEntry> unresolvedLike(const JournalEntry& entry, std::int64_t exceptId = 0) const;
    // Entries whose outcome a check may settle for `saleAccount`: the Pending ones, and those
    // still Sending that another run of the application wrote (it ended before the answer).
    std::vector<JournalEntry> checkable(const std::string& saleAccount) const;

    // This process's mark on the entries it writes.
    static const std::string& currentRun();
    // The main queue's clock in milliseconds, as windows are stamped.
    static std::int64_t clockMillis(platform::TimePoint t);

  private:
    struct Stored;
    // The stored entries, for a change; no value when the journal is unreadable and could not be
    // set aside, so that nothing overwrites it.
    std::optional<std::vector<JournalEntry>> forChange();
    template <class Change>
    bool change(std::int64_t id, Change&& apply);
    bool save(std::vector<JournalEntry> entries);

    std::shared_ptr<SettingsStore> prefs_;
};
