// The payment journal in the settings store, and how a payment request's end is read: what was
// certainly not charged, and what only the server's history can settle.
#include <gtest/gtest.h>

#include "platform/Environment.h"
#include "platform/RunLoop.h"
#include "service/HttpTransport.h"
#include "service/PaymentJournal.h"
#include "service/PaymentOutcome.h"
#include "service/private/TransportErrors.h"
#include "tests/support/JournalEntries.h"
#include "tests/support/MisbehavingServer.h"
#include "tests/support/SettingsFaults.h"
#include "tests/support/TempDir.h"

namespace {

using Kind = JournalEntry::Kind;
using State = JournalEntry::State;
using testsupport::begun;
using testsupport::paymentLike;

// "c7": appended in place (GCC 12 at -O3 warns falsely on "c" + text).
std::string numbered(std::string prefix, std::size_t n) { return prefix.append(std::to_string(n)); }

// Gives each test a settings file in its own temporary directory, a wall clock it can set and a
// run loop that serves as main queue. The loop is never run in these tests; only its clock is
// read.
class Journal : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::Environment e;
        e.mainQueue = loop;
        e.dataDirectory = dir.path();
        // Reads the field at each call instead of copying the time, so a test moves the clock by
        // changing wallTime.
        e.wallClock = [this] { return wallTime; };
        env = std::make_unique<platform::ScopedEnvironment>(std::move(e));
    }
    // Each call builds a new store on the same file. A value seen through a second store has
    // therefore reached the file and isn't just held in memory.
    std::shared_ptr<SettingsStore> open() {
        return std::make_shared<SettingsStore>(dir.path() / "settings.sqlite");
    }

    // Member order matters, as destruction runs backwards: env goes first, while the loop and
    // wallTime it refers to still exist, and the directory goes last.
    testsupport::TempDir dir{"farepay-journal"};
    std::shared_ptr<platform::RunLoop> loop = std::make_shared<platform::RunLoop>();
    // Whole seconds since the epoch, so the sentAt of an entry can be compared with exactly this
    // number.
    std::chrono::system_clock::time_point wallTime = std::chrono::system_clock::from_time_t(1709622489);
    std::unique_ptr<platform::ScopedEnvironment> env;
};

TEST_F(Journal, AnEntryIsStoredBeforeSendingAndSurvivesAReopenedStore) {
    auto prefs = open();
    PaymentJournal journal(prefs);
    // The last two texts are the full code and its masked form. The entry keeps the mask as given
    // but only a digest of the full code.
    const auto e = begun(journal, Kind::Card, 85000, "0981234567", "0912000111", "970412345671234", "9704****1234");
    EXPECT_EQ(e.state, State::Sending);
    EXPECT_EQ(e.sentAt, 1709622489);
    // The run mark lets a later process tell its own requests in flight from those an ended
    // process left behind.
    EXPECT_EQ(e.run, PaymentJournal::currentRun());
    prefs.reset();

    PaymentJournal again(open());  // as after a restart
    auto stored = again.find(e.id);
    // ASSERT stops the test here if the entry is missing; the lines below dereference it.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->kind, Kind::Card);
    EXPECT_EQ(stored->amount, 85000);
    EXPECT_EQ(stored->saleAccount, "0981234567");
    EXPECT_EQ(stored->holderAccount, "0912000111");
    EXPECT_EQ(stored->maskedCode, "9704****1234");
    EXPECT_EQ(stored->codeDigest, e.codeDigest);
    EXPECT_EQ(stored->sentAt, 1709622489);
    EXPECT_EQ(stored->state, State::Sending);

    EXPECT_TRUE(again.markPaid(e.id, "1000000013"));
    // Opens the file anew for each check, so both the state and the transaction code are shown to
    // be stored by markPaid itself.
    EXPECT_EQ(PaymentJournal(open()).find(e.id)->state, State::Paid);
    EXPECT_EQ(PaymentJournal(open()).find(e.id)->transid, "1000000013");
}

