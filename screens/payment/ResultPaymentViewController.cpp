/*
 * Shows the outcome of an accepted payment and offers its receipt. Both payment screens enter
 * through the static showPaid, which fills the texts and the code before pushing the screen, and
 * viewDidLoad then copies them to the labels and notes the time. The home and back buttons return
 * to the root of the stack, the history button also rebuilds the tabs, and the receipt button uses
 * the noted time and transid to fetch the server's record.
 */
#include "screens/payment/ResultPaymentViewController.h"

#include <exception>

#include "app/AppDelegate.h"
#include "app/MainViewController.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "screens/history/DocumentSaving.h"
#include "screens/history/Receipts.h"
#include "screens/history/TransactionQuery.h"
#include "toolkit/BarButtonItem.h"
#include "toolkit/Button.h"
#include "toolkit/Window.h"

ResultPaymentViewController::ResultPaymentViewController() : BaseViewController("ResultPaymentViewController") {
    bindOutlet("lblAmount", lblAmount);
    bindOutlet("lblMGD", lblMGD);
    registerAction("btnHomeClicked:", [this](ui::View& s) { btnHomeClicked(s); });
    registerAction("btnHistoryClicked:", [this](ui::View& s) { btnHistoryClicked(s); });
    registerAction("btnSaveReceiptClicked:", [this](ui::View& s) { btnSaveReceiptClicked(s); });
}

void ResultPaymentViewController::showPaid(ui::ViewController& from, const std::string& amount,
                                           const std::string& transid) {
    // The fields are filled before the push because viewDidLoad reads them. If the calling screen
    // is in no navigation stack, nothing is pushed and the new screen is dropped on return.
    auto result = std::make_shared<ResultPaymentViewController>();
    result->txtAmount = amount + " VNĐ";
    // The "PG - " prefix is for display only; transid keeps the bare code, which is what the
    // receipt query needs.
    result->txtMGD = "PG - " + transid;
    result->transid = transid;
    if (auto navigation = from.navigationController()) navigation->pushViewController(result, true);
}

void ResultPaymentViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setNavigation("Giao dịch thành công");
    // Taken once at loading, so a receipt asked for much later still searches around the day of
    // the payment and not the day of the tap.
    paidAt = platform::wallNow();
    if (lblAmount) lblAmount->setText(txtAmount);
    if (lblMGD) lblMGD->setText(txtMGD);
}

void ResultPaymentViewController::viewWillAppear(bool /*animated*/) {
    platform::playSystemSound(kConfirmationSound);
}

void ResultPaymentViewController::setNavigation(const std::string& title) {
    // The common title and back arrow; the arrow's action is this screen's backButtonClicked.
    confignNavigation(title);
}

void ResultPaymentViewController::backButtonClicked() {
    // The screens below belong to a payment already made, so back skips them instead of returning
    // to one.
    if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}

void ResultPaymentViewController::btnHomeClicked(ui::View&) {
    if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}

void ResultPaymentViewController::btnHistoryClicked(ui::View&) {
    auto keep = shared_from_this();  // the tab set that holds this screen is replaced below
    try {
        if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
        auto window = AppDelegate::SharedInstance()->window();
        auto root = window ? window->rootViewController() : nullptr;
        // A missing window gives a null root, and the cast of a null pointer is null too, so both
        // that case and a root of another type end in the branch below.
        auto main = std::dynamic_pointer_cast<MainViewController>(root);
        if (!main) {
            platform::log("%@", {"The history tab cannot be shown: the window's root is not the main tab bar"});
            return;
        }
        // The tab is chosen after SetTabBar, since that call replaces the tab set and a choice
        // made earlier would apply to the old one.
        main->SetTabBar();
        main->setTabbarIndex(MainViewController::kHistoryTab);
    } catch (const std::exception& e) {
        platform::log("%@", {e.what()});
    }
}

void ResultPaymentViewController::btnSaveReceiptClicked(ui::View&) {
    // The record is dated by the server's clock: the day before is asked too, for a payment
    // made as the day turned.
    const auto day = [this](std::chrono::hours back) { return AppDelegate::dateString(paidAt - back, "yyyy-MM-dd"); };
    // The reply holds the screen weakly, so an answer that arrives after the screen is closed is
    // dropped and no receipt is saved.
    std::weak_ptr<ResultPaymentViewController> weak =
        std::static_pointer_cast<ResultPaymentViewController>(shared_from_this());
    transaction_query::fetch(*this, day(std::chrono::hours(24)), day(std::chrono::hours(0)), transid,
                             [weak](const History& record) {
                                 auto self = weak.lock();
                                 if (!self) return;
                                 // A record without a transid is how an empty search result shows
                                 // itself here.
                                 if (!record.transid()) return self->showAlertView(kNoRecord);
                                 documents::saveReceipt(*self, receipts::ofTransaction(record));
                             });
}
