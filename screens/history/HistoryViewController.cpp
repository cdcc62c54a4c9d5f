/*
 * Keeps one list of server records and shows it below rows for unresolved payments. A request, for
 * today or for a searched range, goes through getHistory to showListResponse, which replaces the
 * list, reloads the table and then refreshes the takings. isHistory chooses between today's short
 * list and the full range; opening the date picker clears it and leaving the screen sets it again.
 * Table rows count the unresolved payments first, so code that turns a row into a record subtracts
 * their number. showTakings takes listedRows_ from the table, and the export uses it too.
 */
#include "screens/history/HistoryViewController.h"

#include <algorithm>
#include <cstdio>

#include "app/AppDelegate.h"
#include "platform/BidiText.h"
#include "platform/Environment.h"
#include "screens/history/DatePickerViewController.h"
#include "screens/history/DocumentSaving.h"
#include "screens/history/HistoryExport.h"
#include "screens/history/HistoryDetailView.h"
#include "screens/history/HistoryViewCell.h"
#include "screens/history/Receipts.h"
#include "screens/history/StatusStyle.h"
#include "screens/history/Takings.h"
#include "screens/history/TransactionQuery.h"
#include "service/IntegerValue.h"

namespace {

// The lighter grey marks a button with no date picked.
const ui::Color kPlaceholderTitle = ui::Color::fromRGB255(188, 188, 188);
const ui::Color kChosenTitle = ui::Color::fromRGB255(51, 51, 51);

// Pads for the yyyy-MM-dd form: 3 becomes 03. The buffer has room for any 32-bit value.
std::string twoDigits(std::int32_t n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

}  // namespace

HistoryViewController::HistoryViewController() : BaseViewController("HistoryViewController") {
    bindOutlet("tbHistory", tbHistory);
    bindOutlet("btnFromDate", btnFromDate);
    bindOutlet("btnToDate", btnToDate);
    bindOutlet("headerView", headerView);
    bindOutlet("lbTakings", lbTakings);
    bindOutlet("lbEmptyList", lbEmptyList);
    registerAction("btnChooseDateClicked:", [this](ui::View& s) { btnChooseDateClicked(s); });
    registerAction("btnSearchClicked:", [this](ui::View& s) { btnSearchClicked(s); });
    registerAction("btnExportClicked:", [this](ui::View& s) { btnExportClicked(s); });
}

void HistoryViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    listHistory.clear();
    isHistory = true;
    if (headerView) headerView->removeFromSuperview();  // it lives in the table as its header
    if (tbHistory) {
        tbHistory->setRowHeight(kRowHeight);
        tbHistory->setDataSource(weakAs<ui::TableViewDataSource>());
        tbHistory->setDelegate(weakAs<ui::TableViewDelegate>());
    }
    resetDateButtons();
    // Before the first answer listFetched_ is false and listFailure_ is empty, so both labels
    // start blank.
    showTakings();
}

void HistoryViewController::viewWillAppear(bool /*animated*/) {
    // The tab set sends one will-appear before the view is loaded: the work waits for the real one.
    if (!isViewLoaded()) return;
    if (isHistory) getHistoryTop5();
    std::weak_ptr<HistoryViewController> weak = std::static_pointer_cast<HistoryViewController>(shared_from_this());
    // The refresh may end after the screen is gone, hence the weak pointer. It may also change the
    // number of rows, hence the reload before the takings.
    unresolvedPayments.refresh([weak] {
        if (auto self = weak.lock(); self && self->tbHistory) {
            self->tbHistory->reloadData();
            self->showTakings();
        }
    });
    if (tbHistory) tbHistory->reloadData();  // the unresolved rows as the journal holds them now
    showTakings();
}

// Only the titles and the mode go back; fromDate and toDate stay until the next appearance sets
// both to today.
void HistoryViewController::viewWillDisappear(bool /*animated*/) {
    isHistory = true;
    resetDateButtons();
}

void HistoryViewController::resetDateButtons() {
    if (btnFromDate) {
        btnFromDate->setTitle("Từ ngày", ui::ControlState::Normal);
        btnFromDate->setTitleColor(kPlaceholderTitle, ui::ControlState::Normal);
    }
    if (btnToDate) {
        btnToDate->setTitle("Đến ngày", ui::ControlState::Normal);
        btnToDate->setTitleColor(kPlaceholderTitle, ui::ControlState::Normal);
    }
}

