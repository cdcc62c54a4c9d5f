#pragma once
// The listed transactions as a CSV file for bookkeeping: one header row, then per record its
// code, time (as sent), description, amount (a plain integer), status text and sale account.

#include <cstddef>
#include <string>
#include <vector>

#include "service/History.h"

// Over the first `rows` records (the ones the list shows).
std::string historyCsv(const std::vector<History>& records, std::size_t rows);
// "giao-dich-2016-03-05.csv" for one day, "giao-dich-2016-03-01-den-2016-03-05.csv" for a range.
std::string historyCsvName(const std::string& fromDate, const std::string& toDate);
