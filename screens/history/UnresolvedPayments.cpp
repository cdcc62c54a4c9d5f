#include "screens/history/UnresolvedPayments.h"

#include <algorithm>
#include <chrono>

#include "screens/history/StatusStyle.h"
#include "screens/payment/InterruptedPayments.h"
#include "service/BackendManager.h"
#include "service/InputRules.h"

namespace {
PaymentJournal journal() { return PaymentJournal(BackendManager::ShareInstance()->prefs); }
}  // namespace

void UnresolvedPayments::reload() {
    entries_.clear();
    const auto account = BackendManager::ShareInstance()->account;
    if (!account) return;
    for (auto& e : journal().entries())
        if (e.unresolved() && e.saleAccount == *account) entries_.push_back(std::move(e));
    // The newest first, as the server lists its records.
    std::reverse(entries_.begin(), entries_.end());
}

void UnresolvedPayments::refresh(std::function<void()> changed) {
    reload();
    if (entries_.empty()) return;
    if (check_) {  // one check at a time: the next one follows it
        again_ = true;
        return;
    }
    // What this try settles is told to the driver as well as shown here.
    auto settled = std::make_shared<bool>(false);
    check_ = PaymentReconciler::checkAll(
        journal(), PaymentReconciler::sourceOf(BackendManager::ShareInstance()), PaymentReconciler::Tries::Once,
        [settled](const PaymentReconciler::Outcome& o) {
            if (o.result == PaymentReconciler::Result::Unresolved) return;
            *settled = true;
            if (auto entry = journal().find(o.id)) interrupted_payments::tell(*entry, o);
        },
        [this, changed, settled] {
            check_.reset();
            if (*settled) {
                reload();
                if (changed) changed();
            }
            if (again_) {
                again_ = false;
                refresh(changed);
            }
        });
}

bool UnresolvedPayments::fill(HistoryViewCell& cell, int row) const {
    if (row < 0 || row >= count()) return false;
    const JournalEntry& e = entries_[static_cast<std::size_t>(row)];
    const auto sent = std::chrono::system_clock::from_time_t(static_cast<std::time_t>(e.sentAt));
    if (cell.lbDate) cell.lbDate->setText(InputRules::dateString(sent, "yyyy-MM-dd HH:mm:ss"));
    if (cell.lbTitle) cell.lbTitle->setText("Thanh toan");
    // Checked within its settle window, or past it and still not known.
    if (cell.lbDesc) cell.lbDesc->setText(PaymentReconciler::windowPassed(e) ? kUndeterminedMark : kMark);
    if (cell.imgLogo) cell.imgLogo->setImageName(status_style::kPaidImage);
    if (cell.lbAmount) {
        cell.lbAmount->setTextColor(ui::Color::fromRGB255(136, 136, 136));  // neither paid nor refused yet
        cell.lbAmount->setText(status_style::amountLine(e.amount));
    }
    return true;
}
