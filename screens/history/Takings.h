#pragma once
// The takings of a list of transactions: how many were paid (status 1 or above) and their sum.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "service/History.h"

struct Takings {
    int count = 0;
    std::int64_t total = 0;
    bool operator==(const Takings&) const = default;
};

// Over the first `rows` records (the ones the list shows).
Takings takingsOf(const std::vector<History>& records, std::size_t rows);
// "4 giao dịch · 427.000 VNĐ", the amount as the list shows amounts.
std::string takingsLine(const Takings& takings);
