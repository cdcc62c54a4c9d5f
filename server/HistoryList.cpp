#include "server/HistoryList.h"

#include <cstdio>
#include <string_view>

namespace sandbox {

namespace {

// Whether `text` is UTF-8 as the JSON serializer accepts it: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool validUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        if (c < 0x80) length = 1;
        else if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c == 0xE0) length = 3, low = 0xA0;
        else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) length = 3;
        else if (c == 0xED) length = 3, high = 0x9F;
        else if (c == 0xF0) length = 4, low = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) length = 4;
        else if (c == 0xF4) length = 4, high = 0x8F;
        else return false;
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

// `text` as the content of a JSON string, escaped exactly as the JSON serializer escapes it (the
// client's parse is the judge, and the bytes stay those of an answer serialized whole). Texts
// that are not valid UTF-8 (only ever written into the file by hand) get the serializer's
// replacement characters instead of failing an answer already under way.
void appendEscaped(std::string& out, std::string_view text) {
    if (!validUtf8(text)) {
        const std::string quoted =
            nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        out.append(quoted, 1, quoted.size() - 2);
        return;
    }
    std::size_t plain = 0;  // start of the bytes that go as they are
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default: {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", c);
                out += code;
            }
        }
    }
    out.append(text, plain, text.size() - plain);
}

// A text appendEscaped() made, escaped once more: valid UTF-8 without control characters, so
// only its quotes and backslashes change.
void appendEscapedAgain(std::string& out, std::string_view escaped) {
    std::size_t plain = 0;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c != '"' && c != '\\') continue;
        out.append(escaped, plain, i - plain);
        out += '\\';
        out += c;
        plain = i + 1;
    }
    out.append(escaped, plain, escaped.size() - plain);
}

}  // namespace

void HistoryList::query(const std::string& saleAccount, const std::string& username, const std::string& fromDay,
                        const std::string& toDay, std::optional<std::int64_t> transid) {
    // trans_day is the day of transdate, so the index (saleaccount, trans_day, transdate, transid,
    // then the other columns) gives the rows newest first as they are read: no sort, nothing
    // gathered first, and no lookups of the table's rows in between.
    std::string sql =
        "SELECT amount, status, transdate, mscode, statusname, saleaccount, username, transid, desc FROM transactions "
        "WHERE saleaccount = ?1 AND (?2 = '' OR username = ?2) ";
    if (transid)
        sql += "AND transid = ?3";
    else
        sql += "AND trans_day BETWEEN ?3 AND ?4 ORDER BY trans_day DESC, transdate DESC, transid DESC";
    rows_.emplace(reader_.prepare(sql));
    rows_->bind(1, saleAccount).bind(2, username);
    if (transid)
        rows_->bind(3, *transid);
    else
        rows_->bind(3, fromDay).bind(4, toDay);
    hasRow_ = rows_->step();
}

void HistoryList::setEnvelope(const nlohmann::json& envelope) {
    // Serialized with an empty "DataInfo", the envelope splits around it: the key's place follows
    // the serializer's own order.
    nlohmann::json whole = envelope;
    whole["DataInfo"] = "";
    const std::string text = whole.dump();
    const std::string marker = R"("DataInfo":")";
    const auto at = text.find(marker) + marker.size();
    head_ = text.substr(0, at);
    tail_ = text.substr(at);
}

void HistoryList::appendRow(std::string& out) {
    // A row as the serializer writes an object of texts, its keys in its (sorted) order.
    const Statement& s = *rows_;
    row_.clear();
    const auto member = [this](const char* key, std::string_view value) {
        row_ += row_.empty() ? "{\"" : ",\"";
        row_ += key;
        row_ += "\":\"";
        appendEscaped(row_, value);
        row_ += '"';
    };
    member("amount", std::to_string(s.integer(0)));
    member("desc", s.text(8));
    member("mscode", s.text(3));
    member("saleaccount", s.text(5));
    member("status", std::to_string(s.integer(1)));
    member("statusname", s.text(4));
    member("transdate", s.text(2));
    member("transid", std::to_string(s.integer(7)));
    member("username", s.text(6));
    row_ += '}';
    // The list is a JSON text inside the envelope: the row's text is escaped once more.
    appendEscapedAgain(out, row_);
}

bool HistoryList::nextPart(std::string& out, std::size_t size) {
    const std::size_t start = out.size();
    if (stage_ == Stage::Done) return false;
    if (stage_ == Stage::Head) {
        out += head_;
        out += '[';
        stage_ = Stage::Rows;
        if (hasRow_) appendRow(out);
    }
    while (hasRow_ && out.size() - start < size) {
        hasRow_ = rows_->step();
        if (!hasRow_) break;
        out += ',';
        appendRow(out);
    }
    if (!hasRow_) {
        out += ']';
        out += tail_;
        stage_ = Stage::Done;
        rows_.reset();  // the cursor's read ends with the list
    }
    return true;
}

}  // namespace sandbox
