/*
 * Checks the journal's unsettled payments and shows the driver how each one ended. Every outcome
 * from the reconciler is matched to its journal entry, then told over the visible screen, either
 * as a paid result or as an alert. The journal's claim on an entry keeps the same end from being
 * told twice.
 */
#include "screens/payment/InterruptedPayments.h"

#include "app/AppDelegate.h"
#include "app/BaseViewController.h"
#include "screens/payment/JournaledPayment.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "toolkit/Window.h"

namespace interrupted_payments {

std::string notDoneMessage(std::int64_t amount) {
    return std::string(JournaledPayment::kNotDone) + "\nSố tiền: " + AppDelegate::showCurency(amount) + " VNĐ";
}

void tell(const JournalEntry& entry, const PaymentReconciler::Outcome& outcome) {
    if (outcome.result == PaymentReconciler::Result::Unresolved) return;  // its row says it
    auto app = AppDelegate::SharedInstance();
    auto window = app ? app->window() : nullptr;
    auto top = window ? std::dynamic_pointer_cast<BaseViewController>(window->visibleViewController()) : nullptr;
    // This test has to come before the claim: an entry claimed with no screen to show it on would
    // count as told, and the driver would not hear of it.
    if (!top) return;  // not told: the next check tells it
    PaymentJournal journal(BackendManager::ShareInstance()->prefs);
    if (!journal.claimTelling(entry.id)) return;
    if (outcome.result == PaymentReconciler::Result::Paid)
        ResultPaymentViewController::showPaid(*top, AppDelegate::showCurency(entry.amount), outcome.transid);
    else
        top->showAlertView(notDoneMessage(entry.amount));
}

std::shared_ptr<PaymentReconciler> checkAndTell(PaymentReconciler::Tries tries, std::function<void()> done) {
    auto backend = BackendManager::ShareInstance();
    PaymentJournal journal(backend->prefs);
    return PaymentReconciler::checkAll(
        journal, PaymentReconciler::sourceOf(backend), tries,
        [journal](const PaymentReconciler::Outcome& o) {
            // Looked up when the outcome arrives, so the entry is read as the journal has it then;
            // an entry no longer found is skipped.
            if (auto entry = journal.find(o.id)) tell(*entry, o);
        },
        std::move(done));
}

}  // namespace interrupted_payments
