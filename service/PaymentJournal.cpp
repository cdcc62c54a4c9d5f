/*
 * Keeps a lasting record of payments sent, so that one whose outcome is unknown can still be
 * checked after a restart. No list is held in memory: each operation reads the whole JSON array
 * from the settings store, and a change writes the whole array back. An entry starts in begin as
 * Sending and is then moved by its id to Pending, Paid or NotPaid. Writers go through forChange,
 * which first sets an unreadable journal aside, while readers simply see it as empty.
 */
#include "service/PaymentJournal.h"

#include <unistd.h>

#include <algorithm>
#include <random>

#include "platform/Environment.h"
#include "platform/Log.h"
#include "service/Json.h"
#include "service/crypto/Crypto.h"

namespace {

// Stored as hex text, so the saved key is 64 characters long.
constexpr std::size_t kDigestKeyBytes = 32;

const char* kindName(JournalEntry::Kind k) { return k == JournalEntry::Kind::Card ? "card" : "onetime"; }

// These words are the stored format and must match stateFrom: an entry saved under a changed
// spelling would read back as Pending.
const char* stateName(JournalEntry::State s) {
    switch (s) {
        case JournalEntry::State::Sending:
            return "sending";
        case JournalEntry::State::Pending:
            return "pending";
        case JournalEntry::State::Paid:
            return "paid";
        case JournalEntry::State::NotPaid:
            return "notpaid";
    }
    return "pending";
}

JournalEntry::State stateFrom(const std::string& name) {
    if (name == "paid") return JournalEntry::State::Paid;
    if (name == "notpaid") return JournalEntry::State::NotPaid;
    if (name == "sending") return JournalEntry::State::Sending;
    return JournalEntry::State::Pending;  // anything unreadable is checked, never taken as settled
}

// A missing member or one of another type reads as empty, so one odd field does not make the entry
// unreadable.
std::string text(const JSON& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t number(const JSON& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// The keys must stay in step with fromJson; some differ from the member names, such as "holder"
// and "code".
JSON toJson(const JournalEntry& e) {
    return JSON{{"id", e.id},
                {"kind", kindName(e.kind)},
                {"amount", e.amount},
                {"saleAccount", e.saleAccount},
                {"holder", e.holderAccount},
                {"code", e.maskedCode},
                {"digest", e.codeDigest},
                {"sentAt", e.sentAt},
                {"state", stateName(e.state)},
                {"transid", e.transid},
                {"run", e.run},
                {"windowRun", e.windowRun},
                {"windowFrom", e.windowFrom},
                {"told", e.told}};
}

// Missing members get defaults: a missing id reads as 0, which begin never assigns, and a kind
// other than "card" reads as OneTime.
JournalEntry fromJson(const JSON& o) {
    JournalEntry e;
    e.id = number(o, "id");
    e.kind = text(o, "kind") == "card" ? JournalEntry::Kind::Card : JournalEntry::Kind::OneTime;
    e.amount = number(o, "amount");
    e.saleAccount = text(o, "saleAccount");
    e.holderAccount = text(o, "holder");
    e.maskedCode = text(o, "code");
    e.codeDigest = text(o, "digest");
    e.sentAt = number(o, "sentAt");
    e.state = stateFrom(text(o, "state"));
    e.transid = text(o, "transid");
    e.run = text(o, "run");
    e.windowRun = text(o, "windowRun");
    e.windowFrom = number(o, "windowFrom");
    auto told = o.find("told");
    e.told = told != o.end() && told->is_boolean() && told->get<bool>();
    return e;
}

// Wall-clock time keeps its meaning across restarts, so it is used for sentAt. The window times
// come from the main queue's clock instead and are stored with the run that read them.
std::int64_t wallSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(platform::wallNow().time_since_epoch()).count();
}

std::string hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0x0F]);
    }
    return out;
}

}  // namespace

// The holder account counts for cards only. Digests decide when both entries have one; otherwise
// the masked codes are compared, and two different codes can share the same mask.
bool JournalEntry::samePayment(const JournalEntry& o) const {
    if (kind != o.kind || amount != o.amount || saleAccount != o.saleAccount) return false;
    if (kind == Kind::Card && holderAccount != o.holderAccount) return false;
    if (!codeDigest.empty() && !o.codeDigest.empty()) return codeDigest == o.codeDigest;
    return maskedCode == o.maskedCode;
}

// The journal as stored: readable (an array of objects, or nothing yet) or not.
struct PaymentJournal::Stored {
    bool readable = true;
    std::string raw;
    std::vector<JournalEntry> list;

