/*
 * Decides the fate of journal entries with an unknown outcome by matching them with the server's
 * history. The matching itself changes nothing; settling writes its verdicts to the journal and
 * hands them back as outcomes. A reconciler object drives this as a loop: a try reads its targets
 * afresh and fetches the history, the answer is settled or counted as failed, and either the check
 * finishes or another try is scheduled. A running fetch and posted callbacks hold the object
 * strongly, but the timer between tries holds it weakly, so the caller must keep the returned
 * pointer for the tries to go on.
 */
#include "service/PaymentReconciler.h"

#include <algorithm>
#include <ctime>

#include "platform/Environment.h"
#include "platform/Log.h"
#include "service/InputRules.h"
#include "service/IntegerValue.h"

namespace {

// "yyyy-MM-dd HH:mm:ss" in local time, as the history lists it; no value when it is not that.
std::optional<std::int64_t> recordTime(const std::string& text) {
    std::tm tm{};
    char tail = 0;
    // The trailing %c catches anything after the seconds: "2024-05-01 10:20:30" converts 6 fields,
    // while "2024-05-01 10:20:30Z" converts 7 and is rejected, as is a text that stops before the
    // seconds.
    const int parts = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &tail);
    if (parts != 6) return std::nullopt;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // A negative value lets mktime work out whether daylight saving time applied at that moment;
    // zero would shift summer stamps by the saving offset.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

std::string day(std::int64_t seconds) {
    return InputRules::dateString(std::chrono::system_clock::from_time_t(static_cast<std::time_t>(seconds)),
                                  "yyyy-MM-dd");
}

bool inFlightHere(const JournalEntry& e) {
    return e.state == JournalEntry::State::Sending && e.run == PaymentJournal::currentRun();
}

// The settle window of each entry this run has not measured yet starts now: it ended at the
// latest before this run began. A request of this run still in flight has its own answer coming.
void startWindows(PaymentJournal& journal, std::vector<JournalEntry>& entries) {
    // The caller's copies are refreshed too, so a later look at them sees the new window. If the
    // write fails, the entry keeps its foreign run mark and its window counts as not passed.
    // Entries already measured by this run are skipped, so repeated tries don't push the window's
    // end back.
    for (auto& e : entries)
        if (e.windowRun != PaymentJournal::currentRun() && !inFlightHere(e) && journal.startWindow(e.id))
            e = journal.find(e.id).value_or(e);
}

struct Record {
    std::int64_t time;
    std::int64_t amount;
    std::string holder;
    std::string transid;
    std::string transdate;
};

// Both ends are inclusive: an entry sent at second 1000 takes records stamped 880 to 1600. An
// entry without a known holder takes a record of any holder. State and sale account are not looked
// at here, so the caller has to test them.
bool couldBe(const JournalEntry& e, const Record& r) {
    const std::int64_t earliest = e.sentAt - PaymentJournal::kRecordBefore.count();
    const std::int64_t latest = e.sentAt + PaymentJournal::kRecordAfter.count();
    if (r.amount != e.amount || r.time < earliest || r.time > latest) return false;
    return e.holderAccount.empty() || r.holder == e.holderAccount;
}

}  // namespace

