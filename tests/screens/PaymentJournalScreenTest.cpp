// The payment screens and the history list with the payment journal: a lost answer is not known
// until its settle window has passed, a refused one-time code is settled from its earlier try,
// codes that look alike are kept apart, a journal that cannot be written sends nothing, one that
// cannot be read is kept aside, and payments an ended run left are told once they settle.
#include "screens/history/HistoryViewCell.h"
#include "screens/payment/JournaledPayment.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "service/PaymentJournal.h"
#include "tests/screens/PaymentScreensFixture.h"
#include "tests/support/JournalEntries.h"
#include "tests/support/SettingsFaults.h"

namespace {

using namespace screens_test;

// A history listing of one paid record at `transdate`, from the card holder `username`.
Reply paidRecord(const std::string& amount, const std::string& transdate, const std::string& transid,
                 const std::string& username = "0912345678") {
    auto list = nlohmann::json::array({{{"amount", amount},
                                        {"status", "1"},
                                        {"statusname", "Thành công"},
                                        {"transdate", transdate},
                                        {"username", username},
                                        {"desc", "Thanh toan"},
                                        {"transid", transid}}});
    return json({{"ResponseCode", 1}, {"DataInfo", list.dump()}});
}

class JournalScreens : public PaymentScreens {
  protected:
    PaymentJournal journal() const { return PaymentJournal(app.prefs()); }
    bool waitForToast(const std::string& text) {
        return app.waitUntil([&] { return toastText() == text; });
    }
    // Moves the virtual clock a second at a time, answers handled in between, until `done`.
    bool advanceUntil(const std::function<bool()>& done, platform::Duration limit = 10min) {
        for (platform::Duration passed{}; passed < limit; passed += 1s) {
            app.loop->runUntil(done, 20ms);
            if (done()) return true;
            app.advance(1s);
        }
        return done();
    }
    std::string resultCode() {
        auto result = app.top<ResultPaymentViewController>();
        return result && result->lblMGD ? result->lblMGD->text() : "";
    }
    // A new tab bar as a login makes it, whose launch check looks at the journal.
    void logInAgain() {
        main = std::make_shared<MainViewController>();
        app.window()->setRootViewController(main);
        app.settle();
    }
    // An entry as a run killed before the answer left it.
    JournalEntry leftByAnEndedRun(JournalEntry::Kind kind, std::int64_t amount, const std::string& holder,
                                  const std::string& code) {
        auto j = journal();
        const auto e = testsupport::begun(j, kind, amount, "0981234567", holder, code);
        auto raw = nlohmann::json::parse(*app.prefs()->stringForKey(PaymentJournal::kKey));
        for (auto& item : raw)
            if (item["id"] == e.id) item["run"] = "1-ended";
        app.prefs()->setString(raw.dump(), PaymentJournal::kKey);
        return e;
    }
};

// The first try's answer is lost and the history does not list it yet: the screen says the
// outcome is not known, and the same code scanned again is checked, never sent.
TEST_F(JournalScreens, ALostTryIsNotKnownUntilItsWindowPassesAndItsCodeIsNotSentAgain) {
    tls->reply(kOneTimePath, {500, "application/json", "{}"});
    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    show(scanner, codeFrame("T4821_1"));
    ASSERT_TRUE(app.waitForCalls());
    ASSERT_TRUE(app.waitUntil([&] { return toastText().rfind(JournaledPayment::kUndetermined, 0) == 0; }));
    EXPECT_EQ(scanner->lbScanHint->text(), JournaledPayment::kUndetermined);
    EXPECT_EQ(scanner->captureSession, nullptr);  // no new code while it is checked
    EXPECT_EQ(journal().entries().at(0).state, JournalEntry::State::Pending);

    // Back, and the same code again: checked, not sent.
    scanner->backButtonClicked();
    app.settle();
    scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    show(scanner, codeFrame("T4821_1"));
    app.settle();
    EXPECT_EQ(tls->requests().size(), 1u);

    // The window passes with no record: now it is certain, and a new payment may be made.
    ASSERT_TRUE(advanceUntil([&] { return toastText() == JournaledPayment::kNotDone; }));
    EXPECT_EQ(journal().entries().at(0).state, JournalEntry::State::NotPaid);
    EXPECT_EQ(tls->requests().size(), 1u);
}

// A one-time code refused as spent right after its own earlier try paid: that payment's result.
TEST_F(JournalScreens, ACodeRefusedAfterItsEarlierTryPaidShowsThatPayment) {
    ASSERT_NE(payOneTime(), nullptr);
    app.top<ResultPaymentViewController>()->btnHomeClicked(*app.topScreen()->view());
    app.settle();
    tls->reply(kOneTimePath, json({{"Status", 0}, {"Description", "Mã thanh toán đã được sử dụng"}}));
    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    show(scanner, codeFrame("T4821_1"));
    ASSERT_TRUE(app.waitForCalls());
    ASSERT_TRUE(app.waitUntil([&] { return app.top<ResultPaymentViewController>() != nullptr; }));
    app.settle();
    EXPECT_EQ(resultCode(), "PG - 98765");
    EXPECT_EQ(toastText(), "");
    EXPECT_TRUE(requestsTo(kHistoryPath).empty());
}

TEST_F(JournalScreens, ARefusalWithoutAnEarlierTryShowsTheServersTextAndAsksNoHistory) {
    tls->reply(kOneTimePath, json({{"Status", 0}, {"Description", "Mã thanh toán không hợp lệ"}}));
    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    show(scanner, codeFrame("T4821_1"));
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_EQ(toastText(), "Mã thanh toán không hợp lệ");
    EXPECT_TRUE(requestsTo(kHistoryPath).empty());
    EXPECT_EQ(journal().entries().at(0).state, JournalEntry::State::NotPaid);
}

// Two codes that differ only where the log's mask hides them, at the same fare: two payments.
TEST_F(JournalScreens, TwoOneTimeCodesWithTheSameMaskAndFareAreTwoPayments) {
    tls->reply(kOneTimePath, {500, "application/json", "{}"});
    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    show(scanner, codeFrame("OT3100000006_1"));
    ASSERT_TRUE(app.waitForCalls());
    ASSERT_EQ(journal().entries().size(), 1u);
    scanner->backButtonClicked();
    app.settle();

    tls->reply(kOneTimePath, json({{"Status", 1}, {"ResponseCode", "555"}}));
    scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    show(scanner, codeFrame("OT3155555006_1"));
    ASSERT_TRUE(app.waitForCalls());
    ASSERT_EQ(tls->requests().size(), 2u);  // sent, not taken for the first one
    EXPECT_EQ(tls->requests()[1].json()["PaymentInfo"], "OT3155555006");
    ASSERT_TRUE(app.waitUntil([&] { return app.top<ResultPaymentViewController>() != nullptr; }));
    app.settle();
    EXPECT_EQ(resultCode(), "PG - 555");
    const auto entries = journal().entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].maskedCode, entries[1].maskedCode);
    EXPECT_EQ(entries[0].state, JournalEntry::State::Pending);
    EXPECT_EQ(entries[1].state, JournalEntry::State::Paid);
}

