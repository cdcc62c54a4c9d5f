/*
 * Builds the text of a CSV export and a file name for it, without writing anything. Missing fields
 * become empty cells, except the amount, which goes through integerFromText and comes out as a
 * number.
 */
#include "screens/history/HistoryExport.h"

#include <algorithm>

#include "service/Csv.h"
#include "service/IntegerValue.h"

namespace {

// Dates come from the picker, but only digits and "-" go into a file name.
std::string dateForName(const std::string& date) {
    std::string out;
    // Anything else is dropped, so no slash or dot from a date can reach the file name.
    for (char c : date)
        if ((c >= '0' && c <= '9') || c == '-') out += c;
    return out;
}

}  // namespace

std::string historyCsv(const std::vector<History>& records, std::size_t rows) {
    CsvWriter csv;
    csv.addRecord({"Mã giao dịch", "Thời gian", "Mô tả", "Số tiền", "Trạng thái", "Tài khoản bán"});
    // Asking for more rows than there are records stops at the last one.
    const std::size_t n = std::min(rows, records.size());
    for (std::size_t r = 0; r < n; ++r) {
        const History& h = records[r];
        csv.addRecord({h.transid().value_or(""), h.transdate().value_or(""), h.desc().value_or(""),
                       std::to_string(integerFromText(h.amount().value_or(""))), h.statusname().value_or(""),
                       h.username().value_or("")});
    }
    return csv.text();
}

std::string historyCsvName(const std::string& fromDate, const std::string& toDate) {
    const std::string from = dateForName(fromDate), to = dateForName(toDate);
    // With no dates at all the name is giao-dich-tat-ca.csv.
    if (from == to || to.empty()) return "giao-dich-" + (from.empty() ? std::string("tat-ca") : from) + ".csv";
    return "giao-dich-" + from + "-den-" + to + ".csv";
}
