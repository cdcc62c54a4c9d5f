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
// What the header says: "4 giao dịch · 427.000 VNĐ" for a searched range, "4 giao dịch gần nhất
// · 427.000 VNĐ" for `latest` (the newest rows of today only), the amount as the list shows it.
std::string takingsLine(const Takings& takings, bool latest);