// The journal cannot be written: nothing is sent, and the driver is told so.
TEST_F(JournalScreens, AJournalWriteThatFailsSendsNothing) {
    ASSERT_TRUE(journal().digestOf("any"));  // the settings file exists
    ASSERT_TRUE(testsupport::failSettingsWritesOf(app.prefs()->file(), PaymentJournal::kKey));
    tls->reply(kOneTimePath, json({{"Status", 1}, {"ResponseCode", "98765"}}));
    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    show(scanner, codeFrame("T4821_1"));
    app.settle();
    ASSERT_NE(app.alert(), nullptr);
    EXPECT_EQ(app.alert()->message(), JournaledPayment::kNotWritten);
    EXPECT_TRUE(tls->requests().empty());
    EXPECT_TRUE(journal().entries().empty());
    EXPECT_EQ(app.topScreen(), scanner);
}

// After a kill the next start settles the payment the driver did not see end, and says how.
TEST_F(JournalScreens, APaymentLeftByAKilledRunIsToldWhenTheLaunchCheckSettlesIt) {
    const auto paid = leftByAnEndedRun(JournalEntry::Kind::Card, 85000, "0912345678", "970412345678");
    http.reply(kHistoryPath, paidRecord("85000", "2016-03-05 12:00:02", "1000000013"));
    logInAgain();
    ASSERT_TRUE(app.waitUntil([&] { return app.top<ResultPaymentViewController>() != nullptr; }));
    app.settle();
    EXPECT_EQ(resultCode(), "PG - 1000000013");
    EXPECT_EQ(app.top<ResultPaymentViewController>()->lblAmount->text(), "85.000 VNĐ");
    EXPECT_EQ(journal().find(paid.id)->state, JournalEntry::State::Paid);
    EXPECT_TRUE(journal().find(paid.id)->told);
}

