#pragma once
// Confirms an accepted payment: the amount, the transaction code and a sound; back to the
// amount screen, or on to the history tab.

#include <chrono>
#include <memory>
#include <string>

#include "app/BaseViewController.h"
#include "platform/Sound.h"
#include "toolkit/Label.h"

class ResultPaymentViewController : public BaseViewController {
public:
    static constexpr const char* kNoRecord = "Không tìm thấy giao dịch trên máy chủ";
    static constexpr platform::SystemSoundId kConfirmationSound = 1007;

    ResultPaymentViewController();
    // The result of a payment the server accepted, pushed onto `from`'s navigation stack:
    // `amount` as the payment screen shows it, `transid` the server's transaction code.
    static void showPaid(ui::ViewController& from, const std::string& amount, const std::string& transid);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Title and back button; unlike the common one, back returns to the root of the stack.
    void setNavigation(const std::string& title);
    void backButtonClicked() override;

    void btnHomeClicked(ui::View& sender);
    void btnHistoryClicked(ui::View& sender);
    // The payment's receipt, kept as a picture and a PDF: built from the server's record of the
    // payment, asked for by its code, as the detail screen's is.
    void btnSaveReceiptClicked(ui::View& sender);

    std::string txtAmount;
    std::string txtMGD;
    std::shared_ptr<ui::Label> lblAmount;
    std::shared_ptr<ui::Label> lblMGD;
    // The server's code of the payment (txtMGD shows it).
    std::string transid;
    // When the payment was confirmed: the day its record is asked for.
    std::chrono::system_clock::time_point paidAt;
};
