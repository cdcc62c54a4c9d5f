/*
 * Drives the two pages of one card payment. Loading the screen sends mscode to the server and the
 * reply fills phoneNumber, without which neither page lets the user go on; a refused lookup leaves
 * its text in lookupMessage_ for later alerts. From the password page the payment passes through
 * checkFirst, then loginCustomer, which stores token, then paymentCustomer, which hands the
 * request to the JournaledPayment kept in payment_. That object reports back through the callbacks
 * set in payment().
 */
#include "screens/payment/PaymentViewController.h"

#include "platform/Log.h"
#include "screens/payment/AmountText.h"
#include "screens/payment/JournaledPayment.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "screens/payment/ScannedCode.h"
#include "service/IntegerValue.h"

namespace {
// Shown when the lookup ended without an answer, or refused without a message of its own.
constexpr const char* kLookupFailed = "Không tìm được tài khoản của thẻ. Vui lòng thử lại.";
}  // namespace

PaymentViewController::PaymentViewController() : BaseViewController("PaymentViewController") {
    bindPage("baseView", baseView);
    bindPage("passView", passView);
    bindOutlet("txtAmountValue", txtAmountValue);
    bindOutlet("txtPassword", txtPassword);
    bindOutlet("lbLookupMessage", lbLookupMessage);
    bindOutlet("btnRetryLookup", btnRetryLookup);
    bindOutlet("btnNextViewPass", btnNextViewPass);
    registerAction("txtAmountChange:", [this](ui::View& s) { txtAmountChange(s); });
    registerAction("btnNextClicked:", [this](ui::View& s) { btnNextClicked(s); });
    registerAction("btnNextViewPassClicked:", [this](ui::View& s) { btnNextViewPassClicked(s); });
    registerAction("btnRetryLookupClicked:", [this](ui::View& s) { btnRetryLookupClicked(s); });
}

// mscode and amoutValue must be set before the screen loads: the amount is copied into the field
// here and the lookup is sent at once.
void PaymentViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    confignNavigation("Thanh toán");
    // The amount was chosen on the amount screen and is the one paid: shown here, not editable,
    // so a different figure cannot be typed and then charged as the other one.
    if (txtAmountValue) {
        txtAmountValue->setText(amoutValue);
        txtAmountValue->setEnabled(false);
    }
    platform::log("%@", {scanned_code::masked(mscode)});
    getUserName();
}

// An empty message keeps the text of the last refusal, and the default is used only when there is
// none. After a refusal "X", a call with "" shows "X" again; with no refusal so far it shows
// kLookupFailed. lookupMessage_ is therefore never empty on return, and callers can pass it
// straight to an alert.
void PaymentViewController::showLookupFailure(const std::string& message) {
    if (!message.empty()) lookupMessage_ = message;
    if (lookupMessage_.empty()) lookupMessage_ = kLookupFailed;
    if (lbLookupMessage) {
        lbLookupMessage->setText(lookupMessage_);
        lbLookupMessage->setHidden(false);
    }
    if (btnRetryLookup) btnRetryLookup->setHidden(false);
}

void PaymentViewController::getUserName() {
    auto self = std::static_pointer_cast<PaymentViewController>(shared_from_this());
    // The reply handlers hold self, so the screen stays alive until the answer comes, even if the
    // user has left it by then.
    callServer(
        [this](BackendManager& backend, CompletionHandler handler) {
            backend.getUserNameFromSerialWithCompletionHandler(mscode, std::move(handler));
        },
        [self](const JSON& response) {
            // A Status of 1 or more is success and DataInfo then carries the account name. A lower
            // one is a refusal whose reason is in Description.
            if (integerValue(response, "Status") >= 1) {
                self->phoneNumber = textValue(response, "DataInfo");
                // Cleared so that an earlier refusal is not shown again once a retry has found the
                // account.
                self->lookupMessage_.clear();
                if (self->lbLookupMessage) self->lbLookupMessage->setHidden(true);
                if (self->btnRetryLookup) self->btnRetryLookup->setHidden(true);
                return;
            }
            self->showLookupFailure(textValue(response, "Description"));
            self->showAlertView(self->lookupMessage_);
        },
        // No answer: the connection toast, and the retry, offered once a lookup has failed.
        [self](const Error& error) {
            self->showCallFailure(error);
            if (self->btnRetryLookup) self->btnRetryLookup->setHidden(false);
        });
}

void PaymentViewController::btnRetryLookupClicked(ui::View&) { getUserName(); }

void PaymentViewController::txtAmountChange(ui::View& sender) {
    if (!txtAmountValue || &sender != txtAmountValue.get()) return;
    auto grouped = amount_text::regrouped(txtAmountValue->text());
    // The text is set only when grouping changes it, so a field already in grouped form is left
    // untouched.
    if (grouped != txtAmountValue->text()) txtAmountValue->setText(std::move(grouped));
}

