// The payment screens and the history list with the payment journal: a one-time code refused
// right after its own lost try is settled from the history, and the history list marks a
// payment whose outcome is still unknown until a check settles it.
#include "screens/history/HistoryViewCell.h"
#include "screens/payment/JournaledPayment.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "service/PaymentJournal.h"
#include "tests/screens/PaymentScreensFixture.h"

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
};

TEST_F(JournalScreens, ACodeRefusedRightAfterItsOwnLostTryIsSettledFromTheHistory) {
    // The first try ends with a 500: the history, asked at once, lists nothing yet.
    tls->reply(kOneTimePath, {500, "application/json", "{}"});
    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    show(scanner, codeFrame("T4821_1"));
    ASSERT_TRUE(app.waitForCalls());
    ASSERT_TRUE(waitForToast(JournaledPayment::kNotDone));
    ASSERT_EQ(journal().entries().size(), 1u);
    EXPECT_EQ(journal().entries()[0].state, JournalEntry::State::NotPaid);

    // Scanned again the code is refused as spent: that first try did pay after all.
    tls->reply(kOneTimePath, json({{"Status", 0}, {"Description", "Mã thanh toán đã được sử dụng"}}));
    http.reply(kHistoryPath, paidRecord("150000", "2016-03-05 12:00:01", "98765"));
    ASSERT_NE(scanner->captureSession, nullptr);
    show(scanner, codeFrame("T4821_1"));
    ASSERT_TRUE(app.waitUntil([&] { return app.top<ResultPaymentViewController>() != nullptr; }));
    app.settle();
    EXPECT_EQ(app.top<ResultPaymentViewController>()->lblMGD->text(), "PG - 98765");
    const auto entries = journal().entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].state, JournalEntry::State::Paid);
    EXPECT_EQ(entries[0].transid, "98765");
    EXPECT_EQ(entries[1].state, JournalEntry::State::NotPaid);  // the refused try charged nothing
    EXPECT_EQ(tls->requests().size(), 2u);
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

TEST_F(JournalScreens, TheHistoryListMarksAnUnresolvedPaymentUntilACheckSettlesIt) {
    auto j = journal();
    const auto entry = j.begin(JournalEntry::Kind::Card, 85000, "0981234567", "0912345678", "9704****1234");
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

    // The next time the tab opens the server answers: the payment went through.
    http.reply(kHistoryPath, paidRecord("85000", "2016-03-05 12:00:02", "1000000013"));
    main->setTabbarIndex(MainViewController::kPaymentTab);
    ASSERT_TRUE(app.waitForCalls());
    main->setTabbarIndex(MainViewController::kHistoryTab);
    ASSERT_TRUE(app.waitForCalls());  // the list and the check, both answered
    ASSERT_EQ(journal().find(entry.id)->state, JournalEntry::State::Paid);
    EXPECT_EQ(journal().find(entry.id)->transid, "1000000013");
    ASSERT_EQ(history->tbHistory->numberOfRowsInSection(0), 1);  // the server's record alone
    cell = std::dynamic_pointer_cast<HistoryViewCell>(history->tbHistory->cellForRow({0, 0}));
    EXPECT_EQ(cell->lbDesc->text(), "Thành công");
}

}  // namespace
