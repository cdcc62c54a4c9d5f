// The history list: today's five, a searched range, dates, refusals, rows, the detail and back.
#include "screens/history/DatePickerViewController.h"
#include "screens/history/HistoryDetailView.h"
#include "screens/history/HistoryViewCell.h"
#include "screens/history/HistoryViewController.h"
#include "tests/screens/PaymentScreensFixture.h"

using namespace screens_test;

namespace {

// Record n has id "Tn" and title "Cuốc xe n", so a test can tell from a label which record a row
// shows. The minute uses n % 10, so records 1 and 11 share a time.
nlohmann::json record(int n, const char* status = "1", const char* amount = "150000") {
    nlohmann::json r = {{"transid", "T" + std::to_string(n)}, {"desc", "Cuốc xe " + std::to_string(n)},
                        {"transdate", "2016-03-05 10:0" + std::to_string(n % 10)}, {"statusname", "Thành công"},
                        {"username", "0912345678"}};
    // A null pointer leaves the key out altogether, which is how a record without status or amount
    // is made.
    if (status) r["status"] = status;
    if (amount) r["amount"] = amount;
    return r;
}

// The records travel as JSON text in a string field, not as a nested array.
Reply listOf(const nlohmann::json& records) { return json({{"ResponseCode", 1}, {"DataInfo", records.dump()}}); }

// Numbered from 1 and each worth 150000, so row 0 shows record 1 and a total is the count times
// 150000.
nlohmann::json records(int count) {
    auto list = nlohmann::json::array();
    for (int n = 1; n <= count; ++n) list.push_back(record(n));
    return list;
}

// Opens the history tab of the signed-in app and works its controls the way a driver would, with
// answers coming from the test server.
class HistoryScreen : public PaymentScreens {
protected:
    // The history tab, answered with `reply`.
    std::shared_ptr<HistoryViewController> openHistory(const Reply& reply) {
        // The reply must be ready before the tab is shown, because that sends the request.
        // Clearing the record first leaves the request from this opening as the first one a test
        // sees.
        http.reply(kHistoryPath, reply);
        http.clearRequests();
        main->setTabbarIndex(MainViewController::kHistoryTab);
        app.waitForCalls();
        return app.top<HistoryViewController>();
    }
    // Null when the table gives no cell for the row or one of another class; the dynamic cast
    // covers both.
    std::shared_ptr<HistoryViewCell> cell(HistoryViewController& screen, int row) {
        return std::dynamic_pointer_cast<HistoryViewCell>(screen.tbHistory->cellForRow({0, row}));
    }
    // Picks a date with the popup: wheel rows for day, month and year (negative: leave as is).
    void pick(HistoryViewController& screen, const std::string& button, int dayRow, int monthRow, int yearRow) {
        // Any name other than "from" means the end date.
        auto tapped = button == "from" ? screen.btnFromDate : screen.btnToDate;
        ASSERT_TRUE(tapped->tap());
        app.settle();
        auto picker = std::dynamic_pointer_cast<DatePickerViewController>(screen.presentedViewController());
        ASSERT_NE(picker, nullptr);
        // Year first, then month, then day, so the day wheel is turned with the final month and
        // year in place. The rows count from 0.
        if (yearRow >= 0) picker->picker->turn(2, yearRow);
        if (monthRow >= 0) picker->picker->turn(1, monthRow);
        if (dayRow >= 0) picker->picker->turn(0, dayRow);
        picker->tap("didTouchButtonSelect:");
        app.settle();
    }
    // Returns "" when no alert is up; otherwise it closes the alert after copying its text, so a
    // second call does not see the same one.
    std::string alertMessage() {
        auto a = app.alert();
        if (!a) return "";
        std::string m = a->message();
        a->tapButton(0L);
        return m;
    }
};

}  // namespace

