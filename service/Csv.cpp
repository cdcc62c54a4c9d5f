#include "service/Csv.h"

CsvWriter::CsvWriter(bool byteOrderMark) {
    if (byteOrderMark) text_ = "\xEF\xBB\xBF";
}

namespace {

// A sign and digits only: a spreadsheet reads it as a number, never as a formula.
bool plainInteger(std::string_view value) {
    if (!value.empty() && (value.front() == '-' || value.front() == '+')) value.remove_prefix(1);
    return !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string CsvWriter::field(std::string_view raw) {
    // A text that a spreadsheet would run as a formula (an "=HYPERLINK(…)" in a description sent
    // by someone else) is kept as a text: a leading apostrophe, as typed in a cell to the same end.
    std::string guarded;
    std::string_view value = raw;
    if (!raw.empty() && std::string_view("=+-@\t\r").find(raw.front()) != std::string_view::npos &&
        !plainInteger(raw)) {
        guarded.reserve(raw.size() + 1);
        guarded.push_back('\'');
        guarded.append(raw);
        value = guarded;
    }
    const bool edgeSpace = !value.empty() && (value.front() == ' ' || value.back() == ' ' || value.front() == '\t' ||
                                              value.back() == '\t');
    if (value.find_first_of(",\"\r\n") == std::string_view::npos && !edgeSpace) return std::string(value);
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

void CsvWriter::addRecord(const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) text_ += ',';
        text_ += field(fields[i]);
    }
    text_ += "\r\n";
}
