#pragma once
// The payment tab's root: the fare is typed here, grouped by thousands while typing, checked,
// and handed to the QR scanning screen. Each payment starts from an empty field, but going back
// from the scanner keeps the fare.

#include <memory>
#include <string>

#include "app/BaseViewController.h"
#include "toolkit/TextField.h"

class InputAmountViewController : public BaseViewController, public ui::TextFieldDelegate {
public:
    InputAmountViewController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void txtAmountChange(ui::View& sender);
    void btnNextClicked(ui::View& sender);
    // shouldChangeCharactersInRange: the amount field keeps what was typed up to the largest
    // amount the server takes; an edit past it is refused, and the limit told.
    bool textField(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;

    std::shared_ptr<ui::TextField> txtAmountValue;

private:
    std::weak_ptr<ui::ViewController> scanner_;  // the scanner this screen opened last
};
