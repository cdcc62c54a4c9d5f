#pragma once
// Reading transactions out of a "/history" answer, and asking the server for one transaction by
// its code (the list's row tap and the result screen's receipt both need the server's record).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "service/History.h"
#include "service/Json.h"

class BaseViewController;

namespace transaction_query {

// The records of an answer's "DataInfo", in order (none when it has no readable list).
std::vector<History> recordsOf(const JSON& response);

// "/history" for `transid` between the two dates, as `screen`'s server call. A refusal shows the
// server's "Description" in the notice alert; otherwise `found` gets the answer's last record
// (every field absent when the answer holds none), while the screen is still there.
void fetch(BaseViewController& screen, const std::string& fromDate, const std::string& toDate,
           const std::optional<std::string>& transid, std::function<void(const History&)> found);

}  // namespace transaction_query
