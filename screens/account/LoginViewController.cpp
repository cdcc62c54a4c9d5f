/*
 * Signs a person in from typed text or from a remembered login, both ending in signIn, whose flag
 * changes only how a refusal is handled. Each appearance with remember-login on fills the stored
 * phone number and loads the password in the background, then checks the screen again before
 * sending it. What was filled in is recorded, so typedByPerson can tell it from typed text. The
 * isAccountExit flag with sotaikhoan and tendaydu selects between the phone field and a known
 * account. The server's code then leads to the main screen, the activation page of the
 * registration wizard, or an error message.
 */
#include "screens/account/LoginViewController.h"

#include "app/AppDelegate.h"
#include "app/MainViewController.h"
#include "platform/CredentialStore.h"
#include "platform/Log.h"
#include "screens/account/AccountForms.h"
#include "screens/account/ForgotPassViewController.h"
#include "screens/account/RegisterViewController.h"
#include "service/HttpTransport.h"
#include "service/IntegerValue.h"
#include "service/Session.h"
#include "toolkit/NavigationController.h"
#include "toolkit/Window.h"

LoginViewController::LoginViewController(std::string layoutName)
    : BaseViewController(std::move(layoutName)), prefs(SettingsStore::standardUserDefaults()) {
    bindOutlet("txtPhoneNumber", txtPhoneNumber);
    bindOutlet("txtPassword", txtPassword);
    bindOutlet("btnRemeberLogin", btnRemeberLogin);
    bindOutlet("btnNotMe", btnNotMe);
    bindOutlet("lbErrorMessager", lbErrorMessager);
    bindOutlet("iconPhone", iconPhone);
    bindOutlet("lbAccountName", lbAccountName);
    bindOutlet("lbAccount", lbAccount);
    registerAction("btnLoginClicked:", [this](ui::View& s) { btnLoginClicked(s); });
    registerAction("btnRememberLoginClicked:", [this](ui::View& s) { btnRememberLoginClicked(s); });
    registerAction("btnRegisterClicked:", [this](ui::View& s) { btnRegisterClicked(s); });
    registerAction("btnForgotPasswordClicked:", [this](ui::View& s) { btnForgotPasswordClicked(s); });
    registerAction("btnNotMeClicked:", [this](ui::View& s) { btnNotMeClicked(s); });
    // This action and the next are looked up by name from initRightViewTextField, which builds
    // their buttons in code, so the names must match there.
    registerAction("btnContact_Click:", [this](ui::View& s) { btnContact_Click(s); }, ui::ActionSource::Code);
    registerAction("btnShowPassword_Click:", [this](ui::View& s) { btnShowPassword_Click(s); },
                   ui::ActionSource::Code);
}

void LoginViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    initRightViewTextField();
    // The known-account fields are read at this point, so a caller that wants the account shown
    // has to set them before the view loads, as RegisterViewController::getAccount does before
    // pushing the screen.
    checkAccountExit();
    if (btnRemeberLogin) btnRemeberLogin->setSelected(session::setting::isRememberLogin.get(*prefs));
    auto self = weakAs<ui::TextFieldDelegate>();
    if (txtPhoneNumber) txtPhoneNumber->setDelegate(self);
    if (txtPassword) txtPassword->setDelegate(self);
}

void LoginViewController::viewWillAppear(bool) {
    if (!session::setting::isRememberLogin.get(*prefs)) return;
    // Called for its effect, with the result dropped: the outlets are used from the next line on.
    // fillPhoneNumber does the same.
    view();
    if (typedByPerson()) return;  // what a person typed is never replaced
    txtPhoneNumber->setText(session::setting::accountName.text(*prefs));
    // The keyring is read in the background: the screen takes typing meanwhile, and signs in
    // once the remembered password is there.
    auto weak = weakAs<LoginViewController>();
    // The callback holds only a weak reference, so a screen closed during the read is not kept
    // alive and no sign-in follows.
    session::loadRemembered(session::defaultCredentials(), [weak] {
        if (auto self = weak.lock()) self->signInRemembered();
    });
}

void LoginViewController::signInRemembered() {
    // Everything is tested again because time has passed since viewWillAppear: the screen may be
    // hidden, a call may be running, the setting may be off, or typing may have begun.
    if (!isVisible() || isCallInFlight() || !session::setting::isRememberLogin.get(*prefs) || typedByPerson()) return;
    // Without a remembered password there is nothing to sign in with: the person types it.
    auto password = session::storedPassword(session::defaultCredentials());
    if (!password) return;
    txtPassword->setText(*password);
    // Remembered so that at the next appearance this same text in the field does not count as
    // typed and automatic sign-in stays possible.
    autoFilledPassword_ = *password;
    signIn(true);
}

