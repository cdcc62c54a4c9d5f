// Settling payments whose answer was lost against the server's history: which record pays which
// entry, and the tries with growing pauses on the main queue's clock while the server cannot be
// asked.
#include <gtest/gtest.h>

#include <ctime>

#include "service/PaymentReconciler.h"
#include "tests/service/TransportFixture.h"

namespace {

using Kind = JournalEntry::Kind;
using State = JournalEntry::State;
using namespace std::chrono_literals;

// "yyyy-MM-dd HH:mm:ss" local, as the history lists a record made `offset` seconds after `at`.
std::string stamp(std::int64_t at, std::int64_t offset) {
    std::time_t t = static_cast<std::time_t>(at + offset);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

History record(std::int64_t amount, int status, const std::string& transdate, const std::string& transid,
               const std::string& username = "holder") {
    return History::modelObjectWithDictionary(JSON{{"amount", std::to_string(amount)},
                                                   {"status", std::to_string(status)},
                                                   {"transdate", transdate},
                                                   {"username", username},
                                                   {"transid", transid}});
}

JournalEntry entry(std::int64_t id, std::int64_t amount, std::int64_t sentAt, const std::string& holder = "",
                   State state = State::Pending, const std::string& transid = "") {
    JournalEntry e;
    e.id = id;
    e.kind = holder.empty() ? Kind::OneTime : Kind::Card;
    e.amount = amount;
    e.saleAccount = "0981234567";
    e.holderAccount = holder;
    e.sentAt = sentAt;
    e.state = state;
    e.transid = transid;
    return e;
}

constexpr std::int64_t T = 1709622489;

TEST(MatchHistory, EachEntryTakesTheEarliestFittingRecordOnce) {
    struct Case {
        const char* name;
        std::vector<JournalEntry> journal;  // unresolved ones are matched
        std::vector<History> records;
        std::map<std::int64_t, std::string> expected;
    };
    const Case cases[] = {
        {"one payment, its record", {entry(1, 85000, T)}, {record(85000, 1, stamp(T, 1), "13")}, {{1, "13"}}},
        {"two rides at 50.000 keep apart",
         {entry(1, 50000, T), entry(2, 50000, T + 30)},
         {record(50000, 1, stamp(T, 31), "21"), record(50000, 1, stamp(T, 1), "20")},
         {{1, "20"}, {2, "21"}}},
        {"a record a paid entry holds is not taken again",
         {entry(1, 50000, T, "", State::Paid, "20"), entry(2, 50000, T + 30)},
         {record(50000, 1, stamp(T, 31), "21"), record(50000, 1, stamp(T, 1), "20")},
         {{2, "21"}}},
        {"only a held record: not paid",
         {entry(1, 50000, T, "", State::Paid, "20"), entry(2, 50000, T + 30)},
         {record(50000, 1, stamp(T, 1), "20")},
         {}},
        {"another amount", {entry(1, 85000, T)}, {record(8500, 1, stamp(T, 1), "13")}, {}},
        {"a refused record", {entry(1, 85000, T)}, {record(85000, 0, stamp(T, 1), "13")}, {}},
        {"within the clock skew before the send",
         {entry(1, 85000, T)},
         {record(85000, 1, stamp(T, -110), "13")},
         {{1, "13"}}},
        {"earlier than the skew", {entry(1, 85000, T)}, {record(85000, 1, stamp(T, -130), "13")}, {}},
        {"much later than the send", {entry(1, 85000, T)}, {record(85000, 1, stamp(T, 3600), "13")}, {}},
        {"the holder's account must agree",
         {entry(1, 85000, T, "holder-a")},
         {record(85000, 1, stamp(T, 1), "13", "holder-b"), record(85000, 1, stamp(T, 2), "14", "holder-a")},
         {{1, "14"}}},
        {"an unreadable time", {entry(1, 85000, T)}, {record(85000, 1, "hôm nay", "13")}, {}},
        {"no transaction code", {entry(1, 85000, T)}, {record(85000, 1, stamp(T, 1), "")}, {}},
    };
    for (const auto& c : cases) {
        std::vector<JournalEntry> unresolved;
        for (const auto& e : c.journal)
            if (e.unresolved()) unresolved.push_back(e);
        EXPECT_EQ(matchHistory(c.journal, unresolved, c.records), c.expected) << c.name;
    }
}

class Reconciler : public testsupport::BackendFixture {
  protected:
    void SetUp() override {
        BackendFixture::SetUp();
        backend->mscode = "MS01";
        backend->account = "0981234567";
        BackendManager::setShareInstance(backend);
    }
    void TearDown() override {
        BackendManager::setShareInstance(nullptr);
        BackendFixture::TearDown();
    }
    std::int64_t sent() const { return std::chrono::system_clock::to_time_t(wallTime); }
    // Starts a check of `id` whose outcome lands in `out`.
    std::shared_ptr<PaymentReconciler> checkInto(std::int64_t id,
                                                 std::optional<PaymentReconciler::Outcome>& out) {
        return PaymentReconciler::check(PaymentJournal(prefs), id,
                                        [&out](const PaymentReconciler::Outcome& o) { out = o; });
    }
    // An entry whose answer was lost, written now.
    JournalEntry pending(Kind kind, std::int64_t amount, const std::string& holder, const std::string& code,
                         const std::string& account = "0981234567") {
        PaymentJournal j(prefs);
        auto e = j.begin(kind, amount, account, holder, code);
        j.markPending(e.id);
        return e;
    }

    void answerHistory(const std::vector<JSON>& records, int code = 1) {
        JSON list = JSON::array();
        for (const auto& r : records) list.push_back(r);
        http.reply("/Mavrin/api/driver/history",
                   {200, "application/json",
                    JSON{{"ResponseCode", code}, {"Description", "x"}, {"DataInfo", list.dump()}}.dump()});
    }
    std::size_t historyRequests() const {
        std::size_t n = 0;
        for (const auto& r : http.requests())
            if (r.path == "/Mavrin/api/driver/history") ++n;
        return n;
    }
    // Runs the queue (real time, with a deadline) until `done` holds.
    bool waitFor(const std::function<bool()>& done) { return loop->runUntil(done, 10s); }
};

TEST_F(Reconciler, AListedRecordMarksTheEntryPaid) {
    PaymentJournal j(prefs);
    const auto e = pending(Kind::Card, 85000, "holder", "9704****1234");
    answerHistory({JSON{{"amount", "85000"},
                        {"status", "1"},
                        {"transdate", stamp(sent(), 3)},
                        {"username", "holder"},
                        {"transid", "1000000013"}}});
    std::optional<PaymentReconciler::Outcome> out;
    auto check = checkInto(e.id, out);
    ASSERT_TRUE(waitFor([&] { return out.has_value(); }));
    EXPECT_EQ(out->result, PaymentReconciler::Result::Paid);
    EXPECT_EQ(out->transid, "1000000013");
    EXPECT_EQ(j.find(e.id)->state, State::Paid);
    EXPECT_EQ(j.find(e.id)->transid, "1000000013");
    // Asked for the days from the send to today, every record of the account.
    const auto body = http.lastRequest()->json();
    EXPECT_EQ(body["Transid"], "-1");
    EXPECT_EQ(body["SaleAccount"], "0981234567");
    EXPECT_EQ(historyRequests(), 1u);
}

TEST_F(Reconciler, AnAnswerWithoutTheRecordMeansNotPaid) {
    PaymentJournal j(prefs);
    const auto e = pending(Kind::OneTime, 85000, "", "OT12****_1");
    answerHistory(
        {JSON{{"amount", "50000"}, {"status", "1"}, {"transdate", stamp(sent(), 3)}, {"transid", "9"}}});
    std::optional<PaymentReconciler::Outcome> out;
    auto check = checkInto(e.id, out);
    ASSERT_TRUE(waitFor([&] { return out.has_value(); }));
    EXPECT_EQ(out->result, PaymentReconciler::Result::NotPaid);
    EXPECT_EQ(j.find(e.id)->state, State::NotPaid);
}

// While the server cannot be asked: tries after 2, 5, 10, 20 and 20 s more, then no more.
TEST_F(Reconciler, TriesWithGrowingPausesForAboutAMinuteThenGivesUp) {
    http.reply("/Mavrin/api/driver/history", {503, "application/json", "{}"});
    PaymentJournal j(prefs);
    const auto e = pending(Kind::OneTime, 85000, "", "OT12****_1");
    std::optional<PaymentReconciler::Outcome> out;
    auto check = checkInto(e.id, out);
    auto answeredTries = [&](std::size_t n) {
        // The answer of the n-th try has been handled once its next try is scheduled (or the end).
        return waitFor([&] { return historyRequests() >= n && (loop->pendingDelayed() > 0 || out); });
    };
    ASSERT_TRUE(answeredTries(1));
    for (auto [pause, tries] : {std::pair{2s, 2u}, {5s, 3u}, {10s, 4u}, {20s, 5u}, {20s, 6u}}) {
        loop->advance(pause - 1s);
        EXPECT_EQ(historyRequests(), tries - 1) << "too early at " << tries;
        loop->advance(1s);
        ASSERT_TRUE(answeredTries(tries)) << tries;
    }
    ASSERT_TRUE(waitFor([&] { return out.has_value(); }));
    EXPECT_EQ(out->result, PaymentReconciler::Result::Unresolved);
    loop->advance(5min);
    loop->runPending();
    EXPECT_EQ(historyRequests(), 6u);
    EXPECT_EQ(j.find(e.id)->state, State::Pending);  // left for the next check
}

// Tries go on after the server comes back within the minute.
TEST_F(Reconciler, AServerBackWithinTheMinuteSettlesTheEntry) {
    http.reply("/Mavrin/api/driver/history", {500, "application/json", "{}"});
    PaymentJournal j(prefs);
    const auto e = pending(Kind::OneTime, 85000, "", "OT12****_1");
    std::optional<PaymentReconciler::Outcome> out;
    auto check = checkInto(e.id, out);
    ASSERT_TRUE(waitFor([&] { return historyRequests() >= 1 && loop->pendingDelayed() > 0; }));
    answerHistory(
        {JSON{{"amount", "85000"}, {"status", "1"}, {"transdate", stamp(sent(), 2)}, {"transid", "77"}}});
    loop->advance(2s);
    ASSERT_TRUE(waitFor([&] { return out.has_value(); }));
    EXPECT_EQ(out->result, PaymentReconciler::Result::Paid);
    EXPECT_EQ(out->transid, "77");
}

TEST_F(Reconciler, CheckAllSettlesEveryCheckableEntryOnceAndAsksNothingWithoutOne) {
    std::optional<bool> changed;
    auto none = PaymentReconciler::checkAll(PaymentJournal(prefs), [&](bool c) { changed = c; });
    ASSERT_TRUE(waitFor([&] { return changed.has_value(); }));
    EXPECT_FALSE(*changed);
    EXPECT_EQ(historyRequests(), 0u);

    PaymentJournal j(prefs);
    const auto a = j.begin(Kind::OneTime, 50000, "0981234567", "", "OT12****_1");
    const auto b = j.begin(Kind::OneTime, 50000, "0981234567", "", "OT34****_1");
    j.markPending(a.id);
    j.markPending(b.id);
    const auto inFlight = j.begin(Kind::OneTime, 50000, "0981234567", "", "OT56****_1");
    answerHistory(
        {JSON{{"amount", "50000"}, {"status", "1"}, {"transdate", stamp(sent(), 1)}, {"transid", "20"}}});
    changed.reset();
    auto all = PaymentReconciler::checkAll(j, [&](bool c) { changed = c; });
    ASSERT_TRUE(waitFor([&] { return changed.has_value(); }));
    EXPECT_TRUE(*changed);
    EXPECT_EQ(j.find(a.id)->state, State::Paid);
    EXPECT_EQ(j.find(a.id)->transid, "20");
    EXPECT_EQ(j.find(b.id)->state, State::NotPaid);
    EXPECT_EQ(j.find(inFlight.id)->state, State::Sending);  // its own answer settles it
    EXPECT_EQ(historyRequests(), 1u);
}

TEST_F(Reconciler, AnotherAccountsEntryIsNotAsked) {
    PaymentJournal j(prefs);
    const auto e = pending(Kind::OneTime, 85000, "", "OT12****_1", "0900000000");
    std::optional<PaymentReconciler::Outcome> out;
    auto check = checkInto(e.id, out);
    ASSERT_TRUE(waitFor([&] { return out.has_value(); }));
    EXPECT_EQ(out->result, PaymentReconciler::Result::Unresolved);
    EXPECT_EQ(historyRequests(), 0u);
    EXPECT_EQ(j.find(e.id)->state, State::Pending);
}

}  // namespace