TEST_F(HistoryScreen, TodayShowsFiveAndTheSearchedRangeShowsAll) {
    auto screen = openHistory(listOf(records(8)));
    ASSERT_NE(screen, nullptr);
    // The screen keeps all eight records; the limit of five applies to what the table shows in
    // today's mode.
    EXPECT_EQ(screen->listHistory.size(), 8u);
    EXPECT_EQ(screen->tbHistory->numberOfRowsInSection(0), 5);
    auto sent = requestsTo(kHistoryPath);
    ASSERT_EQ(sent.size(), 1u);
    // The exact body of a list request: today at both ends, and "-1" as Transid where a request
    // for one transaction carries its id.
    EXPECT_EQ(sent[0].json(), nlohmann::json::parse(R"({"mscode":"MS-7","SaleAccount":"0981234567","Username":"",
        "FromDate":"2016-03-05","ToDate":"2016-03-05","Transid":"-1"})"));

    pick(*screen, "from", -1, -1, -1);  // today, untouched
    pick(*screen, "to", -1, -1, -1);
    app.tap(*screen, "btnSearchClicked:");
    app.waitForCalls();
    EXPECT_EQ(screen->tbHistory->numberOfRowsInSection(0), 8);
    EXPECT_EQ(screen->tbHistory->rectForRow({0, 1}).height(), 70);
}

// Guards against a late answer. A search is held back by the server while today's list is asked
// for and shown, and then the old answer is let go.
TEST_F(HistoryScreen, ComingBackWhileASearchIsOutShowsTodayAndDropsTheSearchsAnswer) {
    auto screen = openHistory(listOf(records(2)));
    ASSERT_NE(screen, nullptr);
    pick(*screen, "from", -1, -1, -1);  // 5-3-2016
    pick(*screen, "to", 14, 10, 15);    // 15-11-2016
    // The hold applies to requests that contain this date. Today's request ends on 2016-03-05, so
    // it passes.
    http.hold(kHistoryPath, "2016-11-15");  // the search's answer waits; today's does not
    http.clearRequests();
    app.tap(*screen, "btnSearchClicked:");
    // The search must have reached the server before the tab is left, or there would be no
    // outdated answer to drop.
    ASSERT_TRUE(http.waitForRequests(1));

    // The overlay covers the screen, not the tab bar: away and back while the search is out.
    main->setTabbarIndex(MainViewController::kPaymentTab);
    app.settle();
    main->setTabbarIndex(MainViewController::kHistoryTab);
    app.settle();
    ASSERT_TRUE(http.waitForRequests(2));
    // The second request is the one from coming back, and it asks for today although the search
    // had set a later end date.
    EXPECT_EQ(requestsTo(kHistoryPath)[1].json()["ToDate"], "2016-03-05");
    // The held search is still unanswered here, so this proves that the screen no longer counts it
    // as its running call.
    ASSERT_TRUE(app.waitUntil([&] { return !screen->isCallInFlight(); }));
    app.settle();
    EXPECT_FALSE(app.overlayUp());
    ASSERT_EQ(screen->tbHistory->numberOfRowsInSection(0), 2);

    // The search's answer, eight other rows, comes last and is dropped.
    auto range = nlohmann::json::array();
    // Numbers 11 to 18 share no title with the two rows shown, so a wrongly accepted answer would
    // change both the count and the first title.
    for (int n = 11; n <= 18; ++n) range.push_back(record(n));
    http.reply(kHistoryPath, listOf(range));
    http.release();
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_EQ(screen->listHistory.size(), 2u);
    EXPECT_EQ(cell(*screen, 0)->lbTitle->text(), "Cuốc xe 1");
    // The end date chosen for the search is gone from the button too, in keeping with a list that
    // shows today.
    EXPECT_EQ(screen->btnToDate->title(ui::ControlState::Normal), "Đến ngày");
    EXPECT_FALSE(app.overlayUp());
    // Dropping the answer must be silent: no overlay left up and no message about it.
    EXPECT_EQ(app.window()->toasts().current(), nullptr);
}