std::map<std::int64_t, HistoryMatch> matchHistory(const std::vector<JournalEntry>& journal,
                                                  const std::vector<JournalEntry>& targets,
                                                  const std::vector<History>& records) {
    std::vector<std::string> taken;
    // Codes held by any entry, whatever its account, are taken out first, so that one charge can't
    // pay for two rides.
    for (const auto& e : journal)
        if (!e.transid.empty()) taken.push_back(e.transid);
    std::vector<Record> free;
    for (const auto& r : records) {
        const std::string transdate = r.transdate().value_or("");
        const auto time = recordTime(transdate);
        const std::string transid = r.transid().value_or("");
        // A record without a transaction code can't be used: once it had paid an entry, nothing
        // would mark it as taken for the next one.
        if (!time || transid.empty() || integerFromText(r.status().value_or("")) < 1) continue;
        if (std::find(taken.begin(), taken.end(), transid) != taken.end()) continue;
        free.push_back({*time, integerFromText(r.amount().value_or("")), r.username().value_or(""), transid, transdate});
    }
    // Candidates are therefore listed oldest first, and records of the same second keep the order
    // in which they came.
    std::stable_sort(free.begin(), free.end(), [](const Record& a, const Record& b) { return a.time < b.time; });

    std::map<std::int64_t, HistoryMatch> out;
    for (const auto& e : targets) {
        HistoryMatch m;
        std::vector<const Record*> mine;
        for (const auto& r : free)
            if (couldBe(e, r)) {
                mine.push_back(&r);
                m.candidates.push_back({r.transid, r.transdate});
            }
        if (mine.size() == 1) {
            // Any other unsettled entry of the account (one in flight too) could be its charge as well.
            const bool contested = std::any_of(journal.begin(), journal.end(), [&](const JournalEntry& other) {
                // Example: two unsettled entries of the same amount, sent at 1000 and 1060, and a
                // single record at 1062. Each entry finds just that record, but the other could
                // own it as well, so both become ambiguous instead of both being paid by it.
                return other.id != e.id && other.unresolved() && other.saleAccount == e.saleAccount &&
                       couldBe(other, *mine.front());
            });
            m.kind = contested ? HistoryMatch::Kind::Ambiguous : HistoryMatch::Kind::One;
            if (!contested) m.transid = mine.front()->transid;
        } else if (!mine.empty()) {
            m.kind = HistoryMatch::Kind::Ambiguous;
        }
        // Every target gets an element, also when nothing matched; settle() relies on this when it
        // looks entries up with at().
        out.emplace(e.id, std::move(m));
    }
    return out;
}

// Without a backend the source has no fetch, which ends a check before anything is asked. The
// account is read once, here, and the weak reference keeps a long check from prolonging the
// backend's life.
PaymentReconciler::Source PaymentReconciler::sourceOf(const std::shared_ptr<BackendManager>& backend) {
    Source s;
    if (!backend) return s;
    s.account = backend->account.value_or("");
    std::weak_ptr<BackendManager> weak = backend;
    s.fetch = [weak](const std::string& from, const std::string& to, CompletionHandler handler) {
        auto b = weak.lock();
        if (!b) b = BackendManager::ShareInstance();
        b->getHistoryWithCompletionHandler("", from, to, "-1", std::move(handler));
    };
    return s;
}

// A window started at 5000 ms has passed from 185000 ms on, the end itself included; next() aims a
// try at exactly that moment.
bool PaymentReconciler::windowPassed(const JournalEntry& e) {
    if (e.windowRun != PaymentJournal::currentRun()) return false;
    const auto elapsed = PaymentJournal::clockMillis(platform::mainQueue().now()) - e.windowFrom;
    return elapsed >= std::chrono::duration_cast<std::chrono::milliseconds>(kSettleWindow).count();
}

std::vector<PaymentReconciler::Outcome> PaymentReconciler::settle(PaymentJournal& journal, const std::string& account,
                                                                  const std::vector<History>& records,
                                                                  std::int64_t also) {
    auto targets = journal.checkable(account);
    // A payment of this run that is still Sending is not among the checkable ones, so a check of
    // it has to name it. It is added only while unresolved and only for its own account.
    if (also != 0 && std::none_of(targets.begin(), targets.end(), [&](const JournalEntry& e) { return e.id == also; }))
        if (auto e = journal.find(also); e && e->unresolved() && e->saleAccount == account) targets.push_back(*e);
    // A window started here has hardly begun, so an entry left by another run can be found paid in
    // this pass but not yet unpaid.
    startWindows(journal, targets);
    // All matches are made before the first entry is marked, so the verdicts don't depend on the
    // order of the targets.
    const auto matches = matchHistory(journal.entries(), targets, records);
    std::vector<Outcome> out;
    for (const auto& e : targets) {
        const auto& m = matches.at(e.id);
        Outcome o;
        o.id = e.id;
        o.windowPassed = windowPassed(e);
        if (m.kind == HistoryMatch::Kind::One) {
            // When the journal can't be written the outcome stays Unresolved, without candidates,
            // and a repeating check tries again rather than tell a result that isn't stored.
            if (journal.markPaid(e.id, m.transid)) {
                o.result = Result::Paid;
                o.transid = m.transid;
            }
        } else if (m.kind == HistoryMatch::Kind::None && o.windowPassed) {
            if (journal.markNotPaid(e.id)) o.result = Result::NotPaid;
        } else {
            o.candidates = m.candidates;
        }
        out.push_back(std::move(o));
    }
    return out;
}