TEST_F(Journal, StatesMoveAndIdsStayDistinct) {
    PaymentJournal journal(open());
    // The two entries differ only in their codes. Each must get its own id, and marking one must
    // leave the other alone.
    const auto a = begun(journal, Kind::OneTime, 50000, "0981234567", "", "OT1200000001", "OT12****_1");
    const auto b = begun(journal, Kind::OneTime, 50000, "0981234567", "", "OT3400000001", "OT34****_1");
    EXPECT_NE(a.id, b.id);
    journal.markPending(a.id);
    journal.markNotPaid(b.id);
    EXPECT_EQ(journal.find(a.id)->state, State::Pending);
    // Pending counts as unresolved because the payment may have been charged; NotPaid is final.
    EXPECT_TRUE(journal.find(a.id)->unresolved());
    EXPECT_EQ(journal.find(a.id)->windowRun, PaymentJournal::currentRun());
    // windowFrom is taken from the run loop's clock in milliseconds, not from the wall clock that
    // fills sentAt. It is stored with the run mark. The equality needs the loop's clock to read
    // the same at markPending and here.
    EXPECT_EQ(journal.find(a.id)->windowFrom, PaymentJournal::clockMillis(loop->now()));
    EXPECT_EQ(journal.find(b.id)->state, State::NotPaid);
    EXPECT_FALSE(journal.find(b.id)->unresolved());
    // An id that was never given out yields an empty result, not a failure.
    EXPECT_FALSE(journal.find(999));
    // The first claim succeeds and is remembered, so whoever asks second gets false and the person
    // isn't told the same result again.
    EXPECT_TRUE(journal.claimTelling(b.id));
    EXPECT_FALSE(journal.claimTelling(b.id));  // told once
}

TEST_F(Journal, TheSamePaymentUnresolvedIsFoundAndAnotherIsNot) {
    PaymentJournal journal(open());
    const auto card = begun(journal, Kind::Card, 85000, "0981234567", "holder-a", "970400001234");
    journal.markPending(card.id);
    const auto code = begun(journal, Kind::OneTime, 85000, "0981234567", "", "OT1200000006");
    journal.markPending(code.id);

    // Describes a payment without storing it. The sale account is fixed, and the calls below
    // change one property at a time: code, holder, amount.
    auto like = [&](Kind kind, std::int64_t amount, const char* holder, const char* full) {
        return paymentLike(journal, kind, amount, "0981234567", holder, full);
    };
    EXPECT_EQ(journal.unresolvedLike(like(Kind::Card, 85000, "holder-a", "970400001234"))->id, card.id);
    EXPECT_FALSE(journal.unresolvedLike(like(Kind::Card, 85000, "holder-a", "970400005678")));  // another card
    EXPECT_FALSE(journal.unresolvedLike(like(Kind::Card, 85000, "holder-b", "970400001234")));
    EXPECT_FALSE(journal.unresolvedLike(like(Kind::Card, 50000, "holder-a", "970400001234")));
    // Sale account and amount equal those of the card entry, so kind, holder and code must pick
    // out the right one.
    EXPECT_EQ(journal.unresolvedLike(like(Kind::OneTime, 85000, "", "OT1200000006"))->id, code.id);
    EXPECT_FALSE(journal.unresolvedLike(like(Kind::OneTime, 85000, "", "OT9900000006")));
    // The second argument leaves one entry out of the search. The card entry is the only match, so
    // nothing is found; this lets an entry look for others like itself.
    EXPECT_FALSE(journal.unresolvedLike(like(Kind::Card, 85000, "holder-a", "970400001234"), card.id));
    // Once paid, the entry no longer matches, so the same card and amount can be charged again as
    // a new payment.
    journal.markPaid(card.id, "7");
    EXPECT_FALSE(journal.unresolvedLike(like(Kind::Card, 85000, "holder-a", "970400001234")));
}

// Two one-time codes that differ only in the digits the mask hides are two payments.
TEST_F(Journal, CodesWithTheSameMaskAreDifferentPaymentsAndNoCodeIsStored) {
    auto prefs = open();
    PaymentJournal journal(prefs);
    // Both codes begin with "OT3" and end with "6", so the mask can't tell them apart. Only the
    // digest does.
    const auto first = begun(journal, Kind::OneTime, 50000, "0981234567", "", "OT3123456786", "OT3********6_1");
    journal.markPending(first.id);
    const auto other = paymentLike(journal, Kind::OneTime, 50000, "0981234567", "", "OT3987654326", "OT3********6_1");
    EXPECT_EQ(other.maskedCode, first.maskedCode);
    EXPECT_NE(other.codeDigest, first.codeDigest);
    EXPECT_FALSE(journal.unresolvedLike(other));
    // Finds the first entry by its full code although no mask is passed: the mask isn't what
    // identifies a payment.
    EXPECT_EQ(journal.unresolvedLike(paymentLike(journal, Kind::OneTime, 50000, "0981234567", "", "OT3123456786"))->id,
              first.id);
    // The journal holds neither code, and the digest key is the install's own.
    const auto stored = *prefs->stringForKey(PaymentJournal::kKey);
    EXPECT_EQ(stored.find("OT3123456786"), std::string::npos);
    // "12345678" is the run of digits the mask hides in the first code. Searching for it too
    // catches a stored fragment that the search for the whole code would miss.
    EXPECT_EQ(stored.find("12345678"), std::string::npos);
    ASSERT_TRUE(prefs->stringForKey(PaymentJournal::kDigestKeyKey));
    EXPECT_EQ(first.codeDigest.size(), 64u);
    testsupport::TempDir otherInstall{"farepay-journal-other"};
    PaymentJournal elsewhere(std::make_shared<SettingsStore>(otherInstall.path() / "settings.sqlite"));
    // Another install has another key, so the same code gets a different digest there and the
    // digests of two installs can't be matched.
    EXPECT_NE(elsewhere.digestOf("OT3123456786"), first.codeDigest);
}

