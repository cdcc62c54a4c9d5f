// The payment journal in the settings store, and how a payment request's end is read: what was
// certainly not charged, and what only the server's history can settle.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "platform/Environment.h"
#include "platform/RunLoop.h"
#include "service/HttpTransport.h"
#include "service/PaymentJournal.h"
#include "service/PaymentOutcome.h"
#include "tests/support/TempDir.h"

namespace {

using Kind = JournalEntry::Kind;
using State = JournalEntry::State;

class Journal : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::Environment e;
        e.mainQueue = loop;
        e.dataDirectory = dir.path();
        e.wallClock = [this] { return wallTime; };
        env = std::make_unique<platform::ScopedEnvironment>(std::move(e));
    }
    std::shared_ptr<SettingsStore> open() {
        return std::make_shared<SettingsStore>(dir.path() / "settings.sqlite");
    }

    testsupport::TempDir dir{"farepay-journal"};
    std::shared_ptr<platform::RunLoop> loop = std::make_shared<platform::RunLoop>();
    std::chrono::system_clock::time_point wallTime = std::chrono::system_clock::from_time_t(1709622489);
    std::unique_ptr<platform::ScopedEnvironment> env;
};

TEST_F(Journal, AnEntryIsStoredBeforeSendingAndSurvivesAReopenedStore) {
    auto prefs = open();
    PaymentJournal journal(prefs);
    const auto e = journal.begin(Kind::Card, 85000, "0981234567", "0912000111", "9704****1234");
    EXPECT_EQ(e.state, State::Sending);
    EXPECT_EQ(e.sentAt, 1709622489);
    EXPECT_EQ(e.run, PaymentJournal::currentRun());
    prefs.reset();

    PaymentJournal again(open());  // as after a restart
    auto stored = again.find(e.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->kind, Kind::Card);
    EXPECT_EQ(stored->amount, 85000);
    EXPECT_EQ(stored->saleAccount, "0981234567");
    EXPECT_EQ(stored->holderAccount, "0912000111");
    EXPECT_EQ(stored->maskedCode, "9704****1234");
    EXPECT_EQ(stored->sentAt, 1709622489);
    EXPECT_EQ(stored->state, State::Sending);

    again.markPaid(e.id, "1000000013");
    EXPECT_EQ(PaymentJournal(open()).find(e.id)->state, State::Paid);
    EXPECT_EQ(PaymentJournal(open()).find(e.id)->transid, "1000000013");
}

TEST_F(Journal, StatesMoveAndIdsStayDistinct) {
    PaymentJournal journal(open());
    const auto a = journal.begin(Kind::OneTime, 50000, "0981234567", "", "OT12****_1");
    const auto b = journal.begin(Kind::OneTime, 50000, "0981234567", "", "OT34****_1");
    EXPECT_NE(a.id, b.id);
    journal.markPending(a.id);
    journal.markNotPaid(b.id);
    EXPECT_EQ(journal.find(a.id)->state, State::Pending);
    EXPECT_TRUE(journal.find(a.id)->unresolved());
    EXPECT_EQ(journal.find(b.id)->state, State::NotPaid);
    EXPECT_FALSE(journal.find(b.id)->unresolved());
    EXPECT_FALSE(journal.find(999));
}

TEST_F(Journal, TheSamePaymentUnresolvedIsFoundAndAnotherIsNot) {
    PaymentJournal journal(open());
    const auto card = journal.begin(Kind::Card, 85000, "0981234567", "holder-a", "9704****1234");
    journal.markPending(card.id);
    const auto code = journal.begin(Kind::OneTime, 85000, "0981234567", "", "OT12****_1");
    journal.markPending(code.id);

    auto like = [](Kind kind, std::int64_t amount, const char* holder, const char* masked) {
        JournalEntry e;
        e.kind = kind;
        e.amount = amount;
        e.saleAccount = "0981234567";
        e.holderAccount = holder;
        e.maskedCode = masked;
        return e;
    };
    EXPECT_EQ(journal.unresolvedLike(like(Kind::Card, 85000, "holder-a", "other"))->id, card.id);
    EXPECT_FALSE(journal.unresolvedLike(like(Kind::Card, 85000, "holder-b", "9704****1234")));
    EXPECT_FALSE(journal.unresolvedLike(like(Kind::Card, 50000, "holder-a", "")));
    EXPECT_EQ(journal.unresolvedLike(like(Kind::OneTime, 85000, "", "OT12****_1"))->id, code.id);
    EXPECT_FALSE(journal.unresolvedLike(like(Kind::OneTime, 85000, "", "OT99****_1")));
    EXPECT_FALSE(journal.unresolvedLike(like(Kind::Card, 85000, "holder-a", ""), card.id));
    journal.markPaid(card.id, "7");
    EXPECT_FALSE(journal.unresolvedLike(like(Kind::Card, 85000, "holder-a", "")));
}