// The request covers the whole day and carries no limit of five; that cut is made in
// tableViewNumberOfRowsInSection.
void HistoryViewController::getHistoryTop5() {
    const auto today = AppDelegate::dateString(platform::wallNow(), "yyyy-MM-dd");
    fromDate = today;
    toDate = today;
    getHistory();
}

// The answer callbacks hold the screen until the call is done with. The dates are read from
// fromDate and toDate, so callers set those first.
void HistoryViewController::getHistory() {
    auto self = std::static_pointer_cast<HistoryViewController>(shared_from_this());
    // Leaving the tab and coming back asks again while a search may still be out: the newer
    // request wins, so the rows always answer the dates shown.
    replaceServerCall(
        [this](BackendManager& backend, CompletionHandler handler) {
            backend.getHistoryWithCompletionHandler("", fromDate, toDate, "-1", std::move(handler));
        },
        [self](const JSON& response) { self->showListResponse(response); },
        [self](const Error& error) {
            // The rows stay as they were, but no figure is vouched for.
            self->listFetched_ = false;
            // These words show only when the table has no rows; otherwise the kept rows stay and
            // just the takings are blanked.
            self->listFailure_ = kConnectionFailedMessage;
            self->showTakings();
            self->showCallFailure(error);
        });
}

void HistoryViewController::showListResponse(const JSON& response) {
    const auto code = integerValue(response, "ResponseCode");
    // A refusal from the server empties the list too, unlike a failed connection.
    listHistory.clear();
    listFetched_ = code > 0;
    listFailure_.clear();
    if (code <= 0) {
        listFailure_ = textValue(response, "Description");
        // For today's list the reason just stands in the empty list's place; in search mode it is
        // also raised as an alert.
        if (!isHistory) showAlertView(listFailure_);
    } else {
        listHistory = transaction_query::recordsOf(response);
    }
    // Must come before showTakings, which reads the table's row count.
    if (tbHistory) tbHistory->reloadData();
    showTakings();
}

void HistoryViewController::showTakings() {
    // Asks the table, not listHistory, because today's list shows at most five of its records.
    // With 2 unresolved payments and 9 records the table has 7 rows, and taking off 2 leaves 5 to
    // sum and export. The amount taken off is capped at the row count, as an unsigned number would
    // wrap below zero.
    listedRows_ = tbHistory ? static_cast<std::size_t>(std::max(0, tbHistory->numberOfRowsInSection(0))) : 0;
    const auto rowsShown = listedRows_;
    // The unresolved rows come first and are no records of the list.
    listedRows_ -= std::min<std::size_t>(listedRows_, static_cast<std::size_t>(unresolvedPayments.count()));
    const auto takings = takingsOf(listHistory, listedRows_);
    // Nothing fetched, nothing to sum: the empty list's words say it.
    if (lbTakings) lbTakings->setText(listFetched_ && listedRows_ > 0 ? takingsLine(takings, isHistory) : "");
    if (!lbEmptyList) return;
    // Rows kept from an earlier answer need no words over them.
    const std::string words = rowsShown > 0 ? "" : listFetched_ ? kNoTransactions : listFailure_;
    lbEmptyList->setText(words);
    lbEmptyList->setHidden(words.empty());
}

void HistoryViewController::btnExportClicked(ui::View&) {
    // Unresolved rows do not count: with nothing else in the table there is nothing to export.
    if (listedRows_ == 0) return showAlertView("Không có giao dịch nào để xuất");
    documents::saveFile(*this, historyCsvName(fromDate, toDate), historyCsv(listHistory, listedRows_));
}

void HistoryViewController::btnChooseDateClicked(ui::View& sender) {
    auto picker = std::make_shared<DatePickerViewController>();
    picker->delegate = weakAs<DatePickerViewControlleDelegate>();
    picker->showPickerInView(shared_from_this());
    // Remembers which button opened the picker, as the picker's answer carries only a date: 1 for
    // the from date, 2 for any other sender.
    i = (btnFromDate && &sender == btnFromDate.get()) ? 1 : 2;
    isHistory = false;
}

