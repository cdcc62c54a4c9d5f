// A driver's documents: the receipt of a payment and of a listed transaction, the takings in the
// history header, and the CSV export of the list.
#include <cstdio>
#include <fstream>

#include "platform/Documents.h"
#include "screens/history/HistoryDetailView.h"
#include "screens/history/HistoryExport.h"
#include "screens/history/Receipts.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "service/Csv.h"
#include "tests/screens/PaymentScreensFixture.h"
#include "tests/support/TempDir.h"

using namespace screens_test;

namespace {

// One record as the history service lists it. The second character of the id becomes the last
// digit of the minute, so "T3" is dated 10:13 and "98765" is dated 10:18. The id must not be
// empty, since substr(1, 1) throws on an empty string.
nlohmann::json transaction(const std::string& id, const std::string& status, const std::string& amount,
                           const std::string& desc = "Cuốc xe") {
    // Status "0" alone gets the refused wording; any other status is named a success. The username
    // is the account that the receipt and the export show as the sale account.
    return {{"transid", id},        {"desc", desc},           {"transdate", "2016-03-05 10:1" + id.substr(1, 1)},
            {"statusname", status == "0" ? "Thất bại" : "Thành công"}, {"status", status}, {"amount", amount},
            {"username", "0912345678"}};
}

// DataInfo carries the records as JSON text inside the JSON answer, hence the dump() instead of a
// nested array.
Reply listOf(const nlohmann::json& records) { return json({{"ResponseCode", 1}, {"DataInfo", records.dump()}}); }

// Eight transactions of one day; the third and the seventh were refused.
nlohmann::json aDay() {
    // Amounts differ from row to row, so a total shows which rows went into it. The third row lies
    // inside the latest five and the seventh outside them, which puts one refusal in today's view
    // and two in the range.
    return nlohmann::json::array({transaction("T1", "1", "150000"), transaction("T2", "1", "85000"),
                                  transaction("T3", "0", "500000"), transaction("T4", "2", "92000"),
                                  transaction("T5", "1", "100000"), transaction("T6", "1", "40000"),
                                  transaction("T7", "0", "70000"), transaction("T8", "1", "12000")});
}

// The rows of a CSV file as Python's csv module reads them.
std::optional<nlohmann::json> pythonCsvRows(const std::filesystem::path& file) {
    // newline="" hands the line ends to the csv module untouched, and utf-8-sig drops the byte
    // order mark, which would otherwise stick to the first header cell. The rows come back as JSON
    // on standard output; Python's own error text is thrown away.
    const std::string command = "python3 -c 'import csv,json,sys; "
                                "print(json.dumps(list(csv.reader(open(sys.argv[1], newline=\"\", "
                                "encoding=\"utf-8-sig\")))))' '" +
                                file.string() + "' 2>/dev/null";
    // popen runs the command through the shell, which is why the script and the path are quoted
    // separately.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    // fread returns 0 at the end of the output, which ends the loop; a long answer is gathered in
    // pieces of up to 4096 bytes.
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    // The exit status is known only after pclose. A shell that finds no python3 exits with a
    // status other than 0, so the caller gets nullopt and can skip instead of parsing an empty
    // string.
    if (::pclose(pipe) != 0 || out.empty()) return std::nullopt;
    // An array of rows, each an array of strings: csv.reader gives numbers back as text too.
    return nlohmann::json::parse(out);
}

// Puts an in-memory document saver under the payment screens, so a test can tap a save or export
// button and then read what would have been written.
class DriverDocuments : public PaymentScreens {
protected:
    // The base fixture is set up first, then the saver goes into the environment. The fixture
    // keeps its own shared pointer, so the saved documents stay readable even when a test sets the
    // environment's pointer to null.
    void SetUp() override {
        PaymentScreens::SetUp();
        platform::environment().documents = saver;
    }
    // The reply is set before the tab is shown, because showing the tab is what sends the list
    // request. The result is null if another screen is on top, so callers check it.
    std::shared_ptr<HistoryViewController> openHistory(const Reply& reply) {
        http.reply(kHistoryPath, reply);
        main->setTabbarIndex(MainViewController::kHistoryTab);
        app.waitForCalls();
        return app.top<HistoryViewController>();
    }
    // The range mode for the dates already chosen: a date button tapped, its popup closed, search.
    void searchTheRange(HistoryViewController& screen, const Reply& reply) {
        // The answer has to be in place before the search is tapped. The ASSERT lines below leave
        // this helper alone when they fail, not the test that called it, and they are allowed here
        // because the function returns void.
        http.reply(kHistoryPath, reply);
        ASSERT_TRUE(screen.btnFromDate->tap());
        app.settle();
        ASSERT_NE(screen.presentedViewController(), nullptr);
        // Closing the popup without a choice keeps both dates as they were. After opening the tab
        // that is today at both ends, so the search asks for 2016-03-05 to 2016-03-05.
        screen.presentedViewController()->dismiss(false);
        app.settle();
        app.tap(screen, "btnSearchClicked:");
        app.waitForCalls();
    }
    // Selecting a row asks the server again for that one transaction. The row therefore decides
    // which id is sent, while `record` decides what the detail shows; callers pass a matching
    // pair.
    std::shared_ptr<HistoryDetailView> openDetail(HistoryViewController& list, int row, const nlohmann::json& record) {
        http.reply(kHistoryPath, listOf(nlohmann::json::array({record})));
        list.tbHistory->selectRow(row);
        app.waitForCalls();
        return app.top<HistoryDetailView>();
    }

