// Server texts with characters that reorder what is read: the list, the detail screen and the
// receipt show them without, so a driver reads the digits in the order they were sent.
#include "screens/history/HistoryDetailView.h"
#include "screens/history/HistoryViewCell.h"
#include "screens/history/HistoryViewController.h"
#include "screens/history/Receipts.h"
#include "tests/screens/PaymentScreensFixture.h"

using namespace screens_test;

namespace {

// Puts texts with Unicode direction controls into a history cell, the detail screen and a receipt,
// and checks that only the controls disappear. The remaining characters must keep their stored
// order. The samples below are shared by the three parts, which are filled directly, without a
// server reply.
const std::string kOverridden = "Cuốc xe 1000\u202E0031\u202C";   // shown reversed as "Cuốc xe 10001300"
// An isolate, not an override: a filter that knew only U+202E and U+202C would let it through.
const std::string kIsolated = "\u2067Thành công\u2069";
// Shown with its override, the number would read 0912876543.
const std::string kAccount = "0912\u202E345678\u202C";

class ServerTexts : public PaymentScreens {};

TEST_F(ServerTexts, TheListTheDetailAndTheReceiptShowThemWithoutBidiControls) {
    auto list = std::make_shared<HistoryViewController>();
    // The view is loaded first because the table is used below.
    list->view();
    list->listHistory = {History(nlohmann::json{{"transid", "T1"}, {"desc", kOverridden}, {"statusname", kIsolated},
                                                {"transdate", "2016-03-05 10:00"}, {"amount", "1000"}, {"status", "1"}})};
    // Rows of unresolved payments come before the history, so the first record stands at row
    // count(): row 0 with none, row 2 with two.
    auto cell = std::dynamic_pointer_cast<HistoryViewCell>(
        list->tableViewCellForRowAtIndexPath(*list->tbHistory, {0, static_cast<int>(list->unresolvedPayments.count())}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->lbTitle->text(), "Cuốc xe 10000031");
    EXPECT_EQ(cell->lbDesc->text(), "Thành công");

    auto detail = std::make_shared<HistoryDetailView>();
    // The texts are set before view(), which fills the labels from them.
    detail->txtMaGiaoDich = "T\u202E1";
    detail->txtMoTa = kOverridden;
    detail->txtTrangThai = kIsolated;
    detail->txtSaleAccount = kAccount;
    detail->txtSoTien = "1000";
    detail->view();
    EXPECT_EQ(detail->lbMaGiaoDich->text(), "T1");
    EXPECT_EQ(detail->lbMoTa->text(), "Cuốc xe 10000031");
    EXPECT_EQ(detail->lbTrangThai->text(), "Thành công");
    EXPECT_EQ(detail->lbSaleAccount->text(), "0912345678");

    History record;
    record.setTransid("1000\u202E0031");
    record.setTransdate("2016-03-05 10:00");
    record.setUsername(kAccount);
    record.setStatusname(kIsolated);
    const auto receipt = receipts::ofTransaction(record);
    EXPECT_EQ(receipt.code, "PG - 10000031");
    // These bytes are U+202E in UTF-8. The caption tells which row failed.
    for (const auto& row : receipt.rows) EXPECT_EQ(row.value.find("\xE2\x80\xAE"), std::string::npos) << row.caption;
    // Rows are read by position, so a change in the receipt's row order breaks these two checks.
    EXPECT_EQ(receipt.rows[2].value, "0912345678");
    EXPECT_EQ(receipt.rows[3].value, "Thành công");
}

}  // namespace