// A request in flight is this run's own business; what another run left Sending ended unanswered.
TEST_F(Journal, ChecksTakePendingEntriesAndWhatAnEndedRunLeftSending) {
    auto prefs = open();
    PaymentJournal journal(prefs);
    const auto inFlight = begun(journal, Kind::Card, 1000, "0981234567", "h", "c1");
    const auto pending = begun(journal, Kind::Card, 2000, "0981234567", "h", "c2");
    journal.markPending(pending.id);
    const auto otherAccount = begun(journal, Kind::Card, 3000, "0900000000", "h", "c3");
    journal.markPending(otherAccount.id);
    // An entry as a killed run left it: Sending, with that run's mark.
    auto raw = JSON::parse(*prefs->stringForKey(PaymentJournal::kKey));
    // Item 0 is inFlight, the first entry begun. Changing only its run mark makes it look left
    // over from a process that ended while sending.
    raw[0]["run"] = "1-ended";
    // Written past the journal object, so checkable must read the store again; a copy kept from
    // begin would still show this run's mark.
    prefs->setString(raw.dump(), PaymentJournal::kKey);

    std::vector<std::int64_t> ids;
    for (const auto& e : journal.checkable("0981234567")) ids.push_back(e.id);
    // The leftover and the pending entry are returned, oldest first. The third is pending too but
    // belongs to another sale account.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{inFlight.id, pending.id}));
    const auto again = begun(journal, Kind::Card, 4000, "0981234567", "h", "c4");  // this run's, in flight
    ids.clear();
    for (const auto& e : journal.checkable("0981234567")) ids.push_back(e.id);
    // The new entry is Sending under this run's mark, so its answer can still arrive and it must
    // not be checked yet.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{inFlight.id, pending.id}));
    EXPECT_NE(again.id, inFlight.id);
}

TEST_F(Journal, SettledEntriesAreBoundedAndUnresolvedOnesAreAllKept) {
    PaymentJournal journal(open());
    // Begun first and left Pending, so a limit that simply dropped the oldest entries would lose
    // it.
    const auto first = begun(journal, Kind::Card, 1, "a", "h", "c");
    journal.markPending(first.id);
    std::int64_t last = 0;
    // Settles five more entries than the limit keeps, so the five oldest settled ones have to go.
    for (std::size_t n = 0; n < PaymentJournal::kResolvedKept + 5; ++n) {
        last = begun(journal, Kind::OneTime, 2, "a", "", numbered("c", n)).id;
        journal.markNotPaid(last);
    }
    const auto all = journal.entries();
    // The limit counts settled entries only; the one extra is the pending entry.
    EXPECT_EQ(all.size(), PaymentJournal::kResolvedKept + 1);
    EXPECT_EQ(all.front().id, first.id);  // the oldest, but unresolved
    EXPECT_EQ(all.back().id, last);
    // Ids keep growing even after the oldest settled entries are gone.
    EXPECT_GT(begun(journal, Kind::OneTime, 2, "a", "", "d").id, last);
}

// A paid entry's transaction code stays taken while a record of it could still be met by a check
// of an unresolved entry (or of one sent from now on); once it cannot, it goes with the others.
TEST_F(Journal, PaidEntriesStayWhileTheirRecordCouldStillBeMet) {
    PaymentJournal journal(open());
    const auto paid = begun(journal, Kind::OneTime, 50000, "a", "", "first");
    journal.markPaid(paid.id, "20");
    // Enough to push out an ordinary settled entry as old as this one. The paid entry must stay,
    // because its transaction code would otherwise look free and could be matched to a second
    // payment.
    for (std::size_t n = 0; n < PaymentJournal::kResolvedKept + 5; ++n)
        journal.markNotPaid(begun(journal, Kind::OneTime, 2, "a", "", numbered("c", n)).id);
    ASSERT_TRUE(journal.find(paid.id));
    EXPECT_EQ(journal.find(paid.id)->transid, "20");

    // One second past the two margins together, so no check of an entry sent from now on can reach
    // back to the paid one's record.
    wallTime += PaymentJournal::kRecordBefore + PaymentJournal::kRecordAfter + std::chrono::seconds(1);
    // Settles one more entry after the clock has moved, giving the journal a write at which to
    // drop what has expired.
    journal.markNotPaid(begun(journal, Kind::OneTime, 2, "a", "", "later").id);
    EXPECT_FALSE(journal.find(paid.id));
}

