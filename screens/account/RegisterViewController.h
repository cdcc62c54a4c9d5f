#pragma once
// Account creation in pages: phone number, name, password, e-mail, identity card, then
// activation with a code the server sends to the phone. Exactly one page is the screen's view;
// the pages keep their fields' texts while hidden. The back arrow goes one page back, and from
// the first page back out of the wizard; once the account is registered, back to the login.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/BaseViewController.h"
#include "toolkit/Button.h"
#include "toolkit/TextField.h"

class RegisterViewController : public BaseViewController, public ui::TextFieldDelegate {
public:
    // Identity-card numbers: at least kPassportMin characters, at most kPassportMax.
    static constexpr std::size_t kPassportMin = 9, kPassportMax = 12;

    explicit RegisterViewController(std::string layoutName = "RegisterViewController");

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void backButtonClicked() override;
    void initRightViewTextField();

    void btnNextViewStartClicked(ui::View& sender);
    void btnNextViewNameClicked(ui::View& sender);
    void btnNextViewPasswordClicked(ui::View& sender);
    void btnNextViewEmailClicked(ui::View& sender);
    void btnNextViewPassportClicked(ui::View& sender);
    void btnActiveClicked(ui::View& sender);
    void btnSendOTPClicked(ui::View& sender);
    void btnBackLoginClicked(ui::View& sender);
    void btnContact_Click(ui::View& sender);
    void btnShowPassword_Click(ui::View& sender);
    void showAlertViewRequire(const std::string& message);

    void checkAccountExit();
    void getAccount();
    void registerAccount();
    void activeAccount();
    void resendCodeActive();

    // shouldChangeCharactersInRange: limits txtPassport.
    bool textField(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;

    std::shared_ptr<ui::View> viewStart, viewName, viewPassword, viewEmail, viewPassport, viewODPActive, viewEnd;
    std::shared_ptr<ui::TextField> txtPhoneNumber, txtFirstName, txtLastName, txtPassword, txtEmail, txtPassport,
        txtODP;
    std::int32_t index = 0;
    std::string strPhoneNumber;
    std::shared_ptr<ui::Button> btnContact, btnShowPassword;
    std::shared_ptr<ui::Button> btnBackStart;  // the first page's arrow: hidden with nothing to go back to

private:
    // Moves on to `page`; the back arrow returns to the page left.
    void showPage(const std::shared_ptr<ui::View>& page);

    std::vector<std::shared_ptr<ui::View>> pagesBack_;
    bool registered_ = false;  // "/register" accepted this wizard's account
};
