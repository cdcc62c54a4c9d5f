#include "service/Csv.h"

CsvWriter::CsvWriter(bool byteOrderMark) {
    if (byteOrderMark) text_ = "\xEF\xBB\xBF";
}

std::string CsvWriter::field(std::string_view value) {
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
