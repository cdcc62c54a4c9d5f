#pragma once
// Pays a fare from a customer's payment card whose serial was scanned: looks the serial up,
// takes the card holder's password, logs the holder in and pays with the access token.

#include <memory>
#include <string>

#include "app/BaseViewController.h"
#include "service/PaymentJournal.h"
#include "toolkit/Button.h"
#include "toolkit/Label.h"
#include "toolkit/TextField.h"

class JournaledPayment;

class PaymentViewController : public BaseViewController {
public:
    PaymentViewController();

    void viewDidLoad() override;

    void getUserName();
    void txtAmountChange(ui::View& sender);
    void btnNextClicked(ui::View& sender);
    void btnNextViewPassClicked(ui::View& sender);
    // Runs the serial lookup again after it failed.
    void btnRetryLookupClicked(ui::View& sender);
    void loginCustomer();
    void paymentCustomer();

    std::string mscode;
    std::string amoutValue;

    std::shared_ptr<ui::View> baseView;
    std::shared_ptr<ui::View> passView;
    std::shared_ptr<ui::TextField> txtAmountValue;
    std::shared_ptr<ui::TextField> txtPassword;
    std::shared_ptr<ui::Label> lbLookupMessage;
    std::shared_ptr<ui::Button> btnRetryLookup;
    std::shared_ptr<ui::Button> btnNextViewPass;

    // The pay button's title while a payment whose answer was lost is being checked.
    static constexpr const char* kChecking = "Đang kiểm tra giao dịch...";

    std::string phoneNumber;
    std::string token;

private:
    // The lookup failed: its message and the way to try again stay on the amount page.
    void showLookupFailure(const std::string& message);
    void showPaid(const std::string& transid);
    std::shared_ptr<JournaledPayment> payment();
    // This payment as the journal describes it.
    JournalEntry describePayment() const;
    std::string lookupMessage_;
    std::shared_ptr<JournaledPayment> payment_;
    std::string payTitle_;
};
