#pragma once
// The history list's view of the payment journal: payments of the logged-in account whose
// outcome is still unknown, shown above the server's records and marked "Đang xác minh" while
// their settle window runs, "Chưa xác định" after it, until a check against the server's history
// settles them. Each time the list comes into view it checks them once, and tells the driver
// what that settles.

#include <functional>
#include <memory>
#include <vector>

#include "screens/history/HistoryViewCell.h"
#include "service/PaymentJournal.h"
#include "service/PaymentReconciler.h"

class UnresolvedPayments {
  public:
    static constexpr const char* kMark = "Đang xác minh";
    static constexpr const char* kUndeterminedMark = "Chưa xác định";

    UnresolvedPayments() = default;
    ~UnresolvedPayments() {
        if (check_) check_->cancel();  // its answer is still written down, but not reported here
    }
    UnresolvedPayments(const UnresolvedPayments&) = delete;
    UnresolvedPayments& operator=(const UnresolvedPayments&) = delete;

    // Reads the journal again and checks what is unresolved; `changed` runs when a check has
    // settled an entry (the rows are read again by then).
    void refresh(std::function<void()> changed);

    int count() const { return static_cast<int>(entries_.size()); }
    // Fills the cell for `row` when the row is one of these; false for the rows after them.
    bool fill(HistoryViewCell& cell, int row) const;

  private:
    void reload();

    std::vector<JournalEntry> entries_;
    std::shared_ptr<PaymentReconciler> check_;
    bool again_ = false;  // asked again while a check was out
};