TEST_F(Journal, AnUnreadableJournalIsSetAsideAndANewOneBegins) {
    auto prefs = open();
    prefs->setString("not json", PaymentJournal::kKey);
    PaymentJournal journal(prefs);
    // Text that can't be parsed reads as an empty journal, not as an error.
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_EQ(*prefs->stringForKey(PaymentJournal::kKey), "not json");  // reading changes nothing
    const auto e = journal.begin(paymentLike(journal, Kind::OneTime, 5, "a", "", "c"));
    ASSERT_TRUE(e);
    EXPECT_EQ(journal.entries().size(), 1u);
    // begin moved the old text to the aside key before it stored its own entry, so nothing
    // unreadable is lost.
    EXPECT_EQ(prefs->stringForKey(PaymentJournal::kAsideKey), "not json");

    // Unreadable again (an item that is no entry): kept beside the first one, under a key of its own.
    prefs->setString(R"([{"id":1},"garbled"])", PaymentJournal::kKey);
    // This text is valid JSON, but one item is not an entry. The journal is set aside whole; the
    // item isn't merely skipped.
    EXPECT_TRUE(journal.begin(paymentLike(journal, Kind::OneTime, 5, "a", "", "d")));
    EXPECT_EQ(prefs->stringForKey(PaymentJournal::kAsideKey), "not json");
    EXPECT_EQ(prefs->stringForKey(std::string(PaymentJournal::kAsideKey) + ".2"), R"([{"id":1},"garbled"])");
}

// Nothing that cannot be written is sent: begin says so, and the stored journal is left alone.
TEST_F(Journal, AnEntryThatCannotBeWrittenIsRefusedAndAnUnreadableOneIsNeverOverwritten) {
    auto prefs = open();
    PaymentJournal journal(prefs);
    ASSERT_TRUE(begun(journal, Kind::OneTime, 5, "a", "", "c").id);
    // Only writes of the journal key fail, so reading still works and the entry stored above can
    // be checked afterwards.
    ASSERT_TRUE(testsupport::failSettingsWritesOf(prefs->file(), PaymentJournal::kKey));
    // An empty result tells the caller not to send: a payment with no stored entry could not be
    // traced after a crash.
    EXPECT_FALSE(journal.begin(paymentLike(journal, Kind::OneTime, 6, "a", "", "d")));
    EXPECT_EQ(journal.entries().size(), 1u);

    testsupport::TempDir second{"farepay-journal-aside"};
    auto store = std::make_shared<SettingsStore>(second.path() / "settings.sqlite");
    store->setString("broken", PaymentJournal::kKey);
    // Here the journal key itself stays writable. The refusal must come from the failed copy,
    // since going on would overwrite the only text there is.
    ASSERT_TRUE(testsupport::failSettingsWritesOf(store->file(), PaymentJournal::kAsideKey));
    PaymentJournal cannotSetAside(store);
    EXPECT_FALSE(cannotSetAside.begin(paymentLike(cannotSetAside, Kind::OneTime, 5, "a", "", "c")));
    EXPECT_EQ(*store->stringForKey(PaymentJournal::kKey), "broken");
}

// Without a lasting install key there is no identity for a code, so no entry.
TEST_F(Journal, NoDigestWithoutALastingKeyAndNoEntryWithoutADigest) {
    auto prefs = open();
    prefs->setBool(true, "FirstRun");  // the file exists
    ASSERT_TRUE(testsupport::failSettingsWritesOf(prefs->file(), PaymentJournal::kDigestKeyKey));
    PaymentJournal journal(prefs);
    // An empty result instead of a digest under a key that would be gone after a restart: such a
    // digest would never match the same code again.
    EXPECT_FALSE(journal.digestOf("OT1"));
    EXPECT_FALSE(journal.begin(paymentLike(journal, Kind::OneTime, 5, "a", "", "OT1")));
}