TEST_F(HistoryScreen, ChosenDatesShowPlainAndAreSentPadded) {
    auto screen = openHistory(listOf(records(1)));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->btnFromDate->title(ui::ControlState::Normal), "Từ ngày");
    EXPECT_EQ(screen->btnToDate->title(ui::ControlState::Normal), "Đến ngày");
    // Grey marks the placeholder text; a chosen date turns dark, as checked further down.
    EXPECT_EQ(*screen->btnFromDate->titleColor(ui::ControlState::Normal), ui::Color::fromRGB255(188, 188, 188));

    pick(*screen, "from", -1, -1, -1);            // 5-3-2016, today
    // Row 14 is day 15, row 10 is November and row 15 of the year wheel is 2016.
    pick(*screen, "to", 14, 10, 15);              // the 15th of November 2016
    EXPECT_EQ(screen->btnFromDate->title(ui::ControlState::Normal), "5-3-2016");
    // The same date exists in two forms: the button shows "5-3-2016", while the field holds
    // "2016-03-05", which goes to the server as it is.
    EXPECT_EQ(screen->fromDate, "2016-03-05");
    EXPECT_EQ(screen->btnToDate->title(ui::ControlState::Normal), "15-11-2016");
    EXPECT_EQ(screen->toDate, "2016-11-15");
    EXPECT_EQ(*screen->btnToDate->titleColor(ui::ControlState::Normal), ui::Color::fromRGB255(51, 51, 51));

    http.clearRequests();
    app.tap(*screen, "btnSearchClicked:");
    app.waitForCalls();
    auto sent = requestsTo(kHistoryPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json()["FromDate"], "2016-03-05");
    EXPECT_EQ(sent[0].json()["ToDate"], "2016-11-15");
}

TEST_F(HistoryScreen, SearchNeedsBothDates) {
    auto screen = openHistory(listOf(records(1)));
    ASSERT_NE(screen, nullptr);
    // Opening the tab fills both dates with today, so they are emptied by hand to reach these
    // checks.
    screen->fromDate.clear();
    screen->toDate.clear();
    http.clearRequests();
    app.tap(*screen, "btnSearchClicked:");
    // The start date is checked first: with both missing, one alert appears and it names the
    // start.
    EXPECT_EQ(alertMessage(), "Vui lòng chọn từ ngày");
    screen->fromDate = "2016-03-01";
    app.tap(*screen, "btnSearchClicked:");
    EXPECT_EQ(alertMessage(), "Vui lòng chọn đến ngày");
    // Both attempts end on the device, without a request.
    EXPECT_TRUE(requestsTo(kHistoryPath).empty());
}

// The same refusal is given twice. On opening the tab it raises no alert, while after a search the
// driver gets one.
TEST_F(HistoryScreen, ARefusalIsShownInTheRangeModeOnly) {
    auto refusal = json({{"ResponseCode", 0}, {"Description", "Không có dữ liệu"}});
    auto screen = openHistory(refusal);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->tbHistory->numberOfRowsInSection(0), 0);
    EXPECT_EQ(app.alert(), nullptr);

    pick(*screen, "from", -1, -1, -1);
    pick(*screen, "to", -1, -1, -1);
    app.tap(*screen, "btnSearchClicked:");
    app.waitForCalls();
    EXPECT_EQ(alertMessage(), "Không có dữ liệu");
    EXPECT_EQ(screen->tbHistory->numberOfRowsInSection(0), 0);
}

