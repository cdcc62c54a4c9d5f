#include "screens/history/Receipts.h"

#include "platform/BidiText.h"

namespace receipts {

namespace {

bool isNameChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

}  // namespace

std::string codeLine(const std::string& code) { return "PG - " + code; }

std::string fileNameFor(const std::string& line) {
    std::string name;
    for (char c : line) {
        if (isNameChar(c)) name += c;
        else if (!name.empty() && name.back() != '-') name += '-';
    }
    while (!name.empty() && name.back() == '-') name.pop_back();
    // "PG" alone: the transaction has no code.
    if (name.empty() || name == "PG") return "bien-lai";
    return name;
}

platform::Receipt make(const Fields& f) {
    platform::Receipt r;
    r.title = kTitle;
    r.amount = f.amountLine;
    r.paid = f.paid;
    r.code = platform::withoutBidiControls(f.codeLine);
    r.rows = {{"Thời gian", f.time}, {"Dịch vụ", f.service}, {"Tài khoản bán", f.sellerAccount},
              {"Trạng thái", f.status}};
    for (auto& row : r.rows) row.value = platform::withoutBidiControls(row.value);
    r.fileName = fileNameFor(f.codeLine);
    return r;
}

}  // namespace receipts
