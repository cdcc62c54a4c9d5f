#pragma once
// The payment tab's root: the fare is typed here, grouped by thousands while typing, checked,
// and handed to the QR scanning screen.

#include <memory>

#include "app/BaseViewController.h"
#include "toolkit/TextField.h"

class InputAmountViewController : public BaseViewController {
public:
    InputAmountViewController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void txtAmountChange(ui::View& sender);
    void btnNextClicked(ui::View& sender);

    std::shared_ptr<ui::TextField> txtAmountValue;
};