// What the tab shows besides the rows, for each way a list request can end.
TEST_F(HistoryScreen, TheHeaderAndTheEmptyListSayWhatTheListHolds) {
    struct Case {
        const char* name;
        Reply reply;
        int rows;
        std::string takings, words;  // words: in the list's place ("" hidden)
    };
    // The first case totals 5 × 150000 = 750000 although eight records came. The cases share one
    // screen and their order matters: the last one finds no rows because the refusal before it has
    // emptied the list. A failed connection does not remove rows by itself.
    const Case cases[] = {
        {"today's latest five", listOf(records(8)), 5, "5 giao dịch gần nhất · 750.000 VNĐ", ""},
        {"an empty day", listOf(nlohmann::json::array()), 0, "", "Chưa có giao dịch nào."},
        {"a refusal", json({{"ResponseCode", 0}, {"Description", "Không có dữ liệu"}}), 0, "", "Không có dữ liệu"},
        {"no answer", Reply{503, "text/plain", "down"}, 0, "", "Không thể kết nối tới máy chủ. Vui lòng thử lại."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        main->setTabbarIndex(MainViewController::kPaymentTab);  // each comes into view afresh
        app.settle();
        auto screen = openHistory(c.reply);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->tbHistory->numberOfRowsInSection(0), c.rows);
        EXPECT_EQ(screen->lbTakings->text(), c.takings);
        // The text stands in place of the list, so the label is hidden whenever there are rows to
        // show.
        EXPECT_EQ(screen->lbEmptyList->isHidden(), c.words.empty());
        EXPECT_EQ(screen->lbEmptyList->text(), c.words);
        EXPECT_EQ(app.alert(), nullptr);  // today's mode alerts nothing
    }
}

TEST_F(HistoryScreen, ListedRowsStayWhenTheServerIsAwayButTheirTakingsGo) {
    auto screen = openHistory(listOf(records(3)));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->lbTakings->text(), "3 giao dịch gần nhất · 450.000 VNĐ");
    main->setTabbarIndex(MainViewController::kPaymentTab);
    app.settle();
    // The return value is not needed, since `screen` is the same controller coming back into view.
    openHistory(Reply{503, "text/plain", "down"});
    // Old rows are still worth reading, so they stay, but a total beside them could pass for
    // today's figure and is cleared. The toast tells of the failure, and the empty-list text stays
    // hidden because there are rows.
    EXPECT_EQ(screen->tbHistory->numberOfRowsInSection(0), 3);
    EXPECT_EQ(screen->lbTakings->text(), "");
    EXPECT_TRUE(screen->lbEmptyList->isHidden());
    EXPECT_EQ(toastText(), BaseViewController::kConnectionFailedMessage);
}

TEST_F(HistoryScreen, RowsAreColouredAndPicturedByStatus) {
    struct Case {
        const char* status;
        const char* amount;
        bool paid;
        std::string line;
    };
    // Statuses above zero are paid; zero, a negative one and a missing one are not. A missing
    // amount reads "0 VNĐ". 9999999999 is larger than a 32-bit integer can hold, so that row also
    // checks the range of the amount. There are five cases because today's mode shows five rows.
    const Case cases[] = {{"0", "150000", false, "150.000 VNĐ"},
                          {"1", "150000", true, "150.000 VNĐ"},
                          {"3", "2500", true, "2.500 VNĐ"},
                          {nullptr, nullptr, false, "0 VNĐ"},
                          {"-1", "9999999999", false, "9.999.999.999 VNĐ"}};
    auto list = nlohmann::json::array();
    int n = 0;
    // The counter goes up before it is used, so the titles run from 1 and row r shows number r +
    // 1.
    for (const auto& c : cases) list.push_back(record(++n, c.status, c.amount));
    auto screen = openHistory(listOf(list));
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->tbHistory->numberOfRowsInSection(0), 5);
    for (int row = 0; row < 5; ++row) {
        const auto& c = cases[row];
        auto shown = cell(*screen, row);
        ASSERT_NE(shown, nullptr) << row;
        EXPECT_EQ(shown->reuseIdentifier(), "HistoryViewCell");
        EXPECT_EQ(shown->lbAmount->text(), c.line) << row;
        // Colour and picture must agree: green with the blue wallet for paid, red with the red
        // wallet for the rest.
        EXPECT_EQ(shown->lbAmount->textColor(), c.paid ? ui::Color::fromRGB255(0, 191, 165) : ui::Color::fromRGB255(255, 0, 0));
        EXPECT_EQ(shown->imgLogo->imageName(), c.paid ? "ic_wallet_blue" : "ic_wallet_red") << row;
        EXPECT_EQ(shown->lbTitle->text(), "Cuốc xe " + std::to_string(row + 1));
        EXPECT_EQ(shown->lbDesc->text(), "Thành công");
    }
}

