/*
 * Counts and sums the paid records among the first rows of a list, and words the result for
 * display.
 */
#include "screens/history/Takings.h"

#include <algorithm>

#include "screens/history/StatusStyle.h"
#include "service/IntegerValue.h"

Takings takingsOf(const std::vector<History>& records, std::size_t rows) {
    Takings t;
    // Capped at the list's size: 20 rows asked of 3 records reads 3.
    const std::size_t n = std::min(rows, records.size());
    for (std::size_t r = 0; r < n; ++r) {
        if (!status_style::isPaid(records[r].status())) continue;
        ++t.count;
        t.total += integerFromText(records[r].amount().value_or(""));
    }
    return t;
}

std::string takingsLine(const Takings& t, bool latest) {
    return std::to_string(t.count) + (latest ? " giao dịch gần nhất · " : " giao dịch · ") +
           status_style::amountLine(t.total);
}
