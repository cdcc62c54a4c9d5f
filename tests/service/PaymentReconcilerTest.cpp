// Settling payments whose answer was lost against the server's history: which record pays which
// entry, and the tries with growing pauses on the main queue's clock while the server cannot be
// asked.
#include <gtest/gtest.h>

#include <ctime>

#include "service/PaymentReconciler.h"
#include "tests/service/TransportFixture.h"
#include "tests/support/JournalEntries.h"

namespace {

using Kind = JournalEntry::Kind;
using State = JournalEntry::State;
using namespace std::chrono_literals;

// "yyyy-MM-dd HH:mm:ss" local, as the history lists a record made `offset` seconds after `at`.
std::string stamp(std::int64_t at, std::int64_t offset) {
    // The result is in local time because the history lists its times that way, so both sides of a
    // match depend on the machine's zone alike. In a UTC zone, T with offset 1 ends in "07:08:10".
    // The text takes 19 characters and its terminator, well inside the 32 bytes.
    std::time_t t = static_cast<std::time_t>(at + offset);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// Amount and status go in as text and the record is built through the model's own dictionary
// parser, so a case also covers how a listed record is read, such as an empty `transid` or a
// `transdate` that is no time.
History record(std::int64_t amount, int status, const std::string& transdate, const std::string& transid,
               const std::string& username = "holder") {
    return History::modelObjectWithDictionary(JSON{{"amount", std::to_string(amount)},
                                                   {"status", std::to_string(status)},
                                                   {"transdate", transdate},
                                                   {"username", username},
                                                   {"transid", transid}});
}

// Builds the entry directly, without a journal, so that a case can choose its id, state and held
// transaction code freely.
JournalEntry entry(std::int64_t id, std::int64_t amount, std::int64_t sentAt, const std::string& holder = "",
                   State state = State::Pending, const std::string& transid = "") {
    JournalEntry e;
    e.id = id;
    // The kind follows from the holder: without a holder account it is a one-time payment, with
    // one a card payment. The cases rely on this when an entry of unknown holder competes with a
    // card's.
    e.kind = holder.empty() ? Kind::OneTime : Kind::Card;
    e.amount = amount;
    e.saleAccount = "0981234567";
    e.holderAccount = holder;
    e.sentAt = sentAt;
    e.state = state;
    e.transid = transid;
    return e;
}

// A fixed send time keeps the table independent of the day it runs on; each record is placed by
// its offset in seconds from here.
constexpr std::int64_t T = 1709622489;

using Kind_ = HistoryMatch::Kind;
// A single match still lists its record among the candidates, so the expected value names the code
// twice: as `transid` and in the list.
HistoryMatch one(const std::string& transid, const std::vector<PaymentCandidate>& candidates) {
    return {Kind_::One, transid, candidates};
}
HistoryMatch none() { return {}; }
// The transaction code stays empty here: candidates are reported, but none of them may be taken
// for the answer.
HistoryMatch ambiguous(const std::vector<PaymentCandidate>& candidates) { return {Kind_::Ambiguous, "", candidates}; }

// Each case gives the matcher the whole journal, the entries to settle and the records. An entry
// gets a record only when that record is its sole candidate and no other unsettled entry could
// claim it too.
TEST(MatchHistory, OnlyTheOneRecordThatNoOtherEntryCouldTakeSettlesAnEntry) {
    struct Case {
        const char* name;
        std::vector<JournalEntry> journal;  // the unresolved ones are matched
        std::vector<History> records;
        std::map<std::int64_t, HistoryMatch> expected;
    };
    const auto at = [](std::int64_t offset) { return stamp(T, offset); };
    // The time limits are probed from both sides: a record 110 s before the send still counts and
    // one 130 s before does not; 242 s after counts and 3600 s after does not. Where two
    // candidates are expected they run from the earlier to the later, although the records are
    // given newest first.
    const Case cases[] = {
        {"one payment, its record", {entry(1, 85000, T)}, {record(85000, 1, at(1), "13")}, {{1, one("13", {{"13", at(1)}})}}},
        // Two rides at the same fare, both unknown, two records: which is which cannot be known.
        {"two candidate records for two entries: neither guessed",
         {entry(1, 50000, T), entry(2, 50000, T + 30)},
         {record(50000, 1, at(31), "21"), record(50000, 1, at(1), "20")},
         {{1, ambiguous({{"20", at(1)}, {"21", at(31)}})}, {2, ambiguous({{"20", at(1)}, {"21", at(31)}})}}},
        {"one record two entries could be: neither",
         {entry(1, 50000, T), entry(2, 50000, T + 30)},
         {record(50000, 1, at(31), "21")},
         {{1, ambiguous({{"21", at(31)}})}, {2, ambiguous({{"21", at(31)}})}}},
        {"a request in flight could be the record's too",
         {entry(1, 50000, T), entry(2, 50000, T + 5, "", State::Sending)},
         {record(50000, 1, at(6), "21")},
         {{1, ambiguous({{"21", at(6)}})}}},
        {"another fare does not compete",
         {entry(1, 50000, T), entry(2, 70000, T + 5)},
         {record(50000, 1, at(6), "21")},
         {{1, one("21", {{"21", at(6)}})}, {2, none()}}},
        {"a record a paid entry holds is not taken again",
         {entry(1, 50000, T, "", State::Paid, "20"), entry(2, 50000, T + 30)},
         {record(50000, 1, at(31), "21"), record(50000, 1, at(1), "20")},
         {{2, one("21", {{"21", at(31)}})}}},
        {"only a held record: none",
         {entry(1, 50000, T, "", State::Paid, "20"), entry(2, 50000, T + 30)},
         {record(50000, 1, at(1), "20")},
         {{2, none()}}},
        {"another amount", {entry(1, 85000, T)}, {record(8500, 1, at(1), "13")}, {{1, none()}}},
        {"a refused record", {entry(1, 85000, T)}, {record(85000, 0, at(1), "13")}, {{1, none()}}},
        {"within the clock skew before the send", {entry(1, 85000, T)}, {record(85000, 1, at(-110), "13")},
         {{1, one("13", {{"13", at(-110)}})}}},
        {"earlier than the skew", {entry(1, 85000, T)}, {record(85000, 1, at(-130), "13")}, {{1, none()}}},
        {"a late request's record", {entry(1, 85000, T)}, {record(85000, 1, at(242), "13")},
         {{1, one("13", {{"13", at(242)}})}}},
        {"much later than the send", {entry(1, 85000, T)}, {record(85000, 1, at(3600), "13")}, {{1, none()}}},
        {"the holder's account must agree",
         {entry(1, 85000, T, "holder-a")},
         {record(85000, 1, at(1), "13", "holder-b"), record(85000, 1, at(2), "14", "holder-a")},
         {{1, one("14", {{"14", at(2)}})}}},
        {"two cards of different holders keep apart",
         {entry(1, 85000, T, "holder-a"), entry(2, 85000, T, "holder-b")},
         {record(85000, 1, at(1), "13", "holder-b"), record(85000, 1, at(2), "14", "holder-a")},
         {{1, one("14", {{"14", at(2)}})}, {2, one("13", {{"13", at(1)}})}}},
        {"a one-time payment (holder unknown) competes with a card's",
         {entry(1, 85000, T, "holder-a"), entry(2, 85000, T)},
         {record(85000, 1, at(2), "14", "holder-a")},
         {{1, ambiguous({{"14", at(2)}})}, {2, ambiguous({{"14", at(2)}})}}},
        {"an unreadable time", {entry(1, 85000, T)}, {record(85000, 1, "hôm nay", "13")}, {{1, none()}}},
        {"no transaction code", {entry(1, 85000, T)}, {record(85000, 1, at(1), "")}, {{1, none()}}},
    };
    for (const auto& c : cases) {
        // Only pending entries are asked about. Paid and sending ones still reach the matcher
        // through the journal, where a paid entry keeps its record from being reused and a sending
        // one competes for it.
        std::vector<JournalEntry> targets;
        for (const auto& e : c.journal)
            if (e.state == State::Pending) targets.push_back(e);
        // All targets go into one call because the result for one depends on the others: two
        // entries at 50000 with a single record must both come out ambiguous.
        const auto got = matchHistory(c.journal, targets, c.records);
        // The size check catches results for entries that were not targets, such as the one in
        // flight, which the loop over the expected ids would never look at.
        EXPECT_EQ(got.size(), c.expected.size()) << c.name;
        for (const auto& [id, m] : c.expected) {
            // This stops the test when an id is absent, since `at` would throw on the lines below.
            ASSERT_TRUE(got.count(id)) << c.name << " #" << id;
            EXPECT_EQ(got.at(id).kind, m.kind) << c.name << " #" << id;
            EXPECT_EQ(got.at(id).transid, m.transid) << c.name << " #" << id;
            EXPECT_EQ(got.at(id).candidates, m.candidates) << c.name << " #" << id;
        }
    }
}

// Two clocks meet in this fixture. Requests and their answers take real time, while the pauses
// between tries run on the loop's virtual clock, which moves only when a test advances it. The
// helpers below wait on the first before they move the second, so a window of minutes passes
// quickly and no answer is skipped.
class Reconciler : public testsupport::BackendFixture {
  protected:
    void SetUp() override {
        BackendFixture::SetUp();
        backend->mscode = "MS01";
        // This must equal the default sale account of `pending`: an entry of another account ends
        // unresolved without a request.
        backend->account = "0981234567";
        BackendManager::setShareInstance(backend);
    }
    void TearDown() override {
        // The shared instance is cleared before the base takes its parts down, so this test's
        // backend is not carried into the next test.
        BackendManager::setShareInstance(nullptr);
        BackendFixture::TearDown();
    }
    // Whole seconds of the fixture's wall time, the base from which `paidRecord` places its
    // records around the send.
    std::int64_t sent() const { return std::chrono::system_clock::to_time_t(wallTime); }
    PaymentReconciler::Source source() const { return PaymentReconciler::sourceOf(backend); }
    // Starts a check of `id` whose outcome lands in `out`.
    std::shared_ptr<PaymentReconciler> checkInto(std::int64_t id, std::optional<PaymentReconciler::Outcome>& out,
                                                 std::optional<PaymentReconciler::Outcome>* progress = nullptr) {
        // The callbacks write through a reference and a pointer to the caller's variables, so
        // these must outlive the check. The final outcome goes to `out` and an interim one to
        // `progress`; a test can thus tell "not known yet" from the end.
        return PaymentReconciler::check(
            PaymentJournal(prefs), source(), id, [&out](const PaymentReconciler::Outcome& o) { out = o; },
            [progress](const PaymentReconciler::Outcome& o) {
                // Without a `progress` target the interim outcomes are dropped.
                if (progress) *progress = o;
            });
    }
    // An entry whose answer was lost, written now; its settle window starts now.
    JournalEntry pending(Kind kind, std::int64_t amount, const std::string& holder, const std::string& code,
                         const std::string& account = "0981234567") {
        // A journal is a view of the entries stored in `prefs`, so one made here and one held by
        // the test see the same entries.
        PaymentJournal j(prefs);
        auto e = testsupport::begun(j, kind, amount, account, holder, code);
        // `begun` leaves the entry in the sending state; this step makes it one whose answer was
        // lost.
        j.markPending(e.id);
        // The entry is read again because `e` was copied before the change and still says it is
        // sending.
        return *j.find(e.id);
    }

    // Sets the answer for the tries that follow. It stays until the next call, which lets a test
    // change the history between two tries. An empty list is a successful answer without records,
    // unlike the 503 used for a server that cannot be asked.
    void answerHistory(const std::vector<JSON>& records, int code = 1) {
        JSON list = JSON::array();
        for (const auto& r : records) list.push_back(r);
        // `DataInfo` carries the list as JSON text inside the JSON answer, hence the inner `dump`.
        http.reply("/Mavrin/api/driver/history",
                   {200, "application/json",
                    JSON{{"ResponseCode", code}, {"Description", "x"}, {"DataInfo", list.dump()}}.dump()});
    }
    JSON paidRecord(std::int64_t amount, std::int64_t offset, const std::string& transid,
                    const std::string& holder = "holder") const {
        // Status "1" is a payment that went through; the matching table shows that a record with 0
        // pays nothing.
        return JSON{{"amount", std::to_string(amount)},
                    {"status", "1"},
                    {"transdate", stamp(sent(), offset)},
                    {"username", holder},
                    {"transid", transid}};
    }
    // Only the history path is counted, so other requests cannot be mistaken for tries.
    std::size_t historyRequests() const {
        std::size_t n = 0;
        for (const auto& r : http.requests())
            if (r.path == "/Mavrin/api/driver/history") ++n;
        return n;
    }
    // Runs the queue (real time, with a deadline) until `done` holds.
    bool waitFor(const std::function<bool()>& done) { return loop->runUntil(done, 10s); }
    // The answer of the n-th try has been handled once its next try is scheduled (or the end).
    bool answeredTries(std::size_t n, const std::optional<PaymentReconciler::Outcome>& out) {
        // The request count alone is not enough, because it rises when the request arrives, before
        // its answer has been handled. A scheduled pause or a final outcome shows that the
        // handling is over. The result is false if this takes longer than the 10 s deadline.
        return waitFor([&] { return historyRequests() >= n && (loop->pendingDelayed() > 0 || out); });
    }
    // Moves the virtual clock to the next try and waits for its answer.
    bool nextTry(std::size_t& tries, const std::optional<PaymentReconciler::Outcome>& out) {
        // `tries` is the number of tries already answered, so it must be 1 after the first answer.
        // Each call raises it by one for the following call.
        while (historyRequests() < tries + 1 && !out) {
            // A try that has started is on its way (real time); otherwise the clock moves to it.
            if (loop->pendingDelayed() == 0) {
                // With no pause scheduled, advancing the clock would bring nothing closer and
                // would falsify the elapsed time, so only real time is spent here.
                if (!waitFor([&] { return historyRequests() >= tries + 1 || out; })) return false;
                break;
            }
            // Steps of one second keep the clock from running far past the moment a try is due,
            // which the tests that compare the elapsed time with the settle window rely on.
            loop->advance(1s);
            loop->runPending();
        }
        ++tries;
        return answeredTries(tries, out);
    }
};

TEST_F(Reconciler, AListedRecordMarksTheEntryPaid) {
    PaymentJournal j(prefs);
    const auto e = pending(Kind::Card, 85000, "holder", "970412345678");
    // The record has the same amount and holder and lies 3 s after the send, so it is the entry's
    // only candidate and the first try settles it.
    answerHistory({paidRecord(85000, 3, "1000000013")});
    std::optional<PaymentReconciler::Outcome> out;
    auto check = checkInto(e.id, out);
    ASSERT_TRUE(waitFor([&] { return out.has_value(); }));
    EXPECT_EQ(out->result, PaymentReconciler::Result::Paid);
    EXPECT_EQ(out->transid, "1000000013");
    // `j` is not the journal object given to the check, so seeing the new state here proves that
    // it was stored.
    EXPECT_EQ(j.find(e.id)->state, State::Paid);
    EXPECT_EQ(j.find(e.id)->transid, "1000000013");
    // Asked for the days from the send to today, every record of the account.
    const auto body = http.lastRequest()->json();
    EXPECT_EQ(body["Transid"], "-1");
    EXPECT_EQ(body["SaleAccount"], "0981234567");
    // Once settled, no second try follows.
    EXPECT_EQ(historyRequests(), 1u);
}

// A history without the payment proves nothing until the settle window has passed: a request may
// still reach the server. The tries go on inside it, one falls at its end.
TEST_F(Reconciler, NoRecordMeansNotPaidOnlyOnceTheSettleWindowHasPassed) {
    PaymentJournal j(prefs);
    const auto e = pending(Kind::OneTime, 85000, "", "OT1200000006");
    // The history is readable and not empty, but its record is for 50000 and not 85000, so it can
    // neither pay the entry nor count as a candidate.
    answerHistory({JSON{{"amount", "50000"}, {"status", "1"}, {"transdate", stamp(sent(), 3)}, {"transid", "9"}}});
    // Taken before the check starts, so the measured time covers every pause.
    const auto start = loop->now();
    std::optional<PaymentReconciler::Outcome> out, progress;
    auto check = checkInto(e.id, out, &progress);
    std::size_t tries = 1;
    ASSERT_TRUE(answeredTries(1, out));
    // The interim outcome has to come after the first try, long before the final one, while the
    // entry stays pending.
    ASSERT_TRUE(waitFor([&] { return progress.has_value(); }));
    EXPECT_EQ(progress->result, PaymentReconciler::Result::Unresolved);  // the screen says "not known"
    EXPECT_FALSE(out);
    EXPECT_EQ(j.find(e.id)->state, State::Pending);
    while (!out && loop->now() - start < PaymentReconciler::kSettleWindow + 1min) ASSERT_TRUE(nextTry(tries, out));
    ASSERT_TRUE(waitFor([&] { return out.has_value(); }));
    EXPECT_EQ(out->result, PaymentReconciler::Result::NotPaid);
    EXPECT_EQ(j.find(e.id)->state, State::NotPaid);
    // The two bounds leave less than one second of play. Ending early could declare a payment
    // missing that still arrives; ending late would mean that no try was placed at the window's
    // end.
    EXPECT_GE(loop->now() - start, PaymentReconciler::kSettleWindow);
    EXPECT_LT(loop->now() - start, PaymentReconciler::kSettleWindow + 1s);  // a try at the window's end
}

// The charge lands late, inside the window: it is found, not declared missing.
TEST_F(Reconciler, ARecordThatAppearsInsideTheWindowPaysTheEntry) {
    PaymentJournal j(prefs);
    const auto e = pending(Kind::OneTime, 85000, "", "OT1200000006");
    // The first three tries see an empty history and must each lead to another try, not to "not
    // paid".
    answerHistory({});
    std::optional<PaymentReconciler::Outcome> out;
    auto check = checkInto(e.id, out);
    std::size_t tries = 1;
    ASSERT_TRUE(answeredTries(1, out));
    ASSERT_TRUE(nextTry(tries, out));
    ASSERT_TRUE(nextTry(tries, out));
    // The record appears before the fourth try, stamped 62 s after the send. Its holder is empty,
    // which does not matter to a one-time entry, whose own holder is unknown.
    answerHistory({paidRecord(85000, 62, "77", "")});
    ASSERT_TRUE(nextTry(tries, out));
    ASSERT_TRUE(waitFor([&] { return out.has_value(); }));
    EXPECT_EQ(out->result, PaymentReconciler::Result::Paid);
    EXPECT_EQ(out->transid, "77");
}

// While the server cannot be asked the tries go on through the window and a minute after it.
TEST_F(Reconciler, AnUnreachableServerLeavesTheEntryUnresolvedAfterTheWindowAndAMinute) {
    // A 503 gives no list at all, so the entry can be called neither paid nor unpaid, however long
    // the tries go on.
    http.reply("/Mavrin/api/driver/history", {503, "application/json", "{}"});
    PaymentJournal j(prefs);
    const auto e = pending(Kind::OneTime, 85000, "", "OT1200000006");
    const auto start = loop->now();
    std::optional<PaymentReconciler::Outcome> out;
    auto check = checkInto(e.id, out);
    ASSERT_TRUE(answeredTries(1, out));
    // The first pauses grow: 2, 5, 10 then 20 s.
    for (auto [pause, tries] : {std::pair{2s, 2u}, {5s, 3u}, {10s, 4u}, {20s, 5u}}) {
        // Stopping one second short proves the pause is not shorter, and the last second proves it
        // is not longer. The tries thus fall 0, 2, 7, 17 and 37 s after the start.
        loop->advance(pause - 1s);
        EXPECT_EQ(historyRequests(), tries - 1) << "too early at " << tries;
        loop->advance(1s);
        ASSERT_TRUE(answeredTries(tries, out)) << tries;
    }
    // Five tries have been answered by now, and `nextTry` counts on from there.
    std::size_t tries = 5;
    while (!out) ASSERT_TRUE(nextTry(tries, out));
    EXPECT_EQ(out->result, PaymentReconciler::Result::Unresolved);
    EXPECT_GE(loop->now() - start, PaymentReconciler::kSettleWindow + PaymentReconciler::kGiveUpAfter);
    // After giving up nothing may stay scheduled: five more minutes on the virtual clock bring no
    // further request.
    const auto asked = historyRequests();
    loop->advance(5min);
    loop->runPending();
    EXPECT_EQ(historyRequests(), asked);
    EXPECT_EQ(j.find(e.id)->state, State::Pending);  // left for the next check
}

// Two unknown rides at the same fare and two records: the driver is told the candidates, the
// journal guesses neither.
TEST_F(Reconciler, TwoCandidatesForTwoEntriesAreToldNotGuessed) {
    PaymentJournal j(prefs);
    const auto a = pending(Kind::OneTime, 50000, "", "OT1200000006");
    const auto b = pending(Kind::OneTime, 50000, "", "OT3400000006");
    answerHistory({paidRecord(50000, 1, "20", ""), paidRecord(50000, 2, "21", "")});
    std::optional<PaymentReconciler::Outcome> out;
    // Only `a` is checked. `b` matters as a pending journal entry of the same fare that could
    // claim either record.
    auto check = checkInto(a.id, out);
    std::size_t tries = 1;
    ASSERT_TRUE(answeredTries(1, out));
    while (!out) ASSERT_TRUE(nextTry(tries, out));
    EXPECT_EQ(out->result, PaymentReconciler::Result::Unresolved);
    // This separates the two unresolved endings: here the server did answer and the window is
    // over, yet the records cannot be told apart.
    EXPECT_TRUE(out->windowPassed);
    // `sent()` is read again after the tries, so these stamps agree only as long as the loop's
    // clock leaves the wall time alone.
    EXPECT_EQ(out->candidates, (std::vector<PaymentCandidate>{{"20", stamp(sent(), 1)}, {"21", stamp(sent(), 2)}}));
    EXPECT_EQ(j.find(a.id)->state, State::Pending);
    EXPECT_EQ(j.find(b.id)->state, State::Pending);
}

// The first half runs on an empty journal, where the end must still be reported although nothing
// was asked. The second half mixes a payable entry, one without a record and one still in flight.
TEST_F(Reconciler, CheckAllSettlesWhatOneTrySettlesAndAsksNothingWithoutAnEntry) {
    std::vector<PaymentReconciler::Outcome> told;
    bool ended = false;
    auto none = PaymentReconciler::checkAll(
        PaymentJournal(prefs), source(), PaymentReconciler::Tries::Once,
        [&](const PaymentReconciler::Outcome& o) { told.push_back(o); }, [&] { ended = true; });
    ASSERT_TRUE(waitFor([&] { return ended; }));
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(historyRequests(), 0u);

    PaymentJournal j(prefs);
    const auto a = pending(Kind::OneTime, 50000, "", "OT1200000006");
    const auto b = pending(Kind::OneTime, 70000, "", "OT3400000006");
    // Begun but not marked pending: this run is still waiting for its answer, so the check must
    // leave it alone.
    const auto inFlight = testsupport::begun(j, Kind::OneTime, 90000, "0981234567", "", "OT5600000006");
    answerHistory({paidRecord(50000, 1, "20", "")});
    // The flag is still true from the first half and would end the next wait at once.
    ended = false;
    auto all = PaymentReconciler::checkAll(
        j, source(), PaymentReconciler::Tries::Once, [&](const PaymentReconciler::Outcome& o) { told.push_back(o); },
        [&] { ended = true; });
    ASSERT_TRUE(waitFor([&] { return ended; }));
    // Only the settled entry is told. With a single try, `b` stays as it was and produces no
    // outcome.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].id, a.id);
    EXPECT_EQ(told[0].result, PaymentReconciler::Result::Paid);
    EXPECT_EQ(j.find(a.id)->transid, "20");
    EXPECT_EQ(j.find(b.id)->state, State::Pending);          // inside its window: not known yet
    EXPECT_EQ(j.find(inFlight.id)->state, State::Sending);  // its own answer settles it
    // One answer serves both pending entries, and the count includes the first half, which made no
    // request.
    EXPECT_EQ(historyRequests(), 1u);
}

// What another run left is measured from this run's first look at it: a window of its own.
TEST_F(Reconciler, AnEntryOfAnEndedRunGetsAWindowOfThisRunUntilSettled) {
    auto j = PaymentJournal(prefs);
    const auto e = testsupport::begun(j, Kind::Card, 85000, "0981234567", "holder", "970412345678");
    // The stored text is edited directly to give the entry another run's mark. It is still in the
    // sending state, but no answer can reach it any more, so unlike an entry in flight in this run
    // it has to be checked.
    auto raw = JSON::parse(*prefs->stringForKey(PaymentJournal::kKey));
    raw[0]["run"] = "1-ended";
    prefs->setString(raw.dump(), PaymentJournal::kKey);
    answerHistory({});
    const auto start = loop->now();
    std::vector<PaymentReconciler::Outcome> told;
    bool ended = false;
    auto all = PaymentReconciler::checkAll(
        j, source(), PaymentReconciler::Tries::UntilSettled,
        [&](const PaymentReconciler::Outcome& o) { told.push_back(o); }, [&] { ended = true; });
    ASSERT_TRUE(waitFor([&] { return historyRequests() >= 1 && loop->pendingDelayed() > 0; }));
    // The first look records the current run as the owner of the window, while the state stays
    // untouched until the window has passed.
    EXPECT_EQ(j.find(e.id)->windowRun, PaymentJournal::currentRun());
    EXPECT_EQ(j.find(e.id)->state, State::Sending);
    while (!ended) {
        loop->advance(1s);
        // The short real-time wait lets a request under way finish before the clock moves another
        // second.
        loop->runUntil([&] { return ended; }, 50ms);
        // Ten virtual minutes are the limit, so a check that never ends fails the test and does
        // not hang it.
        ASSERT_LT(loop->now() - start, 10min);
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].result, PaymentReconciler::Result::NotPaid);
    EXPECT_GE(loop->now() - start, PaymentReconciler::kSettleWindow);
}

TEST_F(Reconciler, AnotherAccountsEntryIsNotAsked) {
    PaymentJournal j(prefs);
    // The entry belongs to an account other than the one logged in, whose history could not show
    // this payment. The check still has to report an outcome so that its caller is not left
    // waiting.
    const auto e = pending(Kind::OneTime, 85000, "", "OT1200000006", "0900000000");
    std::optional<PaymentReconciler::Outcome> out;
    auto check = checkInto(e.id, out);
    ASSERT_TRUE(waitFor([&] { return out.has_value(); }));
    EXPECT_EQ(out->result, PaymentReconciler::Result::Unresolved);
    EXPECT_EQ(historyRequests(), 0u);
    EXPECT_EQ(j.find(e.id)->state, State::Pending);
}

}  // namespace