// Compares each field with what the screen could have put there itself. With "111" stored, a field
// holding "111" and no password gives false; "222" gives true, unless "222" is the known account
// on show. An empty field never counts, nor does a password equal to autoFilledPassword_.
bool LoginViewController::typedByPerson() const {
    const auto& phone = txtPhoneNumber->text();
    const auto& password = txtPassword->text();
    const auto storedPhone = session::setting::accountName.text(*prefs);
    const bool ownPhone = !phone.empty() && phone != storedPhone && !(isAccountExit == 1 && phone == sotaikhoan);
    const bool ownPassword = !password.empty() && password != autoFilledPassword_;
    return ownPhone || ownPassword;
}

void LoginViewController::initRightViewTextField() {
    btnContact = accountform::rightViewButton(*this, "btnContact_Click:", "ic_contact");
    btnShowPassword = accountform::rightViewButton(*this, "btnShowPassword_Click:", "ic_hidden_pass", "ic_show_pass");
    txtPhoneNumber->setRightView(btnContact);
    txtPhoneNumber->setRightViewMode(ui::RightViewMode::Always);
    txtPassword->setRightView(btnShowPassword);
    txtPassword->setRightViewMode(ui::RightViewMode::Always);
}

// Switches between the two looks of the screen, on loading and again after an account is
// forgotten. Without a known account it returns early and leaves the phone text alone.
void LoginViewController::checkAccountExit() {
    const bool known = isAccountExit == 1;
    lbAccount->setHidden(!known);
    lbAccountName->setHidden(!known);
    iconPhone->setHidden(known);
    txtPhoneNumber->setHidden(known);
    if (btnNotMe) btnNotMe->setHidden(!known);
    if (!known) return;
    txtPhoneNumber->resignFirstResponder();
    // The hidden field still has to carry the number, because validation and signIn read the phone
    // from it and not from sotaikhoan.
    txtPhoneNumber->setText(sotaikhoan);
    lbAccountName->setText(tendaydu.empty() ? std::string("Xin chào") : platform::format("Xin chào, %@", {tendaydu}));
    lbAccount->setText(platform::format("STK %@", {sotaikhoan}));
}

void LoginViewController::btnContact_Click(ui::View&) { askContactAccessPermission(txtPhoneNumber); }

void LoginViewController::btnShowPassword_Click(ui::View& sender) {
    accountform::toggleSecureEntry(sender, *txtPassword);
}

void LoginViewController::btnLoginClicked(ui::View&) {
    // Editing ends before the checks because textFieldDidEndEditing restores the plain frame;
    // coming later, it would paint over a red frame set below.
    view()->endEditing();
    if (auto error = AppDelegate::validatePhoneNumber(txtPhoneNumber->text())) {
        showErrorMessage(error->userInfoValue("error_message"));
        txtPhoneNumber->setBackgroundImage("textfield_red_frame");
        return;
    }
    if (txtPassword->text().empty()) {
        showErrorMessage("Vui lòng nhập mật khẩu!");
        txtPassword->setBackgroundImage("textfield_red_frame");
        return;
    }
    login();
}

void LoginViewController::btnRememberLoginClicked(ui::View& sender) {
    auto* button = dynamic_cast<ui::Button*>(&sender);
    if (!button) return;
    auto* credentials = session::defaultCredentials();
    // isSelected is still the state before the press, so the credential store is needed only for
    // switching on. Switching off always goes through.
    if (!button->isSelected() && !(credentials && credentials->available())) {
        // Nowhere to keep the password: the next launch could not sign in by itself.
        showToastWithMessage(kPasswordNotKeptMessage);
        return;
    }
    button->setSelected(!button->isSelected());
    session::setting::isRememberLogin.set(*prefs, button->isSelected());
}

void LoginViewController::btnRegisterClicked(ui::View&) {
    if (auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<RegisterViewController>("RegisterViewController"), true);
}

void LoginViewController::btnForgotPasswordClicked(ui::View&) {
    if (auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<ForgotPassViewController>("ForgotPassViewController"), true);
}

void LoginViewController::btnNotMeClicked(ui::View&) {
    if (isAccountExit != 1) return;
    forgetKnownAccount();
    txtPhoneNumber->becomeFirstResponder();
}

