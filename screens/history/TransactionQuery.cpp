/*
 * Asks the server for one transaction and digs its record out of the answer. The request goes out
 * as the screen's own server call; the answer is first tested for refusal, then its list is read
 * and the last record passed on. A refused answer ends in an alert, without calling the callback.
 */
#include "screens/history/TransactionQuery.h"

#include <memory>

#include "app/BaseViewController.h"
#include "service/IntegerValue.h"

namespace transaction_query {

std::vector<History> recordsOf(const JSON& response) {
    if (!response.is_object()) return {};
    auto it = response.find("DataInfo");
    return it == response.end() ? std::vector<History>{} : historiesFromDataInfo(*it);
}

void fetch(BaseViewController& screen, const std::string& fromDate, const std::string& toDate,
           const std::optional<std::string>& transid, std::function<void(const History&)> found) {
    // Held weakly, so a pending call does not keep a closed screen alive; an answer that comes
    // after it is dropped.
    std::weak_ptr<BaseViewController> weak =
        std::static_pointer_cast<BaseViewController>(screen.shared_from_this());
    screen.callServer(
        [fromDate, toDate, transid](BackendManager& backend, CompletionHandler handler) {
            backend.getHistoryWithCompletionHandler("", fromDate, toDate, transid, std::move(handler));
        },
        [weak, found = std::move(found)](const JSON& response) {
            auto self = weak.lock();
            if (!self) return;
            if (integerValue(response, "ResponseCode") <= 0) {
                self->showAlertView(textValue(response, "Description"));
                return;
            }
            auto records = recordsOf(response);
            if (found) found(records.empty() ? History() : records.back());
        });
}

}  // namespace transaction_query