    // GoogleTest builds a new fixture object for each test, so the counts of saved receipts and
    // files start from zero every time.
    std::shared_ptr<platform::MemoryDocumentSaver> saver = std::make_shared<platform::MemoryDocumentSaver>();
};

}  // namespace

// Checks single fields through the static function first, then whole records through a writer
// object.
TEST(CsvWriter, QuotesOnlyWhatNeedsQuotingAndEndsRecordsWithCrLf) {
    struct Case {
        std::string value, field;
    };
    // Quotes go around a value with a comma, a quote, a line break or a leading space, and inner
    // quotes are doubled. An apostrophe goes before a leading =, @ or tab, and before a + or -
    // that does not start a plain number: "-5000" stays, "-2+3" becomes "'-2+3". The apostrophe is
    // added before the quoting, so in the HYPERLINK case it sits inside the quotes. The sign
    // counts at the start only, hence "a=b" is unchanged.
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {" padded", "\" padded\""},
        {"Cuốc xe Hà Nội", "Cuốc xe Hà Nội"},
        // Formulas stay texts; numbers stay numbers.
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"+1+2", "'+1+2"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
        {"\tcmd", "'\tcmd"},
        {"-", "'-"},
        {"-5000", "-5000"},
        {"+84912345678", "+84912345678"},
        {"a=b", "a=b"},
    };
    for (const auto& c : cases) EXPECT_EQ(CsvWriter::field(c.value), c.field) << c.value;

    CsvWriter csv;
    csv.addRecord({"a", "b,c"});
    csv.addRecord({"1"});
    // The byte order mark comes once, before the first record. The literal is split after \xBF
    // because the "a" that follows is a hex digit and would be read as part of the escape.
    EXPECT_EQ(csv.text(), "\xEF\xBB\xBF" "a,\"b,c\"\r\n1\r\n");
    // With false there is no mark, so a writer without records gives an empty text.
    EXPECT_EQ(CsvWriter(false).text(), "");
}

TEST(Receipts, FileNamesKeepTheCodesLettersAndDigitsOnly) {
    // A run of other characters becomes one hyphen: in "PG - T 12/3" the " - ", the space and the
    // slash each turn into one, giving "PG-T-12-3". No dot or slash survives, so a code cannot
    // name another folder. The two bytes of "ã" also make a single hyphen, while the underscore
    // stays. Without a code after the prefix, the fixed name "bien-lai" is used.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"PG - 98765", "PG-98765"},
        {"PG - ../../etc/passwd", "PG-etc-passwd"},
        {"PG - T 12/3", "PG-T-12-3"},
        {"PG - ", "bien-lai"},
        {"", "bien-lai"},
        {"PG - Mã_7", "PG-M-_7"},
    };
    for (const auto& [line, name] : cases) EXPECT_EQ(receipts::fileNameFor(line), name) << line;
}

