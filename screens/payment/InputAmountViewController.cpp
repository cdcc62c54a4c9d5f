#include "screens/payment/InputAmountViewController.h"

#include "screens/payment/AmountText.h"
#include "screens/payment/ZolentViewController.h"
#include "service/IntegerValue.h"
#include "toolkit/Utf16.h"

InputAmountViewController::InputAmountViewController() : BaseViewController("InputAmountViewController") {
    bindOutlet("txtAmountValue", txtAmountValue);
    registerAction("txtAmountChange:", [this](ui::View& s) { txtAmountChange(s); });
    registerAction("btnNextClicked:", [this](ui::View& s) { btnNextClicked(s); });
}

void InputAmountViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    if (txtAmountValue) txtAmountValue->setDelegate(weakAs<ui::TextFieldDelegate>());
}

void InputAmountViewController::viewWillAppear(bool /*animated*/) {
    auto scanner = scanner_.lock();
    scanner_.reset();
    // Back from the scanner itself (its arrow, Escape, a swipe), nothing paid: the fare typed
    // stays, to be scanned again or corrected. Any other way here (a paid result, the tab) starts
    // a new payment.
    if (scanner && scanner->appearance() == ui::ViewController::Appearance::Disappearing) return;
    // The tab set sends one will-appear before the view exists: nothing to empty then.
    if (txtAmountValue) txtAmountValue->setText("");
}

void InputAmountViewController::txtAmountChange(ui::View& sender) {
    if (!txtAmountValue || &sender != txtAmountValue.get()) return;
    auto grouped = amount_text::regrouped(txtAmountValue->text());
    if (grouped != txtAmountValue->text()) txtAmountValue->setText(std::move(grouped));
}

bool InputAmountViewController::textField(ui::TextField& field, ui::TextRange range, const std::string& replacement) {
    if (&field != txtAmountValue.get()) return true;
    std::string next = field.text();
    if (!ui::replaceUtf16Range(next, range, replacement) || amount_text::withinLimit(next)) return true;
    showToastOnce(amount_text::limitMessage());
    return false;
}

void InputAmountViewController::btnNextClicked(ui::View& /*sender*/) {
    if (!txtAmountValue) return;
    const std::string text = txtAmountValue->text();
    if (text.empty()) {
        showAlertView("Vui lòng nhập số tiền");
        return;
    }
    if (integerFromText(text) <= 0) {
        showAlertView("Số tiền thanh toán phải lớn hơn 0");
        return;
    }
    // The protocol carries a 32-bit amount: a larger one would reach the server wrapped.
    if (!amount_text::protocolAmount(text)) {
        showAlertView(amount_text::kAmountTooLarge);
        return;
    }
    txtAmountValue->resignFirstResponder();
    auto scanner = std::make_shared<ZolentViewController>();
    scanner->strAmountValue = text;
    scanner->setHidesBottomBarWhenPushed(true);
    scanner_ = scanner;
    if (auto navigation = navigationController()) navigation->pushViewController(scanner, true);
}