void HistoryViewController::btnSelectDateClicked(std::int32_t day, std::int32_t month, std::int32_t year) {
    const std::string title = std::to_string(day) + "-" + std::to_string(month) + "-" + std::to_string(year);
    // 5 March 2016 is titled 5-3-2016 but stored as 2016-03-05, the form getHistoryTop5 also uses
    // for the request.
    const std::string stored = std::to_string(year) + "-" + twoDigits(month) + "-" + twoDigits(day);
    auto& button = i == 1 ? btnFromDate : btnToDate;
    (i == 1 ? fromDate : toDate) = stored;
    if (button) {
        button->setTitle(title, ui::ControlState::Normal);
        button->setTitleColor(kChosenTitle, ui::ControlState::Normal);
    }
}

void HistoryViewController::btnSearchClicked(ui::View&) {
    if (fromDate.empty()) {
        showAlertView("Vui lòng chọn từ ngày");
        return;
    }
    if (toDate.empty()) {
        showAlertView("Vui lòng chọn đến ngày");
        return;
    }
    getHistory();
}

int HistoryViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    const int count = static_cast<int>(listHistory.size());
    // With 2 unresolved payments, 9 records give 7 rows in today's mode and 11 in search mode.
    return unresolvedPayments.count() + (isHistory ? std::min(count, kTodayLimit) : count);
}

double HistoryViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) { return kRowHeight; }

std::shared_ptr<ui::TableViewCell> HistoryViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                        ui::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<HistoryViewCell>(table.dequeueReusableCell(HistoryViewCell::kReuseIdentifier));
    if (!cell) cell = HistoryViewCell::create();
    if (unresolvedPayments.fill(*cell, ip.row)) return cell;
    // fill has dealt with the unresolved rows; with two of them, row 2 is record 0.
    ip.row -= unresolvedPayments.count();
    if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= listHistory.size()) return cell;
    const History& record = listHistory[static_cast<std::size_t>(ip.row)];
    if (cell->lbDate) cell->lbDate->setText(record.transdate().value_or(""));
    if (cell->lbTitle) cell->lbTitle->setText(platform::withoutBidiControls(record.desc().value_or("")));
    if (cell->lbDesc) cell->lbDesc->setText(platform::withoutBidiControls(record.statusname().value_or("")));
    if (cell->imgLogo) cell->imgLogo->setImageName(status_style::walletImage(record.status()));
    if (cell->lbAmount) {
        cell->lbAmount->setTextColor(status_style::amountColor(record.status()));
        // Read in full: a 32-bit reading would show a different amount than the one paid.
        cell->lbAmount->setText(status_style::amountLine(integerFromText(record.amount().value_or(""))));
    }
    return cell;
}

void HistoryViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRowAtIndexPath(ip, true);
    ip.row -= unresolvedPayments.count();  // an unresolved payment has no record to open yet
    if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= listHistory.size()) return;
    const History record = listHistory[static_cast<std::size_t>(ip.row)];
    auto self = std::static_pointer_cast<HistoryViewController>(shared_from_this());
    // The tapped record gives just its code; the detail opens on the record the query hands back,
    // and not before it arrives.
    transaction_query::fetch(*this, fromDate, toDate, record.transid(),
                             [self](const History& found) { self->openDetail(found); });
}

// The inputs are filled before the push because the detail copies them to its labels as it loads.
// A missing field becomes an empty text, and the amount is passed on unparsed.
void HistoryViewController::openDetail(const History& record) {
    auto detail = std::make_shared<HistoryDetailView>();
    detail->txtMaGiaoDich = record.transid().value_or("");
    detail->txtTrangThai = record.statusname().value_or("");
    detail->txtNhaCungCap = "KOV";
    detail->txtSoTien = record.amount().value_or("");
    detail->txtThoiGian = record.transdate().value_or("");
    detail->txtMoTa = record.desc().value_or("");
    detail->txtDichVu = receipts::kService;
    detail->txtSaleAccount = record.username().value_or("");
    detail->txtStatus = record.status().value_or("");
    if (auto navigation = navigationController()) navigation->pushViewController(detail, true);
}

// Stretches the header to the screen width and keeps its own height, which
// tableViewHeightForHeaderInSection reads from the same frame. Without a header the table gets no
// view and a height of 0.
std::shared_ptr<ui::View> HistoryViewController::tableViewViewForHeaderInSection(ui::TableView&, int) {
    if (!headerView) return nullptr;
    const double width = platform::environment().screenSize.width;
    headerView->setFrame(ui::makeRect(0, 0, width, headerView->frame().height()));
    return headerView;
}

double HistoryViewController::tableViewHeightForHeaderInSection(ui::TableView&, int) {
    return headerView ? headerView->frame().height() : 0;
}