    // No store and nothing stored both count as readable and empty. Parsing does not throw: broken
    // JSON gives a value that is not an array. A single element that is not an object makes the
    // whole journal unreadable, and `raw` then keeps the text for setting aside.
    static Stored read(const SettingsStore* prefs) {
        Stored s;
        if (!prefs) return s;
        const auto stored = prefs->stringForKey(kKey);
        if (!stored) return s;
        s.raw = *stored;
        const JSON list = JSON::parse(*stored, nullptr, false);
        s.readable = list.is_array() && std::all_of(list.begin(), list.end(),
                                                    [](const JSON& item) { return item.is_object(); });
        if (s.readable)
            for (const auto& item : list) s.list.push_back(fromJson(item));
        return s;
    }
};

PaymentJournal::PaymentJournal(std::shared_ptr<SettingsStore> prefs) : prefs_(std::move(prefs)) {}

// Made once per process. The system can give a later process the same pid, so random bits are
// added to tell the runs apart.
const std::string& PaymentJournal::currentRun() {
    static const std::string run = [] {
        std::random_device device;
        std::mt19937_64 bits((static_cast<std::uint64_t>(device()) << 32) ^ device() ^
                             static_cast<std::uint64_t>(::getpid()));
        return std::to_string(::getpid()) + "-" + std::to_string(bits());
    }();
    return run;
}

