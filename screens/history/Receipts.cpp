/*
 * Builds the receipt of one history record. The record's code becomes a display line, that line
 * loses its bidi controls, and only then is the file name derived from it, so the name follows the
 * code as shown. Fields the record lacks become empty text rather than an error.
 */
#include "screens/history/Receipts.h"

#include "platform/BidiText.h"
#include "screens/history/StatusStyle.h"
#include "service/IntegerValue.h"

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
        // A dash goes in only after a name character: the three characters between "PG" and
        // "98765" in "PG - 98765" leave one dash, and leading separators leave none. Bytes of
        // accented letters count as separators.
        if (isNameChar(c)) name += c;
        else if (!name.empty() && name.back() != '-') name += '-';
    }
    while (!name.empty() && name.back() == '-') name.pop_back();
    // "PG" alone: the transaction has no code.
    if (name.empty() || name == "PG") return "bien-lai";
    return name;
}

platform::Receipt ofTransaction(const History& t) {
    platform::Receipt r;
    r.title = kTitle;
    r.amount = status_style::amountLine(integerFromText(t.amount().value_or("")));
    r.paid = status_style::isPaid(t.status());
    r.code = platform::withoutBidiControls(codeLine(t.transid().value_or("")));
    r.rows = {{"Thời gian", t.transdate().value_or("")},
              {"Dịch vụ", kService},
              {"Tài khoản bán", t.username().value_or("")},
              {"Trạng thái", t.statusname().value_or("")}};
    for (auto& row : r.rows) row.value = platform::withoutBidiControls(row.value);
    r.fileName = fileNameFor(r.code);
    return r;
}

}  // namespace receipts