PaymentReconciler::PaymentReconciler(PaymentJournal journal, Source source)
    : journal_(std::move(journal)), source_(std::move(source)) {}

std::shared_ptr<PaymentReconciler> PaymentReconciler::check(PaymentJournal journal, Source source,
                                                            std::int64_t entryId, Settled done, Settled progress) {
    auto r = std::make_shared<PaymentReconciler>(std::move(journal), std::move(source));
    r->entryId_ = entryId;
    r->started_ = platform::mainQueue().now();
    r->done_ = std::move(done);
    r->progress_ = std::move(progress);
    // Comes last because the first try uses the fields set above, and outside the constructor
    // because shared_from_this() needs an existing shared owner.
    r->attempt();
    return r;
}

std::shared_ptr<PaymentReconciler> PaymentReconciler::checkAll(PaymentJournal journal, Source source, Tries tries,
                                                               Settled each, std::function<void()> done) {
    auto r = std::make_shared<PaymentReconciler>(std::move(journal), std::move(source));
    r->tries_ = tries;
    r->started_ = platform::mainQueue().now();
    r->done_ = std::move(each);
    r->allDone_ = std::move(done);
    r->attempt();
    return r;
}

// A single entry is returned whatever its state, so that attempt() notices when something else has
// settled it. With id 0 the list shrinks as entries are settled.
std::vector<JournalEntry> PaymentReconciler::targets() const {
    if (entryId_ == 0) return source_.account.empty() ? std::vector<JournalEntry>{} : journal_.checkable(source_.account);
    auto e = journal_.find(entryId_);
    return e ? std::vector<JournalEntry>{*e} : std::vector<JournalEntry>{};
}

// Example: a check started at 10 s with an entry whose window began at 40 s ends at 220 s, not 190
// s. Windows of other runs are skipped, as their clock can't be compared with this one.
platform::TimePoint PaymentReconciler::windowEnd() const {
    auto end = started_ + std::chrono::duration_cast<platform::Duration>(kSettleWindow);
    for (const auto& e : targets()) {
        if (e.windowRun != PaymentJournal::currentRun()) continue;
        const platform::TimePoint from{std::chrono::milliseconds(e.windowFrom)};
        end = std::max(end, from + std::chrono::duration_cast<platform::Duration>(kSettleWindow));
    }
    return end;
}

