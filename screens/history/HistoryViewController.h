#pragma once
// The history tab: today's five latest transactions whenever the screen comes into view, every
// transaction of a chosen date range on search, and one transaction's detail on a tap.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/BaseViewController.h"
#include "screens/history/DatePickerViewControlleDelegate.h"
#include "screens/history/UnresolvedPayments.h"
#include "service/History.h"
#include "toolkit/Button.h"
#include "toolkit/Label.h"
#include "toolkit/TableView.h"

class HistoryViewController : public BaseViewController,
                              public DatePickerViewControlleDelegate,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
public:
    static constexpr int kTodayLimit = 5;
    static constexpr double kRowHeight = 70;

    HistoryViewController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void getHistoryTop5();
    void getHistory();
    // The answer to a list request: the records replace the list and the table is reloaded.
    void showListResponse(const JSON& response);

    void btnChooseDateClicked(ui::View& sender);
    void btnSelectDateClicked(std::int32_t day, std::int32_t month, std::int32_t year) override;
    void btnSearchClicked(ui::View& sender);
    // The listed transactions as a CSV file.
    void btnExportClicked(ui::View& sender);

    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int section) override;
    double tableViewHeightForHeaderInSection(ui::TableView&, int section) override;

    std::shared_ptr<ui::TableView> tbHistory;
    std::shared_ptr<ui::Button> btnFromDate;
    std::shared_ptr<ui::Button> btnToDate;
    std::shared_ptr<ui::View> headerView;
    std::shared_ptr<ui::Label> lbTakings;  // the listed transactions' takings, beside the header's title
    // In the list's place: that there is no transaction, or why the list could not be fetched.
    std::shared_ptr<ui::Label> lbEmptyList;
    static constexpr const char* kNoTransactions = "Chưa có giao dịch nào.";

    std::vector<History> listHistory;
    std::string fromDate;
    std::string toDate;
    bool isHistory = true;
    std::int32_t i = 1;
    // Payments whose outcome is not known yet, in rows above the server's records.
    UnresolvedPayments unresolvedPayments;

private:
    void resetDateButtons();
    void openDetail(const History& record);
    // The header's takings and the empty list's words, for the list as the last answer left it.
    void showTakings();
    std::size_t listedRows_ = 0;  // rows the table showed at its last reload
    // Whether the last list request got the list; the failure's words when it did not.
    bool listFetched_ = false;
    std::string listFailure_;
};
