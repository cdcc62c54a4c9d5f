#pragma once
// Sign-in with a phone number and a password; on success the main tab bar replaces the whole
// window content. It can show a known account instead of the phone field, and signs in by
// itself on every appearance when remember-login is on and a password is remembered.

#include <cstdint>
#include <memory>
#include <string>

#include "app/BaseViewController.h"
#include "service/SettingsStore.h"
#include "toolkit/Button.h"
#include "toolkit/ImageView.h"
#include "toolkit/Label.h"
#include "toolkit/TextField.h"

class LoginViewController : public BaseViewController, public ui::TextFieldDelegate {
public:
    explicit LoginViewController(std::string layoutName = "LoginViewController");

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void checkAccountExit();
    void initRightViewTextField();
    void btnContact_Click(ui::View& sender);
    void btnShowPassword_Click(ui::View& sender);
    void btnLoginClicked(ui::View& sender);
    void btnRememberLoginClicked(ui::View& sender);
    void btnRegisterClicked(ui::View& sender);
    void btnForgotPasswordClicked(ui::View& sender);
    void btnNotMeClicked(ui::View& sender);
    void showErrorMessage(const std::string& message);
    void login();
    // A number a person has just used elsewhere (registration, recovery) on the way back here:
    // it goes into the phone field, and a known account with another number is forgotten.
    void fillPhoneNumber(const std::string& phone);

    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;

    std::shared_ptr<ui::TextField> txtPhoneNumber, txtPassword;
    std::shared_ptr<ui::Button> btnRemeberLogin, btnNotMe;
    std::shared_ptr<ui::Label> lbErrorMessager, lbAccountName, lbAccount;
    std::shared_ptr<ui::ImageView> iconPhone;

    std::shared_ptr<SettingsStore> prefs;
    std::shared_ptr<ui::Button> btnContact, btnShowPassword;
    std::int32_t isAccountExit = 0;
    std::string sotaikhoan, tendaydu;

    static constexpr const char* kPasswordNotKeptMessage = "Không thể lưu mật khẩu trên thiết bị này.";

private:
    void signIn(bool automatic);
    // The automatic sign-in, once the remembered password has been read.
    void signInRemembered();
    void forgetKnownAccount();
    // Whether a field holds text the person typed (not what this screen filled in itself).
    bool typedByPerson() const;

    std::string autoFilledPassword_;  // what the automatic sign-in last put in txtPassword
};
