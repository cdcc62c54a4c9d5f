#include "service/PaymentReconciler.h"

#include <algorithm>
#include <ctime>

#include "platform/Environment.h"
#include "platform/Log.h"
#include "service/BackendManager.h"
#include "service/InputRules.h"
#include "service/IntegerValue.h"

namespace {

// "yyyy-MM-dd HH:mm:ss" in local time, as the history lists it; no value when it is not that.
std::optional<std::int64_t> recordTime(const std::string& text) {
    std::tm tm{};
    int parts = 0;
    char tail = 0;
    parts = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                        &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &tail);
    if (parts != 6) return std::nullopt;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

std::string day(std::int64_t seconds) {
    return InputRules::dateString(std::chrono::system_clock::from_time_t(static_cast<std::time_t>(seconds)),
                                  "yyyy-MM-dd");
}

}  // namespace

std::map<std::int64_t, std::string> matchHistory(const std::vector<JournalEntry>& journal,
                                                 const std::vector<JournalEntry>& unresolved,
                                                 const std::vector<History>& records) {
    struct Candidate {
        std::int64_t time;
        std::int64_t amount;
        std::string holder;
        std::string transid;
    };
    std::vector<std::string> taken;
    for (const auto& e : journal)
        if (!e.transid.empty()) taken.push_back(e.transid);
    std::vector<Candidate> candidates;
    for (const auto& r : records) {
        const auto time = recordTime(r.transdate().value_or(""));
        const std::string transid = r.transid().value_or("");
        if (!time || transid.empty() || integerFromText(r.status().value_or("")) < 1) continue;
        candidates.push_back(
            {*time, integerFromText(r.amount().value_or("")), r.username().value_or(""), transid});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.time < b.time; });

    std::vector<JournalEntry> order = unresolved;
    std::stable_sort(order.begin(), order.end(), [](const JournalEntry& a, const JournalEntry& b) {
        return a.sentAt != b.sentAt ? a.sentAt < b.sentAt : a.id < b.id;
    });
    std::map<std::int64_t, std::string> matched;
    for (const auto& e : order) {
        const std::int64_t earliest = e.sentAt - PaymentReconciler::kClockSkew.count();
        const std::int64_t latest = e.sentAt + PaymentReconciler::kLatestRecord.count();
        for (const auto& c : candidates) {
            if (c.amount != e.amount || c.time < earliest || c.time > latest) continue;
            if (!e.holderAccount.empty() && c.holder != e.holderAccount) continue;
            if (std::find(taken.begin(), taken.end(), c.transid) != taken.end()) continue;
            matched.emplace(e.id, c.transid);
            taken.push_back(c.transid);
            break;
        }
    }
    return matched;
}

PaymentReconciler::PaymentReconciler(PaymentJournal journal, std::int64_t entryId, bool retry)
    : journal_(std::move(journal)), entryId_(entryId), retry_(retry) {}

std::shared_ptr<PaymentReconciler> PaymentReconciler::check(PaymentJournal journal, std::int64_t entryId,
                                                            Done done) {
    auto r = std::make_shared<PaymentReconciler>(std::move(journal), entryId, true);
    r->done_ = std::move(done);
    r->started_ = platform::mainQueue().now();
    r->attempt();
    return r;
}

std::shared_ptr<PaymentReconciler> PaymentReconciler::checkAll(PaymentJournal journal,
                                                               std::function<void(bool)> done) {
    auto r = std::make_shared<PaymentReconciler>(std::move(journal), 0, false);
    r->doneAll_ = std::move(done);
    r->started_ = platform::mainQueue().now();
    const auto account = BackendManager::ShareInstance()->account;
    if (!account || r->journal_.checkable(*account).empty()) {
        r->finish({});
        return r;
    }
    r->attempt();
    return r;
}

void PaymentReconciler::attempt() {
    if (cancelled_ || finished_) return;
    auto backend = BackendManager::ShareInstance();
    const std::string account = backend->account.value_or("");
    auto entries = journal_.checkable(account);
    if (entryId_ != 0) {
        const auto target = journal_.find(entryId_);
        if (!target) return finish({Result::NotPaid, {}});
        if (target->state == JournalEntry::State::Paid) return finish({Result::Paid, target->transid});
        if (target->state == JournalEntry::State::NotPaid) return finish({Result::NotPaid, {}});
        // Only the account that sent a payment can list it.
        if (account.empty() || target->saleAccount != account) return finish({});
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const JournalEntry& e) { return e.id == entryId_; }))
            entries.push_back(*target);
    }
    if (entries.empty()) return finish({});
    std::int64_t first = entries.front().sentAt;
    for (const auto& e : entries) first = std::min(first, e.sentAt);
    const std::string from = day(first - kClockSkew.count());
    const std::string to = InputRules::dateString(platform::wallNow(), "yyyy-MM-dd");
    ++tries_;
    auto self = shared_from_this();  // an answer on its way is always written down
    backend->getHistoryWithCompletionHandler(
        "", from, to, "-1", [self](const std::optional<Error>& error, const std::optional<JSON>& response) {
            if (response && integerValue(*response, "ResponseCode") >= 1) {
                auto it = response->find("DataInfo");
                if (self->settle(historiesFromDataInfo(it == response->end() ? JSON() : *it))) return;
            } else if (error) {
                platform::log("%@", {error->localizedDescription});
            }
            self->failed();
        });
}

bool PaymentReconciler::settle(const std::vector<History>& records) {
    const std::string account = BackendManager::ShareInstance()->account.value_or("");
    auto entries = journal_.checkable(account);
    if (entryId_ != 0) {
        const auto target = journal_.find(entryId_);
        if (target && target->unresolved() &&
            std::none_of(entries.begin(), entries.end(),
                         [&](const JournalEntry& e) { return e.id == entryId_; }))
            entries.push_back(*target);
    }
    const auto matched = matchHistory(journal_.entries(), entries, records);
    for (const auto& e : entries) {
        auto it = matched.find(e.id);
        if (it != matched.end())
            journal_.markPaid(e.id, it->second);
        else
            journal_.markNotPaid(e.id);
        changed_ = true;
    }
    if (entryId_ == 0) {
        finish({});
        return true;
    }
    const auto target = journal_.find(entryId_);
    if (target && target->state == JournalEntry::State::Paid)
        finish({Result::Paid, target->transid});
    else
        finish({Result::NotPaid, {}});
    return true;
}

void PaymentReconciler::failed() {
    if (cancelled_ || finished_) return;
    if (!retry_) return finish({});
    const auto pause = kPauses[std::min(tries_ - 1, std::size(kPauses) - 1)];
    const auto elapsed = platform::mainQueue().now() - started_;
    if (elapsed + pause > kGiveUpAfter) return finish({});
    std::weak_ptr<PaymentReconciler> weak = weak_from_this();
    platform::mainQueue().postDelayed(pause, [weak] {
        if (auto self = weak.lock()) self->attempt();
    });
}

void PaymentReconciler::finish(const Outcome& outcome) {
    if (finished_) return;
    finished_ = true;
    // Always later, on the main queue: a caller hears the result after check() has returned.
    platform::mainQueue().post([self = shared_from_this(), outcome] {
        if (self->cancelled_) return;
        if (self->done_) self->done_(outcome);
        if (self->doneAll_) self->doneAll_(self->changed_);
    });
}