void LoginViewController::forgetKnownAccount() {
    // Only the account shown here: a remembered login of someone else stays as it is.
    isAccountExit = 0;
    sotaikhoan.clear();
    tendaydu.clear();
    txtPhoneNumber->setText("");
    // Runs after the flag is cleared, so it brings the phone field back and leaves the text just
    // emptied as it is.
    checkAccountExit();
}

void LoginViewController::fillPhoneNumber(const std::string& phone) {
    view();
    // Forgetting must come first, since it empties the phone field. With "111" known and "222"
    // passed in, the account goes and then "222" is filled in; with "111" passed in, the known
    // account stays on show.
    if (isAccountExit == 1 && phone != sotaikhoan) forgetKnownAccount();
    txtPhoneNumber->setText(phone);
    lbErrorMessager->setHidden(true);
}

void LoginViewController::showErrorMessage(const std::string& message) {
    lbErrorMessager->setHidden(false);
    lbErrorMessager->setText(message);
}

void LoginViewController::textFieldDidBeginEditing(ui::TextField& field) {
    field.setBackgroundImage("textfield_blue_frame");
    lbErrorMessager->setHidden(true);
}

void LoginViewController::textFieldDidEndEditing(ui::TextField& field) { field.setBackgroundImage("textfield_frame"); }

void LoginViewController::login() { signIn(false); }

// Reads both fields once and uses those copies for the request, for remembering the login and for
// the activation wizard, so later edits cannot mix two accounts.
void LoginViewController::signIn(bool automatic) {
    const std::string phone = txtPhoneNumber->text();
    const std::string password = txtPassword->text();
    callServer(
        [phone, password](BackendManager& backend, CompletionHandler handler) {
            backend.loginWithCompletionHandler(phone, password, std::move(handler));
        },
        [this, phone, password, automatic](const JSON& response) {
            if (!response.is_object()) {
                // No code and no session in it: not an answer a login can stand on.
                platform::log("The login answer is not a JSON object");
                Error unusable;
                unusable.domain = kResponseErrorDomain;
                unusable.code = kCannotParseResponse;
                return showCallFailure(unusable);
            }
            const auto code = integerValue(response, "ResponseCode");
            // Zero is a success here, unlike in the password reset, which needs a positive code.
            if (code >= 0) {
                const auto [kept, askedToRemember] = session::loginSucceeded(
                    *BackendManager::ShareInstance(), *prefs, session::defaultCredentials(), phone, password, response);
                auto app = AppDelegate::SharedInstance();
                app->setLoginStatus(true);
                if (auto& window = app->window()) window->setRootViewController(std::make_shared<MainViewController>());
                // The main screen may already have replaced this one, so the toast goes over
                // whatever is visible. Returning here also skips rememberLogin, as the failure has
                // already been reported.
                if (!kept && askedToRemember) return showToastOverVisibleScreen(kPasswordNotKeptMessage);
                // The keyring is asked once the tab bar is up, and only for a login to remember:
                // a prompt it brings never holds the sign-in.
                auto self = std::static_pointer_cast<LoginViewController>(sharedBase());
                // The callback keeps this screen and the settings alive after the root has
                // changed. If the login could not be kept, it turns the setting off, so later
                // appearances do not try an automatic sign-in.
                session::rememberLogin(*prefs, session::defaultCredentials(), [self, prefs = prefs](bool keptNow) {
                    if (keptNow) return;
                    platform::log("The keyring could not keep the login; it is not remembered");
                    session::setting::isRememberLogin.set(*prefs, false);
                    self->showToastOverVisibleScreen(kPasswordNotKeptMessage);
                });
            } else if (code == -49) {
                // Opens the wizard on its activation page. index and strPhoneNumber have to be set
                // before the push, because the wizard's viewDidLoad reads them.
                auto wizard = std::make_shared<RegisterViewController>("RegisterViewController");
                wizard->index = 1;
                wizard->strPhoneNumber = phone;
                if (auto navigation = navigationController()) navigation->pushViewController(wizard, true);
            } else {
                if (automatic) {
                    // A remembered password the server refuses would be sent again at every
                    // appearance; the person types the right one instead.
                    session::forgetPassword(session::defaultCredentials());
                    txtPassword->setText("");
                    // Cleared along with the field, so whatever password is typed next counts as
                    // the person's own. A refused password from a manual login stays in the field
                    // and in the store.
                    autoFilledPassword_.clear();
                }
                showErrorMessage(textValue(response, "Desc"));
            }
        });
}