void PaymentReconciler::attempt() {
    if (cancelled_ || finished_) return;
    auto list = targets();
    if (entryId_ != 0) {
        if (list.empty()) {  // the journal no longer holds it: nothing can be told of it
            report({entryId_, Result::Unresolved, {}, {}, false});
            return finish();
        }
        const auto& target = list.front();
        if (target.state == JournalEntry::State::Paid) {
            report({target.id, Result::Paid, target.transid, {}, true});
            return finish();
        }
        if (target.state == JournalEntry::State::NotPaid) {
            report({target.id, Result::NotPaid, {}, {}, true});
            return finish();
        }
        // Only the account that sent a payment can list it.
        if (source_.account.empty() || target.saleAccount != source_.account || !source_.fetch) {
            report({target.id, Result::Unresolved, {}, {}, false});
            return finish();
        }
    } else if (list.empty() || !source_.fetch) {
        return finish();
    }
    // Done before asking, so the window runs even if the server can't be reached.
    startWindows(journal_, list);
    std::int64_t first = list.front().sentAt;
    for (const auto& e : list) first = std::min(first, e.sentAt);
    // The margin can reach into the day before: for a payment sent at 00:01 the history is asked
    // from the previous date.
    const std::string from = day(first - PaymentJournal::kRecordBefore.count());
    const std::string to = InputRules::dateString(platform::wallNow(), "yyyy-MM-dd");
    // Counted before the fetch, since next() subtracts one to pick the pause; at zero the
    // subtraction would wrap and pick the longest.
    ++tryCount_;
    auto self = shared_from_this();  // an answer on its way is always written down
    source_.fetch(from, to, [self](const std::optional<Error>& error, const std::optional<JSON>& response) {
        if (response && integerValue(*response, "ResponseCode") >= 1) {
            auto it = response->find("DataInfo");
            self->answered(historiesFromDataInfo(it == response->end() ? JSON() : *it));
            return;
        }
        if (error) platform::log("%@", {error->localizedDescription});
        self->failed();
    });
}

void PaymentReconciler::answered(const std::vector<History>& records) {
    // Settled before the cancel test, so a late answer still reaches the journal; only the
    // callbacks and further tries are dropped.
    const auto outcomes = settle(journal_, source_.account, records, entryId_);
    if (cancelled_ || finished_) return;
    bool open = false;
    for (const auto& o : outcomes) {
        // Settling covers all checkable entries of the account, but a check of one payment tells
        // only of that one.
        if (entryId_ != 0 && o.id != entryId_) continue;
        if (o.result != Result::Unresolved) {
            report(o);
            continue;
        }
        // Records that more than one payment could be: told once the window has passed.
        if (o.windowPassed && !o.candidates.empty() && tries_ == Tries::UntilSettled) {
            report(o);
            continue;
        }
        open = true;
        if (progress_ && !progressTold_) {
            progressTold_ = true;
            progress_(o);
        }
    }
    if (!open || tries_ == Tries::Once) return finish();
    next();
}

void PaymentReconciler::failed() {
    if (cancelled_ || finished_) return;
    if (tries_ == Tries::Once) return finish();
    // With no later window, this is 240 s after the start. The entries are told as unresolved and
    // the journal keeps them open for a later check.
    if (platform::mainQueue().now() >= windowEnd() + kGiveUpAfter) {
        for (const auto& e : targets())
            if (e.unresolved()) report({e.id, Result::Unresolved, {}, {}, windowPassed(e)});
        return finish();
    }
    next();
}

void PaymentReconciler::next() {
    auto pause = std::chrono::duration_cast<platform::Duration>(
        kPauses[std::min(tryCount_ - 1, std::size(kPauses) - 1)]);
    // One try falls right at the end of the window, when no record any longer means not paid.
    const auto now = platform::mainQueue().now();
    const auto end = windowEnd();
    // With the window ending at 180 s, a try that ends at 170 s waits 10 s instead of 20 s.
    if (now < end && now + pause > end) pause = end - now;
    std::weak_ptr<PaymentReconciler> weak = weak_from_this();
    platform::mainQueue().postDelayed(pause, [weak] {
        if (auto self = weak.lock()) self->attempt();
    });
}

void PaymentReconciler::report(const Outcome& outcome) {
    // Only the first report of an entry counts: an ambiguous one stays checkable and comes up
    // again with every further try.
    if (reported_[outcome.id]) return;
    reported_[outcome.id] = true;
    // Always later, on the main queue: a caller hears the result after check() has returned.
    platform::mainQueue().post([self = shared_from_this(), outcome] {
        if (!self->cancelled_ && self->done_) self->done_(outcome);
    });
}

void PaymentReconciler::finish() {
    if (finished_) return;
    finished_ = true;
    // Posted after the reports, and cancellation is tested when it runs, so cancel() also silences
    // an end that is already queued.
    platform::mainQueue().post([self = shared_from_this()] {
        if (!self->cancelled_ && self->allDone_) self->allDone_();
    });
}
