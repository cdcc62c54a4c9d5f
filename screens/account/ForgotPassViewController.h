#pragma once
// Password recovery in two pages: the phone number, then (once the server knows the account)
// the verification code and the new password twice.

#include <memory>
#include <string>

#include "app/BaseViewController.h"
#include "toolkit/Button.h"
#include "toolkit/LayoutConstraint.h"
#include "toolkit/TextField.h"

class ForgotPassViewController : public BaseViewController {
public:
    static constexpr double kNoteOpenHeight = 110;

    explicit ForgotPassViewController(std::string layoutName = "ForgotPassViewController");

    void btnNextClicked(ui::View& sender);
    void checkAccountExit();
    void btnGetNewPassClicked(ui::View& sender);
    void resetPassword();
    void btnNoteClicked(ui::View& sender);
    void showAlertViewRequire(const std::string& message);

    std::shared_ptr<ui::View> viewInputPhone, viewODP;
    std::shared_ptr<ui::TextField> txtPhoneNumber, txtODPCode, txtNewPass, txtRetypeNewPass;
    std::shared_ptr<ui::LayoutConstraint> heightContraint;
    std::shared_ptr<ui::Button> btnArrow;
};