// Saves one payment's receipt from two screens and expects equal results. The result screen has to
// fetch the record first; the detail screen already holds it.
TEST_F(DriverDocuments, BothScreensSaveThePaymentsReceiptFromTheServersRecord) {
    // The server's record of the payment: the card holder's account in its sale-account field,
    // as the detail screen shows it, and the server's own time.
    const auto paid = transaction("98765", "1", "150000");
    // A null result means the payment never reached its result screen, so the test stops before
    // dereferencing it.
    auto result = payOneTime();
    ASSERT_NE(result, nullptr);
    http.reply(kHistoryPath, listOf(nlohmann::json::array({paid})));
    // Forgets the requests made while paying, so the count below covers the save alone.
    http.clearRequests();
    ASSERT_TRUE(app.tap(*result, "btnSaveReceiptClicked:"));
    ASSERT_TRUE(app.waitForCalls());
    auto asked = requestsTo(kHistoryPath);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].json()["Transid"], "98765");
    // The search window opens the day before today, 2016-03-05, and the transaction is picked out
    // by its id.
    EXPECT_EQ(asked[0].json()["FromDate"], "2016-03-04");
    EXPECT_EQ(asked[0].json()["ToDate"], "2016-03-05");
    ASSERT_EQ(saver->receipts().size(), 1u);
    // Kept as a copy, because it is compared again after a second receipt has been saved.
    const auto fromResult = saver->receipts()[0];
    EXPECT_EQ(fromResult.title, "Biên lai thanh toán");
    EXPECT_EQ(fromResult.amount, "150.000 VNĐ");
    EXPECT_TRUE(fromResult.paid);
    EXPECT_EQ(fromResult.code, "PG - 98765");
    EXPECT_EQ(fromResult.fileName, "PG-98765");
    // The order of the rows counts, as the vectors are compared element by element. The service
    // line reads "Chuyển tiền" and not the record's own description, "Cuốc xe".
    EXPECT_EQ(fromResult.rows, (std::vector<platform::Receipt::Row>{{"Thời gian", paid["transdate"]},
                                                                    {"Dịch vụ", "Chuyển tiền"},
                                                                    {"Tài khoản bán", "0912345678"},
                                                                    {"Trạng thái", "Thành công"}}));
    EXPECT_EQ(toastText(), "Đã lưu biên lai");
    EXPECT_EQ(result->lblAmount->text(), "150.000 VNĐ");  // the screen itself is unchanged
    EXPECT_EQ(app.top<ResultPaymentViewController>(), result);

    // The same payment's receipt from its detail on the history tab: the same receipt.
    http.reply(kHistoryPath, listOf(nlohmann::json::array({paid})));
    // This button leads to the history tab, whose opening sends a list request; the reply set just
    // above answers it.
    app.tap(*result, "btnHistoryClicked:");
    ASSERT_TRUE(app.waitForCalls());
    auto list = app.top<HistoryViewController>();
    ASSERT_NE(list, nullptr);
    auto detail = openDetail(*list, 0, paid);
    ASSERT_NE(detail, nullptr);
    // No wait follows this tap: the receipt is expected at once, built from the record the detail
    // was opened with.
    ASSERT_TRUE(app.tap(*detail, "btnSaveReceiptClicked:"));
    ASSERT_EQ(saver->receipts().size(), 2u);
    // Compares the whole receipt, so title, amount, code, file name and rows must agree between
    // the two screens.
    EXPECT_EQ(saver->receipts()[1], fromResult);
}

