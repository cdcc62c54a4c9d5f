#include "service/PaymentJournal.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "platform/Environment.h"
#include "service/Json.h"

namespace {

const char* kindName(JournalEntry::Kind k) { return k == JournalEntry::Kind::Card ? "card" : "onetime"; }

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

std::string text(const JSON& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t number(const JSON& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

JSON toJson(const JournalEntry& e) {
    return JSON{{"id", e.id},
                {"kind", kindName(e.kind)},
                {"amount", e.amount},
                {"saleAccount", e.saleAccount},
                {"holder", e.holderAccount},
                {"code", e.maskedCode},
                {"sentAt", e.sentAt},
                {"state", stateName(e.state)},
                {"transid", e.transid},
                {"run", e.run}};
}

JournalEntry fromJson(const JSON& o) {
    JournalEntry e;
    e.id = number(o, "id");
    e.kind = text(o, "kind") == "card" ? JournalEntry::Kind::Card : JournalEntry::Kind::OneTime;
    e.amount = number(o, "amount");
    e.saleAccount = text(o, "saleAccount");
    e.holderAccount = text(o, "holder");
    e.maskedCode = text(o, "code");
    e.sentAt = number(o, "sentAt");
    e.state = stateFrom(text(o, "state"));
    e.transid = text(o, "transid");
    e.run = text(o, "run");
    return e;
}

}  // namespace

PaymentJournal::PaymentJournal(std::shared_ptr<SettingsStore> prefs) : prefs_(std::move(prefs)) {}

const std::string& PaymentJournal::currentRun() {
    static const std::string run = [] {
        std::random_device device;
        std::mt19937_64 bits((static_cast<std::uint64_t>(device()) << 32) ^ device() ^
                             static_cast<std::uint64_t>(::getpid()));
        return std::to_string(::getpid()) + "-" + std::to_string(bits());
    }();
    return run;
}

std::vector<JournalEntry> PaymentJournal::entries() const {
    std::vector<JournalEntry> out;
    if (!prefs_) return out;
    const auto stored = prefs_->stringForKey(kKey);
    if (!stored) return out;
    const JSON list = JSON::parse(*stored, nullptr, false);
    if (!list.is_array()) return out;
    for (const auto& item : list)
        if (item.is_object()) out.push_back(fromJson(item));
    return out;
}

void PaymentJournal::save(std::vector<JournalEntry> list) {
    if (!prefs_) return;
    // Unresolved entries are all kept; of the settled ones the newest.
    std::size_t resolved = 0;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (!it->unresolved()) ++resolved;
    JSON out = JSON::array();
    for (const auto& e : list) {
        if (!e.unresolved() && resolved > kResolvedKept) {
            --resolved;
            continue;
        }
        out.push_back(toJson(e));
    }
    prefs_->setString(out.dump(), kKey);
}

JournalEntry PaymentJournal::begin(JournalEntry::Kind kind, std::int64_t amount,
                                   const std::string& saleAccount, const std::string& holderAccount,
                                   const std::string& maskedCode) {
    auto list = entries();
    JournalEntry e;
    for (const auto& old : list) e.id = std::max(e.id, old.id);
    ++e.id;
    e.kind = kind;
    e.amount = amount;
    e.saleAccount = saleAccount;
    e.holderAccount = holderAccount;
    e.maskedCode = maskedCode;
    e.sentAt =
        std::chrono::duration_cast<std::chrono::seconds>(platform::wallNow().time_since_epoch()).count();
    e.state = JournalEntry::State::Sending;
    e.run = currentRun();
    list.push_back(e);
    save(std::move(list));
    return e;
}

void PaymentJournal::update(std::int64_t id, JournalEntry::State state, const std::string& transid) {
    auto list = entries();
    for (auto& e : list) {
        if (e.id != id) continue;
        e.state = state;
        e.transid = transid;
        save(std::move(list));
        return;
    }
}

void PaymentJournal::markPending(std::int64_t id) { update(id, JournalEntry::State::Pending, {}); }
void PaymentJournal::markPaid(std::int64_t id, const std::string& transid) {
    update(id, JournalEntry::State::Paid, transid);
}
void PaymentJournal::markNotPaid(std::int64_t id) { update(id, JournalEntry::State::NotPaid, {}); }

std::optional<JournalEntry> PaymentJournal::find(std::int64_t id) const {
    for (auto& e : entries())
        if (e.id == id) return e;
    return std::nullopt;
}

std::optional<JournalEntry> PaymentJournal::unresolvedLike(const JournalEntry& like,
                                                           std::int64_t exceptId) const {
    for (auto& e : entries()) {
        if (e.id == exceptId || !e.unresolved() || e.kind != like.kind || e.amount != like.amount ||
            e.saleAccount != like.saleAccount)
            continue;
        const bool same = like.kind == JournalEntry::Kind::Card ? e.holderAccount == like.holderAccount
                                                                : e.maskedCode == like.maskedCode;
        if (same) return e;
    }
    return std::nullopt;
}

std::vector<JournalEntry> PaymentJournal::checkable(const std::string& saleAccount) const {
    std::vector<JournalEntry> out;
    for (auto& e : entries()) {
        if (e.saleAccount != saleAccount) continue;
        if (e.state == JournalEntry::State::Pending ||
            (e.state == JournalEntry::State::Sending && e.run != currentRun()))
            out.push_back(std::move(e));
    }
    return out;
}