TEST_F(JournalScreens, APaymentLeftByAKilledRunThatDidNotGoThroughIsToldAfterItsWindow) {
    const auto lost = leftByAnEndedRun(JournalEntry::Kind::OneTime, 150000, "", "T4821");
    logInAgain();
    ASSERT_TRUE(app.waitUntil([&] { return !requestsTo(kHistoryPath).empty(); }));
    app.settle();
    EXPECT_EQ(app.alert(), nullptr);  // not yet: the request may still reach the server
    ASSERT_TRUE(advanceUntil([&] { return app.alert() != nullptr; }));
    EXPECT_EQ(app.alert()->message(), std::string(JournaledPayment::kNotDone) + "\nSố tiền: 150.000 VNĐ");
    EXPECT_EQ(journal().find(lost.id)->state, JournalEntry::State::NotPaid);
}

// An unreadable journal is kept aside and a payment still goes through.
TEST_F(JournalScreens, AnUnreadableJournalIsKeptAsideAndThePaymentIsJournaledAnew) {
    app.prefs()->setString("{ not a journal", PaymentJournal::kKey);
    ASSERT_NE(payOneTime(), nullptr);
    EXPECT_EQ(app.prefs()->stringForKey(PaymentJournal::kAsideKey), "{ not a journal");
    ASSERT_EQ(journal().entries().size(), 1u);
    EXPECT_EQ(journal().entries()[0].state, JournalEntry::State::Paid);
    EXPECT_TRUE(app.log->contains("kept under PaymentJournal.unreadable"));
}

TEST_F(JournalScreens, TheHistoryListMarksAnUnresolvedPaymentUntilACheckSettlesIt) {
    auto j = journal();
    const auto entry = testsupport::begun(j, JournalEntry::Kind::Card, 85000, "0981234567", "0912345678",
                                          "970412341234", "9704****1234");
    j.markPending(entry.id);
    http.reply(kHistoryPath, {500, "application/json", "{}"});
    main->setTabbarIndex(MainViewController::kHistoryTab);
    ASSERT_TRUE(app.waitForCalls());  // the list and the check
    EXPECT_GE(requestsTo(kHistoryPath).size(), 2u);
    auto history = app.top<HistoryViewController>();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->tbHistory->numberOfRowsInSection(0), 1);
    auto cell = std::dynamic_pointer_cast<HistoryViewCell>(history->tbHistory->cellForRow({0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->lbDesc->text(), UnresolvedPayments::kMark);
    EXPECT_EQ(cell->lbAmount->text(), "85.000 VNĐ");
    EXPECT_EQ(cell->lbDate->text(), "2016-03-05 12:00:00");
    // Its row opens nothing: there is no record to ask for yet.
    const auto asked = requestsTo(kHistoryPath).size();
    history->tableViewDidSelectRowAtIndexPath(*history->tbHistory, {0, 0});
    app.settle();
    EXPECT_EQ(requestsTo(kHistoryPath).size(), asked);
    EXPECT_EQ(app.topScreen(), history);

    // The next time the tab opens the server answers: the payment went through, and is told.
    http.reply(kHistoryPath, paidRecord("85000", "2016-03-05 12:00:02", "1000000013"));
    main->setTabbarIndex(MainViewController::kPaymentTab);
    ASSERT_TRUE(app.waitForCalls());
    main->setTabbarIndex(MainViewController::kHistoryTab);
    ASSERT_TRUE(app.waitForCalls());  // the list and the check, both answered
    ASSERT_EQ(journal().find(entry.id)->state, JournalEntry::State::Paid);
    EXPECT_EQ(journal().find(entry.id)->transid, "1000000013");
    EXPECT_EQ(history->unresolvedPayments.count(), 0);
    ASSERT_TRUE(app.waitUntil([&] { return app.top<ResultPaymentViewController>() != nullptr; }));
    EXPECT_EQ(resultCode(), "PG - 1000000013");
}

}  // namespace
