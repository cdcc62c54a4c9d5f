#pragma once
// A payment request as both payment screens send it: written to the payment journal before it
// goes out (not sent when that fails), settled by its answer, and when the answer is lost (the
// request may have reached the server) checked against the server's history instead of being
// shown as nothing. While a payment's outcome is unknown the same payment is checked, never sent
// again; it is told "not done" only once its settle window has passed without a record.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/BaseViewController.h"
#include "service/PaymentJournal.h"
#include "service/PaymentReconciler.h"

class JournaledPayment : public std::enable_shared_from_this<JournaledPayment> {
  public:
    static constexpr const char* kNotDone = "Giao dịch chưa được thực hiện. Bạn có thể thanh toán lại.";
    static constexpr const char* kUndetermined =
        "Chưa xác định được kết quả giao dịch. Vui lòng kiểm tra lịch sử giao dịch trước khi thanh toán lại.";
    // The journal entry could not be written, so nothing was sent.
    static constexpr const char* kNotWritten =
        "Không lưu được giao dịch trên máy nên chưa gửi thanh toán. Vui lòng thử lại.";

    // What the screen shows for each end.
    struct Screen {
        std::function<void(const std::string& transid)> paid;  // as after an accepted payment
        std::function<void(const JSON& response)> refused;     // the server said no
        std::function<void(bool checking)> checking;           // a check starts or ends
        std::function<void()> notPaid;                         // certainly not charged
        // Not known (yet): the message, with the records that could be the charge.
        std::function<void(const std::string& message)> undetermined;
        std::function<void()> notSent;                         // it never reached the server (told already)
    };

    explicit JournaledPayment(Screen screen) : screen_(std::move(screen)) {}

    // The payment of `code` (a one-time code or a card serial) for the logged-in account.
    static JournalEntry describe(JournalEntry::Kind kind, std::int64_t amount, const std::string& holderAccount,
                                 const std::string& code);
    // kUndetermined, followed by the records that could be the charge ("PG - code, time").
    static std::string undeterminedMessage(const std::vector<PaymentCandidate>& candidates);

    // Starts checking the unresolved entry like this payment, if there is one: true then, and the
    // payment must not be sent.
    bool checkFirst(const JournalEntry& like);
    // Journals the payment and sends it with `send` as `owner`'s server call (or checks the
    // unresolved one like it instead). Nothing is sent while a check runs, nor when the journal
    // cannot be written.
    void pay(BaseViewController& owner, const JournalEntry& like, const BaseViewController::Call& send);

    bool isChecking() const { return reconciler_ != nullptr; }

  private:
    void answered(std::int64_t id, const JournalEntry& like, const JSON& response);
    // The call ended with an error (logged already): before the server, as any call ends on
    // `screen`; after it may have reached the server, checked.
    void failed(std::int64_t id, const Error& error, const std::shared_ptr<BaseViewController>& screen);
    void unknown(std::int64_t id);
    // `onNotPaid` replaces the not-paid message (a refusal that the check could not explain).
    void check(std::int64_t id, std::function<void()> onNotPaid = nullptr);
    void tellPaid(std::int64_t id, const std::string& transid);

    Screen screen_;
    std::shared_ptr<PaymentReconciler> reconciler_;
};