TEST_F(HistoryScreen, CellsAreReusedWhileScrolling) {
    auto screen = openHistory(listOf(records(40)));
    ASSERT_NE(screen, nullptr);
    // The range mode is needed to have all forty rows in the table.
    pick(*screen, "from", -1, -1, -1);
    pick(*screen, "to", -1, -1, -1);
    app.tap(*screen, "btnSearchClicked:");
    app.waitForCalls();
    ASSERT_EQ(screen->tbHistory->numberOfRowsInSection(0), 40);
    // Cells are told apart by address, so one that is used again for another row is counted once.
    std::set<ui::TableViewCell*> seen;
    // Each step moves by 70, the height of one row, so no row is jumped over.
    for (double y = 0; y <= 40 * 70; y += 70) {
        screen->tbHistory->setContentOffset({0, y});
        for (auto& c : screen->tbHistory->visibleCells()) seen.insert(c.get());
    }
    EXPECT_LT(seen.size(), 20u);  // a screenful of cells serves forty rows
    // A reused cell must be filled anew: the last visible one has to show its own record and not
    // the one it held before.
    auto last = screen->tbHistory->indexPathsForVisibleRows().back();
    EXPECT_EQ(cell(*screen, last.row)->lbTitle->text(), "Cuốc xe " + std::to_string(last.row + 1));
}

// Follows one row to its detail and back, and checks at each stage which id was asked for and what
// the screen shows.
TEST_F(HistoryScreen, ARowOpensTheLastRecordOfItsAnswerAndBackShowsToday) {
    auto screen = openHistory(listOf(records(3)));
    ASSERT_NE(screen, nullptr);
    // Changes the start button's title, so the reset after coming back can be seen.
    pick(*screen, "from", -1, -1, -1);
    // The answer holds two records, and neither the first nor the id asked for decides: the detail
    // takes the last one, T9.
    auto two = nlohmann::json::array({record(2, "1", "1000"), record(9, "0", "250000")});
    http.reply(kHistoryPath, listOf(two));
    http.clearRequests();
    // Row 1 is the second record, so the request carries "T2".
    ASSERT_TRUE(screen->tbHistory->selectRow(1));
    app.waitForCalls();
    auto sent = requestsTo(kHistoryPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json()["Transid"], "T2");

    auto detail = app.top<HistoryDetailView>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->lbMaGiaoDich->text(), "T9");
    EXPECT_EQ(detail->lbNhaCungCap->text(), "KOV");
    EXPECT_EQ(detail->lbDichVu->text(), "Chuyển tiền");
    EXPECT_EQ(detail->lbMoTa->text(), "Cuốc xe 9");
    EXPECT_EQ(detail->lbSoTien->text(), "250.000 VNĐ");
    EXPECT_EQ(detail->lbSotienLogo->text(), "250.000 VNĐ");
    // Status "0" makes the amount red here, by the same rule as in the list.
    EXPECT_EQ(detail->lbSoTien->textColor(), ui::Color::fromRGB255(255, 0, 0));
    EXPECT_EQ(detail->imgLogo->imageName(), "ic_wallet_red");
    EXPECT_EQ(detail->lbSaleAccount->text(), "0912345678");
    EXPECT_EQ(detail->contentScroll->contentSize(), (ui::Size{390, 500}));
    // The two-record answer goes to the detail and must not replace the three rows of the list.
    EXPECT_EQ(screen->listHistory.size(), 3u);

    http.reply(kHistoryPath, listOf(records(3)));
    http.clearRequests();
    detail->backButtonClicked();
    app.waitForCalls();
    // The same controller is on top again, not a new one.
    EXPECT_EQ(app.topScreen(), screen);
    EXPECT_EQ(screen->btnFromDate->title(ui::ControlState::Normal), "Từ ngày");
    EXPECT_EQ(*screen->btnFromDate->titleColor(ui::ControlState::Normal), ui::Color::fromRGB255(188, 188, 188));
    // Coming back sends exactly one request, for today and with "-1" again, so the chosen start
    // date is forgotten.
    ASSERT_EQ(requestsTo(kHistoryPath).size(), 1u);
    EXPECT_EQ(requestsTo(kHistoryPath)[0].json()["FromDate"], "2016-03-05");
    EXPECT_EQ(requestsTo(kHistoryPath)[0].json()["Transid"], "-1");
}