void PaymentViewController::btnNextClicked(ui::View&) {
    if (!txtAmountValue || txtAmountValue->text().empty()) {
        showAlertView("Vui lòng nhập số tiền");
        return;
    }
    // Without the holder's account name there is nobody to log in.
    if (phoneNumber.empty()) {
        // The empty message repeats the last refusal, or sets the default one if the lookup is
        // still running or got no answer; the alert below needs that text.
        showLookupFailure("");
        showAlertView(lookupMessage_);
        return;
    }
    view()->endEditing();
    // The password page replaces the amount page inside the same controller, so phoneNumber and
    // amoutValue carry over without being passed on.
    if (passView) setView(passView);
}

void PaymentViewController::btnNextViewPassClicked(ui::View&) {
    if (!txtPassword || txtPassword->text().empty()) {
        showAlertView("Vui lòng nhập password");
        return;
    }
    if (phoneNumber.empty()) {
        showAlertView(lookupMessage_.empty() ? kLookupFailed : lookupMessage_);
        return;
    }
    // A payment of this card whose answer was lost is checked, not paid a second time.
    if (payment()->checkFirst(describePayment())) return;
    loginCustomer();
}

JournalEntry PaymentViewController::describePayment() const {
    // Separators must go before the number is read, since reading stops at the first character
    // that is not a digit: a grouped 50 000 would otherwise be journaled as 50 instead of 50000.
    return JournaledPayment::describe(JournalEntry::Kind::Card,
                                      integerFromLeadingDigits(amount_text::withoutSeparators(amoutValue)),
                                      phoneNumber, mscode);
}

void PaymentViewController::loginCustomer() {
    auto self = std::static_pointer_cast<PaymentViewController>(shared_from_this());
    callServer(
        [this](BackendManager& backend, CompletionHandler handler) {
            backend.loginCustomerWithCompletionHandler(phoneNumber, txtPassword->text(), "", std::move(handler));
        },
        [self](const JSON& response) {
            if (integerValue(response, "Status") >= 1) {
                // The token has to be stored before paymentCustomer runs, because the payment
                // request reads it from the member.
                self->token = textValue(response, "DataInfo");
                self->paymentCustomer();
                return;
            }
            self->showAlertView(textValue(response, "Description"));
        });
}

// Call only after loginCustomer has filled token. The request and the journal entry both take the
// amount from amoutValue, not from the text field.
void PaymentViewController::paymentCustomer() {
    payment()->pay(*this, describePayment(), [this](BackendManager& backend, CompletionHandler handler) {
        backend.paymentCustomerWithCompletionHandler(phoneNumber, token, amount_text::withoutSeparators(amoutValue),
                                                     "Thanh toan", mscode, std::move(handler));
    });
}

void PaymentViewController::showPaid(const std::string& transid) {
    ResultPaymentViewController::showPaid(*this, amoutValue, transid);
}

// Built on first use, because shared_from_this does not work in the constructor. The callbacks
// hold the screen weakly: the screen owns payment_, and strong references back to it would keep
// both alive for good.
std::shared_ptr<JournaledPayment> PaymentViewController::payment() {
    if (payment_) return payment_;
    std::weak_ptr<PaymentViewController> weak = std::static_pointer_cast<PaymentViewController>(shared_from_this());
    JournaledPayment::Screen screen;
    screen.paid = [weak](const std::string& transid) {
        if (auto self = weak.lock()) self->showPaid(transid);
    };
    screen.refused = [weak](const JSON& response) {
        if (auto self = weak.lock()) self->showAlertView(textValue(response, "Description"));
    };
    // The pay button cannot send while the check runs, and says why.
    screen.checking = [weak](bool on) {
        auto self = weak.lock();
        if (!self || !self->btnNextViewPass) return;
        // The title is saved only once, so a second checking(true) cannot store kChecking as the
        // title to go back to.
        if (self->payTitle_.empty()) self->payTitle_ = self->btnNextViewPass->title(ui::ControlState::Normal);
        self->btnNextViewPass->setEnabled(!on);
        self->btnNextViewPass->setTitle(on ? kChecking : self->payTitle_, ui::ControlState::Normal);
    };
    screen.notPaid = [weak] {
        if (auto self = weak.lock()) self->showAlertView(JournaledPayment::kNotDone);
    };
    screen.undetermined = [weak](const std::string& message) {
        if (auto self = weak.lock()) self->showAlertView(message);
    };
    payment_ = std::make_shared<JournaledPayment>(std::move(screen));
    return payment_;
}