std::int64_t PaymentJournal::clockMillis(platform::TimePoint t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// Lets two entries be compared by code without the journal holding the code itself. The key is
// made on first use, or again if the stored one has the wrong length; digests made under an
// earlier key then no longer match.
std::optional<std::string> PaymentJournal::digestOf(const std::string& code) const {
    if (!prefs_) return std::nullopt;
    auto key = prefs_->stringForKey(kDigestKeyKey);
    if (!key || key->size() != kDigestKeyBytes * 2) {
        const std::string fresh = crypto::randomBytes(kDigestKeyBytes);
        if (fresh.size() != kDigestKeyBytes) return std::nullopt;
        // A key that does not last would make the same code look different after a restart.
        if (!prefs_->setString(hex(fresh), kDigestKeyKey)) return std::nullopt;
        key = hex(fresh);
    }
    // The hex text itself is the HMAC key, not the bytes it stands for; decoding it first would
    // change every digest and break comparison with stored entries.
    auto digest = crypto::hmacSha256Hex(*key, code);
    if (digest.empty()) return std::nullopt;
    return digest;
}

std::vector<JournalEntry> PaymentJournal::entries() const { return Stored::read(prefs_.get()).list; }

// No value means the caller must not write. An empty list after an unreadable journal is returned
// only once the old text is stored elsewhere, because the caller's save overwrites it.
std::optional<std::vector<JournalEntry>> PaymentJournal::forChange() {
    if (!prefs_) return std::nullopt;
    auto stored = Stored::read(prefs_.get());
    if (stored.readable) return std::move(stored.list);
    // Kept for a person to look at under the first free key; only then may the journal start anew.
    std::string aside = kAsideKey;
    // Tries the plain key, then the same key with ".2", ".3" and so on, so an earlier copy is not
    // overwritten.
    for (int n = 2; prefs_->stringForKey(aside); ++n) aside = std::string(kAsideKey) + "." + std::to_string(n);
    if (!prefs_->setString(stored.raw, aside)) {
        platform::log("The payment journal cannot be read and cannot be set aside; it is left as it is");
        return std::nullopt;
    }
    platform::log("The payment journal cannot be read; it is kept under %@ and a new one begins", {aside});
    return std::vector<JournalEntry>{};
}

bool PaymentJournal::save(std::vector<JournalEntry> list) {
    if (!prefs_) return false;
    // Unresolved entries are all kept; of the settled ones the newest, and any whose record a
    // check could still meet: a paid entry's transaction code stays taken while the record could
    // fall inside the times of an unresolved entry or of one sent from now on.
    std::int64_t horizon = wallSeconds();
    for (const auto& e : list)
        if (e.unresolved()) horizon = std::min(horizon, e.sentAt);
    // If the earliest unresolved entry was sent at 1000 and the two margins add up to 300, paid
    // entries sent from 700 on are kept. Without unresolved entries the count starts from now.
    horizon -= (kRecordBefore + kRecordAfter).count();
    std::size_t resolved = 0;
    for (const auto& e : list)
        if (!e.unresolved()) ++resolved;
    JSON out = JSON::array();
    for (const auto& e : list) {
        // The list runs from oldest to newest, as begin appends, so dropping from the front until
        // the count fits leaves the newest. With three settled entries over the limit, the first
        // three that no check could meet are dropped. An entry kept by the exception still counts,
        // so the total can stay above the limit.
        if (!e.unresolved() && resolved > kResolvedKept) {
            const bool mayBeMet = e.state == JournalEntry::State::Paid && e.sentAt >= horizon;
            if (!mayBeMet) {
                --resolved;
                continue;
            }
        }
        out.push_back(toJson(e));
    }
    if (!prefs_->setString(out.dump(), kKey)) {
        platform::log("The payment journal could not be written");
        return false;
    }
    return true;
}

// Records the payment as Sending, and no value means no entry was confirmed as stored. The caller
// supplies what identifies the payment; id, time, state, run and window are set here whatever
// `like` holds. An empty digest is refused, since later comparisons would have only the mask to go
// by.
std::optional<JournalEntry> PaymentJournal::begin(const JournalEntry& like) {
    if (like.codeDigest.empty()) return std::nullopt;
    auto list = forChange();
    if (!list) return std::nullopt;
    JournalEntry e = like;
    e.id = 0;
    // One above the highest id in the list: 3 and 7 give 8, and an empty journal gives 1.
    for (const auto& old : *list) e.id = std::max(e.id, old.id);
    ++e.id;
    e.sentAt = wallSeconds();
    e.state = JournalEntry::State::Sending;
    e.transid.clear();
    e.run = currentRun();
    e.windowRun.clear();
    e.windowFrom = 0;
    e.told = false;
    list->push_back(e);
    if (!save(std::move(*list))) return std::nullopt;
    return e;
}

// Shared read-change-write step of the operations below. `apply` edits the entry and returns
// whether it needs saving. False means the id was not found, the journal could not be opened for
// change, or the write failed.
template <class Change>
bool PaymentJournal::change(std::int64_t id, Change&& apply) {
    auto list = forChange();
    if (!list) return false;
    for (auto& e : *list) {
        if (e.id != id) continue;
        if (!apply(e)) return true;  // nothing to change
        // Must return at once: the list has been moved away and the loop cannot go on over it.
        return save(std::move(*list));
    }
    return false;
}

// Starts a new window even if this run already had one, unlike startWindow, and clears any
// transaction code.
bool PaymentJournal::markPending(std::int64_t id) {
    const auto now = clockMillis(platform::mainQueue().now());
    return change(id, [now](JournalEntry& e) {
        e.state = JournalEntry::State::Pending;
        e.transid.clear();
        e.windowRun = currentRun();
        e.windowFrom = now;
        return true;
    });
}

bool PaymentJournal::startWindow(std::int64_t id) {
    const auto now = clockMillis(platform::mainQueue().now());
    return change(id, [now](JournalEntry& e) {
        // A window begun in this run keeps its start, so repeated calls do not push it forward.
        // One from another run is replaced, as its clock reading is paired with that run.
        if (e.windowRun == currentRun()) return false;
        e.windowRun = currentRun();
        e.windowFrom = now;
        return true;
    });
}

// The code is kept with the entry because save holds on to paid entries for as long as their
// record could still turn up in a check.
bool PaymentJournal::markPaid(std::int64_t id, const std::string& transid) {
    return change(id, [&transid](JournalEntry& e) {
        e.state = JournalEntry::State::Paid;
        e.transid = transid;
        return true;
    });
}

bool PaymentJournal::markNotPaid(std::int64_t id) {
    return change(id, [](JournalEntry& e) {
        e.state = JournalEntry::State::NotPaid;
        e.transid.clear();
        return true;
    });
}

// True for the caller that sets the flag. Once stored, the flag makes later calls return false, in
// later runs too; an unknown id also gives false.
bool PaymentJournal::claimTelling(std::int64_t id) {
    bool claimed = false;
    change(id, [&claimed](JournalEntry& e) {
        if (e.told) return false;
        e.told = claimed = true;
        return true;
    });
    // The result of `change` cannot serve here, as it is also true when the entry was already
    // told.
    return claimed;
}

// The result is a copy; changing it does not touch the journal.
std::optional<JournalEntry> PaymentJournal::find(std::int64_t id) const {
    for (auto& e : entries())
        if (e.id == id) return e;
    return std::nullopt;
}

// Returns the oldest match. `exceptId` keeps an entry from matching itself; 0 leaves out no entry
// made by begin, whose ids start at 1.
std::optional<JournalEntry> PaymentJournal::unresolvedLike(const JournalEntry& like, std::int64_t exceptId) const {
    for (auto& e : entries())
        if (e.id != exceptId && e.unresolved() && e.samePayment(like)) return e;
    return std::nullopt;
}

std::vector<JournalEntry> PaymentJournal::checkable(const std::string& saleAccount) const {
    std::vector<JournalEntry> out;
    for (auto& e : entries()) {
        if (e.saleAccount != saleAccount) continue;
        // A Sending entry of this run may still get its answer here, so it is left alone. One from
        // another run has lost the process that was waiting for it and is checked like a Pending
        // one.
        if (e.state == JournalEntry::State::Pending ||
            (e.state == JournalEntry::State::Sending && e.run != currentRun()))
            out.push_back(std::move(e));
    }
    return out;
}
