#pragma once
// CSV as spreadsheets read it (RFC 4180): records end with CRLF, a field that holds a comma, a
// quote, a line break or spaces at either end is put in quotes with its quotes doubled. Texts
// are UTF-8; with a byte-order mark first, spreadsheets take them as UTF-8 and not as the
// locale's code page. A field that begins as a formula does (=, +, -, @, a tab or a carriage
// return) gets an apostrophe before it, unless it is a plain integer such as -5000.

#include <string>
#include <string_view>
#include <vector>

class CsvWriter {
public:
    explicit CsvWriter(bool byteOrderMark = true);

    void addRecord(const std::vector<std::string>& fields);
    const std::string& text() const { return text_; }

    // One field as it stands in a record.
    static std::string field(std::string_view value);

private:
    std::string text_;
};