// A request in flight is this run's own business; what another run left Sending ended unanswered.
TEST_F(Journal, ChecksTakePendingEntriesAndWhatAnEndedRunLeftSending) {
    auto prefs = open();
    PaymentJournal journal(prefs);
    const auto inFlight = journal.begin(Kind::Card, 1000, "0981234567", "h", "c");
    const auto pending = journal.begin(Kind::Card, 2000, "0981234567", "h", "c");
    journal.markPending(pending.id);
    const auto otherAccount = journal.begin(Kind::Card, 3000, "0900000000", "h", "c");
    journal.markPending(otherAccount.id);
    // An entry as a killed run left it: Sending, with that run's mark.
    auto raw = JSON::parse(*prefs->stringForKey(PaymentJournal::kKey));
    raw[0]["run"] = "1-ended";
    prefs->setString(raw.dump(), PaymentJournal::kKey);

    std::vector<std::int64_t> ids;
    for (const auto& e : journal.checkable("0981234567")) ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{inFlight.id, pending.id}));
    const auto again = journal.begin(Kind::Card, 4000, "0981234567", "h", "c");  // this run's, in flight
    ids.clear();
    for (const auto& e : journal.checkable("0981234567")) ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{inFlight.id, pending.id}));
    EXPECT_NE(again.id, inFlight.id);
}

TEST_F(Journal, SettledEntriesAreBoundedAndUnresolvedOnesAreAllKept) {
    PaymentJournal journal(open());
    const auto first = journal.begin(Kind::Card, 1, "a", "h", "c");
    journal.markPending(first.id);
    std::int64_t last = 0;
    for (std::size_t n = 0; n < PaymentJournal::kResolvedKept + 5; ++n) {
        last = journal.begin(Kind::OneTime, 2, "a", "", "c").id;
        journal.markNotPaid(last);
    }
    const auto all = journal.entries();
    EXPECT_EQ(all.size(), PaymentJournal::kResolvedKept + 1);
    EXPECT_EQ(all.front().id, first.id);  // the oldest, but unresolved
    EXPECT_EQ(all.back().id, last);
    // Ids keep growing even after the oldest settled entries are gone.
    EXPECT_GT(journal.begin(Kind::OneTime, 2, "a", "", "c").id, last);
}

TEST_F(Journal, AnUnreadableStoredJournalReadsAsEmptyAndIsReplacedOnTheNextWrite) {
    auto prefs = open();
    prefs->setString("not json", PaymentJournal::kKey);
    PaymentJournal journal(prefs);
    EXPECT_TRUE(journal.entries().empty());
    journal.begin(Kind::OneTime, 5, "a", "", "c");
    EXPECT_EQ(journal.entries().size(), 1u);
}

// How a payment request's end is read.
struct OutcomeCase {
    const char* name;
    std::optional<Error> error;
    std::optional<JSON> response;
    PaymentOutcome outcome;
};

Error err(const char* domain, long code) { return Error{domain, code, std::string(1, 'x'), {}}; }

TEST(PaymentOutcomes, EachEndIsAnsweredNotSentOrUnknown) {
    const OutcomeCase cases[] = {
        {"answer", std::nullopt, JSON{{"Status", 1}}, PaymentOutcome::Answered},
        {"refusal", std::nullopt, JSON{{"Status", 0}}, PaymentOutcome::Answered},
        {"answer that is no object", std::nullopt, JSON::array(), PaymentOutcome::Unknown},
        {"empty success", std::nullopt, std::nullopt, PaymentOutcome::Unknown},
        {"connection refused", err(kNetworkErrorDomain, CURLE_COULDNT_CONNECT), std::nullopt,
         PaymentOutcome::NotSent},
        {"no such host", err(kNetworkErrorDomain, CURLE_COULDNT_RESOLVE_HOST), std::nullopt,
         PaymentOutcome::NotSent},
        {"handshake failed", err(kNetworkErrorDomain, CURLE_SSL_CONNECT_ERROR), std::nullopt,
         PaymentOutcome::NotSent},
        {"untrusted certificate", err(kNetworkErrorDomain, CURLE_PEER_FAILED_VERIFICATION), std::nullopt,
         PaymentOutcome::NotSent},
        {"refused by the client", err(kRequestErrorDomain, -1), std::nullopt, PaymentOutcome::NotSent},
        {"404", err(kResponseErrorDomain, 404), std::nullopt, PaymentOutcome::NotSent},
        {"time-out", err(kNetworkErrorDomain, CURLE_OPERATION_TIMEDOUT), std::nullopt,
         PaymentOutcome::Unknown},
        {"connection lost", err(kNetworkErrorDomain, CURLE_GOT_NOTHING), std::nullopt,
         PaymentOutcome::Unknown},
        {"receive error", err(kNetworkErrorDomain, CURLE_RECV_ERROR), std::nullopt, PaymentOutcome::Unknown},
        {"partial answer", err(kNetworkErrorDomain, CURLE_PARTIAL_FILE), std::nullopt,
         PaymentOutcome::Unknown},
        {"500", err(kResponseErrorDomain, 500), std::nullopt, PaymentOutcome::Unknown},
        {"503", err(kResponseErrorDomain, 503), std::nullopt, PaymentOutcome::Unknown},
        {"html answer", err(kResponseErrorDomain, kUnacceptableContentType), std::nullopt,
         PaymentOutcome::Unknown},
        {"broken json", err(kResponseErrorDomain, kCannotParseResponse), std::nullopt,
         PaymentOutcome::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(paymentOutcome(c.error, c.response), c.outcome) << c.name;
}

}  // namespace