// How a payment request's end is read.
struct OutcomeCase {
    const char* name;
    // The two values a completion handler receives. Both may be empty, which is a success without
    // an answer.
    std::optional<Error> error;
    std::optional<JSON> response;
    PaymentOutcome outcome;
};

// An error as the transport ends a request: `written` whether a byte of it went out.
Error err(const char* domain, long code, bool written = true) {
    Error e = transport::makeError(domain, code, "x");
    // Compares as std::string so the text decides, not the pointer. Only network errors get the
    // mark, so `written` has no effect for other domains.
    if (domain == std::string(kNetworkErrorDomain)) transport::markRequestWritten(e, written);
    return e;
}

TEST(PaymentOutcomes, EachEndIsAnsweredNotSentOrUnknown) {
    // Answered says only that the server replied with an object, so Status 0 counts as well.
    // NotSent needs proof, such as a network error marked as unwritten, a refusal by the client or
    // a 404. Everything doubtful is Unknown, including a network error without the mark, since
    // calling it unsent could lead to a second charge.
    const OutcomeCase cases[] = {
        {"answer", std::nullopt, JSON{{"Status", 1}}, PaymentOutcome::Answered},
        {"refusal", std::nullopt, JSON{{"Status", 0}}, PaymentOutcome::Answered},
        {"answer that is no object", std::nullopt, JSON::array(), PaymentOutcome::Unknown},
        {"empty success", std::nullopt, std::nullopt, PaymentOutcome::Unknown},
        {"nothing written (refused, no host, handshake)", err(kNetworkErrorDomain, 7, false), std::nullopt,
         PaymentOutcome::NotSent},
        {"written, then lost or timed out", err(kNetworkErrorDomain, 28, true), std::nullopt,
         PaymentOutcome::Unknown},
        {"a network error that does not say", transport::makeError(kNetworkErrorDomain, 28, "x"), std::nullopt,
         PaymentOutcome::Unknown},
        {"refused by the client", err(kRequestErrorDomain, -1), std::nullopt, PaymentOutcome::NotSent},
        {"404", err(kResponseErrorDomain, 404), std::nullopt, PaymentOutcome::NotSent},
        {"500", err(kResponseErrorDomain, 500), std::nullopt, PaymentOutcome::Unknown},
        {"503", err(kResponseErrorDomain, 503), std::nullopt, PaymentOutcome::Unknown},
        {"html answer", err(kResponseErrorDomain, kUnacceptableContentType), std::nullopt,
         PaymentOutcome::Unknown},
        {"broken json", err(kResponseErrorDomain, kCannotParseResponse), std::nullopt,
         PaymentOutcome::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(paymentOutcome(c.error, c.response), c.outcome) << c.name;
}

// The transport itself tells whether a request could have reached the server.
TEST(TransportReach, OnlyARequestThatWentOutCouldHaveReachedTheServer) {
    using testsupport::Fault;
    auto loop = std::make_shared<platform::RunLoop>();
    platform::Environment e;
    e.mainQueue = loop;
    platform::ScopedEnvironment env(std::move(e));
    // Three ways to fail: no connection at all, a connection without an answer, and one closed
    // after the request. Only the first rules out that the server got it.
    testsupport::MisbehavingServer refusing(Fault::Refuse), stalling(Fault::Stall), dropping(Fault::DropReply);
    ASSERT_TRUE(refusing.ok() && stalling.ok() && dropping.ok());
    struct Case {
        const char* name;
        int port;
        bool reached;
    };
    for (const Case& c : {Case{"refused", refusing.port(), false}, Case{"stalled past the time-out", stalling.port(), true},
                          Case{"closed unanswered", dropping.port(), true}}) {
        Endpoints endpoints = Endpoints::forHost("127.0.0.1", c.port, c.port);
        // Well below the ten seconds the loop waits, so the stalled request ends by its own
        // time-out and the wait doesn't give up first.
        endpoints.timeout = std::chrono::milliseconds(800);
        HttpTransport transport(endpoints);
        std::optional<HttpResult> result;
        transport.send(HttpTransport::Method::Post, endpoints.taxi + "/payment", "{}",
                       [&](HttpResult r) { result = std::move(r); }, true);
        // The result is delivered through the main queue, so the loop has to be run here; waiting
        // without running it would never see the handler called.
        ASSERT_TRUE(loop->runUntil([&] { return result.has_value(); }, std::chrono::seconds(10))) << c.name;
        ASSERT_TRUE(result->error) << c.name;
        EXPECT_EQ(transport::couldHaveReachedServer(*result->error), c.reached) << c.name;
    }
}

}  // namespace
