#pragma once
// The body of a "/history" answer whose transactions are read from the database cursor while
// the answer is being sent, a part at a time: a long list is never held whole, neither as rows
// nor as text. The bytes are those of the envelope with its "DataInfo" (the list as a JSON text)
// serialized in one piece.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/Database.h"

namespace sandbox {

class HistoryList {
public:
    explicit HistoryList(Database& db) : reader_(db.reader()) {}

    // The connection the list is read on, for the checks before the query.
    Reader& reader() { return reader_; }
    // The transactions of `saleAccount` (of `username` unless empty) between the two days, newest
    // first; or, with `transid`, that one transaction.
    void query(const std::string& saleAccount, const std::string& username, const std::string& fromDay,
               const std::string& toDay, std::optional<std::int64_t> transid);
    bool empty() const { return !hasRow_; }

    // The envelope the list goes into as its "DataInfo".
    void setEnvelope(const nlohmann::json& envelope);
    // Appends the answer's next part, at least `size` bytes unless it is the last; false once
    // everything has been given. Throws DatabaseError when the cursor fails.
    bool nextPart(std::string& out, std::size_t size);
    // The last part has been given.
    bool finished() const { return stage_ == Stage::Done; }

private:
    void appendRow(std::string& out);

    Reader reader_;
    std::optional<Statement> rows_;
    bool hasRow_ = false;
    enum class Stage { Head, Rows, Done } stage_ = Stage::Head;
    std::string head_, tail_;  // the envelope's text before and after the list's text
    std::string row_;          // one row's text, before it is escaped into the list
};

}  // namespace sandbox
