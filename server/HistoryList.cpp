#include "server/HistoryList.h"

namespace sandbox {

namespace {

// The text of a JSON string's content, without its quotes; texts that are not valid UTF-8 (only
// ever written by hand into the file) get replacement characters instead of failing mid-answer.
std::string escaped(const std::string& text) {
    const std::string quoted = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return quoted.substr(1, quoted.size() - 2);
}

}  // namespace

void HistoryList::query(const std::string& saleAccount, const std::string& username, const std::string& fromDay,
                        const std::string& toDay, std::optional<std::int64_t> transid) {
    // trans_day is the day of transdate, so the index (saleaccount, trans_day, transdate, transid)
    // gives the rows newest first as they are read: no sort, nothing gathered first.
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
    const Statement& s = *rows_;
    const nlohmann::json row = {{"amount", std::to_string(s.integer(0))},
                                {"status", std::to_string(s.integer(1))},
                                {"transdate", s.text(2)},
                                {"mscode", s.text(3)},
                                {"statusname", s.text(4)},
                                {"saleaccount", s.text(5)},
                                {"username", s.text(6)},
                                {"transid", std::to_string(s.integer(7))},
                                {"desc", s.text(8)}};
    // The list is a JSON text inside the envelope: each row's text is escaped once more.
    out += escaped(row.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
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