TEST_F(HistoryScreen, ARefusedSingleTransactionOpensNothing) {
    auto screen = openHistory(listOf(records(2)));
    ASSERT_NE(screen, nullptr);
    // A refusal for a single transaction is shown as an alert, unlike a refusal of today's list,
    // because the driver has just tapped the row.
    http.reply(kHistoryPath, json({{"ResponseCode", -2}, {"Description", "Giao dịch không tồn tại"}}));
    ASSERT_TRUE(screen->tbHistory->selectRow(0));
    app.waitForCalls();
    EXPECT_EQ(alertMessage(), "Giao dịch không tồn tại");
    EXPECT_EQ(app.topScreen(), screen);
    // The list is neither emptied nor reloaded by the failed request.
    EXPECT_EQ(screen->listHistory.size(), 2u);
}

TEST_F(HistoryScreen, TheDetailsHomeButtonShowsThePaymentTab) {
    auto screen = openHistory(listOf(records(1)));
    ASSERT_NE(screen, nullptr);
    http.reply(kHistoryPath, listOf(nlohmann::json::array({record(1, "1", "250000")})));
    screen->tbHistory->selectRow(0);
    app.waitForCalls();
    auto detail = app.top<HistoryDetailView>();
    ASSERT_NE(detail, nullptr);
    // A paid record gives the detail its other look: green amount and blue wallet.
    EXPECT_EQ(detail->lbSoTien->textColor(), ui::Color::fromRGB255(0, 191, 165));
    EXPECT_EQ(detail->imgLogo->imageName(), "ic_wallet_blue");
    app.tap(*detail, "btnHomeClicked:");
    app.settle();
    // The button changes the tab and leaves the history tab's own stack of screens alone, which is
    // why the detail is found again below.
    EXPECT_EQ(main->tabBarController->selectedIndex(), MainViewController::kPaymentTab);
    main->setTabbarIndex(MainViewController::kHistoryTab);
    app.settle();
    EXPECT_EQ(app.topScreen(), detail);  // still open on its tab
}

TEST_F(HistoryScreen, HistoryLayoutsHaveEveryOutletAndAction) {
    // The check returns a list of problems, so comparing with an empty list makes a failure print
    // the names of what is missing.
    EXPECT_EQ(std::make_shared<HistoryViewController>()->verifyLayout(), std::vector<std::string>{});
    EXPECT_EQ(std::make_shared<HistoryDetailView>()->verifyLayout(), std::vector<std::string>{});
    // Cells are created from their own layout, so they are checked apart from the two screens.
    auto cellOf = HistoryViewCell::create();
    EXPECT_EQ(cellOf->layoutProblems(), std::vector<std::string>{});
    EXPECT_EQ(cellOf->checkLayout(std::string("HistoryViewCell")), std::vector<std::string>{});
    // The height of 70 must match the row height of the table, or cells and rows would not line
    // up.
    EXPECT_EQ(cellOf->frame().size, (ui::Size{390, 70}));
}