// Without a record from the server nothing may be saved, and the driver must be told why. The same
// result screen serves all three cases, so each has to leave it ready for another tap.
TEST_F(DriverDocuments, TheResultScreenSavesNoReceiptWithoutTheServersRecord) {
    auto result = payOneTime();
    ASSERT_NE(result, nullptr);
    struct Case {
        const char* name;
        Reply reply;
        std::string alert;  // empty: a toast instead
    };
    // A refusal passes on the server's Description. An accepted answer with an empty list has no
    // text of its own, so the app supplies one. A 500 status counts as a failed connection.
    const Case cases[] = {
        {"refused", json({{"ResponseCode", 0}, {"Description", "Không tìm thấy giao dịch"}}), "Không tìm thấy giao dịch"},
        {"no record", listOf(nlohmann::json::array()), "Không tìm thấy giao dịch trên máy chủ"},
        {"no answer", Reply{500, "text/plain", "down"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http.reply(kHistoryPath, c.reply);
        ASSERT_TRUE(app.tap(*result, "btnSaveReceiptClicked:"));
        ASSERT_TRUE(app.waitForCalls());
        EXPECT_TRUE(saver->receipts().empty());
        // A failed connection shows a passing toast and no alert, so the two ways of telling are
        // checked against each other.
        if (c.alert.empty()) {
            EXPECT_EQ(app.alert(), nullptr);
            EXPECT_EQ(toastText(), BaseViewController::kConnectionFailedMessage);
        } else {
            ASSERT_NE(app.alert(), nullptr);
            EXPECT_EQ(app.alert()->message(), c.alert);
            // The alert has to go before the next round, or the next case would find this one
            // still up.
            app.alert()->tapButton(0L);
        }
        EXPECT_EQ(app.top<ResultPaymentViewController>(), result);
    }
}

// Covers the three ways in which saving itself can end without a file. The server's record is
// found each time, so what differs is the saver's answer.
TEST_F(DriverDocuments, ACancelledSaveSaysNothingAndAFailedOneSaysWhy) {
    auto result = payOneTime();
    ASSERT_NE(result, nullptr);
    http.reply(kHistoryPath, listOf(nlohmann::json::array({transaction("98765", "1", "150000")})));
    // A true result with an empty message stands for a save the user cancelled: no toast and no
    // alert may follow.
    saver->answerWith(true, "");
    ASSERT_TRUE(app.tap(*result, "btnSaveReceiptClicked:"));
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_EQ(toastText(), "");
    EXPECT_EQ(app.alert(), nullptr);

    // With a false result the saver's message is appended to the app's own words.
    saver->answerWith(false, "the folder is read-only");
    ASSERT_TRUE(app.tap(*result, "btnSaveReceiptClicked:"));
    ASSERT_TRUE(app.waitForCalls());
    ASSERT_NE(app.alert(), nullptr);
    EXPECT_EQ(app.alert()->message(), "Không lưu được tệp: the folder is read-only");
    app.alert()->tapButton(0L);

    // With no saver in the environment, the screen must report that the device cannot save files
    // and not use the null pointer.
    platform::environment().documents = nullptr;
    ASSERT_TRUE(app.tap(*result, "btnSaveReceiptClicked:"));
    ASSERT_TRUE(app.waitForCalls());
    ASSERT_NE(app.alert(), nullptr);
    EXPECT_EQ(app.alert()->message(), "Thiết bị này không lưu được tệp");
}

// Opens a paid row and a refused row in turn and compares each receipt with the record behind it.
TEST_F(DriverDocuments, TheDetailScreensReceiptHoldsTheListedTransaction) {
    auto list = openHistory(listOf(aDay()));
    ASSERT_NE(list, nullptr);
    for (const auto& [row, paid] : std::vector<std::pair<int, bool>>{{0, true}, {2, false}}) {
        // The record is copied out of the array, since the array returned by aDay() is gone at the
        // end of this line.
        auto record = aDay()[static_cast<std::size_t>(row)];
        auto detail = openDetail(*list, row, record);
        ASSERT_NE(detail, nullptr) << row;
        ASSERT_TRUE(app.tap(*detail, "btnSaveReceiptClicked:")) << row;
        ASSERT_FALSE(saver->receipts().empty());
        const auto r = saver->receipts().back();
        // The amount is compared with the detail's own label, so screen and receipt must format it
        // alike; the exact texts are checked after the loop.
        EXPECT_EQ(r.amount, detail->lbSoTien->text());
        EXPECT_EQ(r.paid, paid);
        EXPECT_EQ(r.code, "PG - " + record["transid"].get<std::string>());
        EXPECT_EQ(r.rows, (std::vector<platform::Receipt::Row>{{"Thời gian", record["transdate"]},
                                                               {"Dịch vụ", "Chuyển tiền"},
                                                               {"Tài khoản bán", "0912345678"},
                                                               {"Trạng thái", record["statusname"]}}));
        http.reply(kHistoryPath, listOf(aDay()));  // back on the list: today's again
        // Going back sends today's list request. With the single record still set as the reply,
        // the list would shrink to one row and the next round could not select row 2.
        detail->backButtonClicked();
        app.waitForCalls();
        list = app.top<HistoryViewController>();
        ASSERT_NE(list, nullptr);
    }
    // A refused transaction still gets a receipt with its full amount; it differs in `paid` and in
    // the status row.
    EXPECT_EQ(saver->receipts()[0].amount, "150.000 VNĐ");
    EXPECT_EQ(saver->receipts()[1].amount, "500.000 VNĐ");
}

TEST_F(DriverDocuments, TheTakingsSayWhatTheyCountAndLeaveRefusedTransactionsOut) {
    // Today: the five latest rows shown, the refused third one not counted.
    auto screen = openHistory(listOf(aDay()));
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->lbTakings, nullptr);
    ASSERT_EQ(screen->tbHistory->numberOfRowsInSection(0), 5);
    // The five rows are T1 to T5. Without the refused T3 they make 150000 + 85000 + 92000 + 100000
    // = 427000 from four transactions; T4 with status "2" counts as paid.
    EXPECT_EQ(screen->lbTakings->text(), "4 giao dịch gần nhất · 427.000 VNĐ");

    // The range: all eight rows, two refused.
    searchTheRange(*screen, listOf(aDay()));
    ASSERT_EQ(screen->tbHistory->numberOfRowsInSection(0), 8);
    // T6 and T8 add 40000 + 12000 to the 427000 above, giving 479000 from six. In the range mode
    // the words "gần nhất" are left out, since nothing is cut off.
    EXPECT_EQ(screen->lbTakings->text(), "6 giao dịch · 479.000 VNĐ");

    // A refused list request empties the list, and the takings say nothing of it.
    searchTheRange(*screen, json({{"ResponseCode", 0}, {"Description", "Lỗi"}}));
    // In the range mode a refusal raises an alert; it is closed if present, and the header text is
    // read afterwards.
    if (auto a = app.alert()) a->tapButton(0L);
    EXPECT_EQ(screen->lbTakings->text(), "");
}

// Writes the exported bytes to disk and has an independent CSV reader take them apart, so quoting
// is judged by a reader and not by the writer's own rules.
TEST_F(DriverDocuments, TheExportOfARangeReadsBackFieldForField) {
    auto day = aDay();
    // Holds quotes, a comma and characters outside ASCII in one field, so quoting and encoding are
    // tested together.
    day[1]["desc"] = "Cuốc \"đêm\", Hà Nội → Nội Bài";
    day[3]["amount"] = 92000;  // a number as well as a text
    day[4]["desc"] = "=HYPERLINK(\"http://example.com\",\"Xem\")";  // read as a text, not run
    day[5]["amount"] = "-40000";                                     // a refund stays a number
    auto screen = openHistory(listOf(day));
    ASSERT_NE(screen, nullptr);
    searchTheRange(*screen, listOf(day));
    // The export uses the rows already loaded, so the file is expected right after the tap. The
    // range search comes first because today's view would export five rows and not eight.
    ASSERT_TRUE(app.tap(*screen, "btnExportClicked:"));
    ASSERT_EQ(saver->files().size(), 1u);
    const auto file = saver->files()[0];
    // Both ends of the range are the same day, so the name holds one date.
    EXPECT_EQ(file.fileName, "giao-dich-2016-03-05.csv");
    EXPECT_EQ(file.bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(toastText(), "Đã xuất tệp");

    testsupport::TempDir dir("farepay-csv");
    const auto path = dir.path() / file.fileName;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Python opens it. Binary mode keeps the CR LF line ends as they are.
    std::ofstream(path, std::ios::binary) << file.bytes;
    auto rows = pythonCsvRows(path);
    // The checks on the name, the byte order mark and the toast have run by now; the skip drops
    // the comparison of the rows.
    if (!rows) GTEST_SKIP() << "python3 with its csv module is not available";
    // Eight transactions and the header row.
    ASSERT_EQ(rows->size(), 9u);
    EXPECT_EQ((*rows)[0], nlohmann::json::parse(
                              R"(["Mã giao dịch","Thời gian","Mô tả","Số tiền","Trạng thái","Tài khoản bán"])"));
    for (std::size_t r = 0; r < day.size(); ++r) {
        const auto& sent = day[r];
        // CSV has no types, so the amount sent as the number 92000 is expected as the text
        // "92000", like the others.
        const std::string amount = sent["amount"].is_string() ? sent["amount"].get<std::string>()
                                                              : std::to_string(sent["amount"].get<int>());
        const std::string desc = sent["desc"].get<std::string>();
        // Row 0 is the header, so record r is read at r + 1. The description starting with "="
        // comes back with its apostrophe, while the refund "-40000" comes back unchanged.
        EXPECT_EQ((*rows)[r + 1], nlohmann::json::array({sent["transid"], sent["transdate"],
                                                         desc[0] == '=' ? "'" + desc : desc, amount,
                                                         sent["statusname"], sent["username"]}))
            << r;
    }
}

TEST_F(DriverDocuments, TodaysExportHoldsTheFiveRowsShownAndAnEmptyListExportsNothing) {
    auto screen = openHistory(json({{"ResponseCode", 1}, {"DataInfo", "[]"}}));
    ASSERT_NE(screen, nullptr);
    // An empty list still lets the button be tapped, but the answer is an alert and no file.
    ASSERT_TRUE(app.tap(*screen, "btnExportClicked:"));
    EXPECT_TRUE(saver->files().empty());
    ASSERT_NE(app.alert(), nullptr);
    EXPECT_EQ(app.alert()->message(), "Không có giao dịch nào để xuất");
    app.alert()->tapButton(0L);

    // The history tab has to be left first: coming back into view is what makes it ask for the
    // list again.
    main->setTabbarIndex(MainViewController::kPaymentTab);
    app.settle();
    screen = openHistory(listOf(aDay()));
    ASSERT_TRUE(app.tap(*screen, "btnExportClicked:"));
    ASSERT_EQ(saver->files().size(), 1u);
    // The screen keeps all eight records and shows five, so the export must be given the number of
    // rows shown and not the length of the list.
    EXPECT_EQ(saver->files()[0].bytes, historyCsv(screen->listHistory, 5));
}

TEST(HistoryExport, NamesTheFileAfterItsDays) {
    // Equal ends give one date, different ends give both joined by "-den-". Slashes and dots are
    // dropped and not replaced, so "2016/../03" shortens to "201603", while hyphens stay.
    EXPECT_EQ(historyCsvName("2016-03-05", "2016-03-05"), "giao-dich-2016-03-05.csv");
    EXPECT_EQ(historyCsvName("2016-03-01", "2016-03-05"), "giao-dich-2016-03-01-den-2016-03-05.csv");
    EXPECT_EQ(historyCsvName("2016/../03", "2016-03-05"), "giao-dich-201603-den-2016-03-05.csv");
}
