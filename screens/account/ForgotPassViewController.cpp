/*
 * Recovers a password by checking the phone number with the server and, when an account is found,
 * swapping the screen's view for the page with the code and the new password. The phone field is
 * not asked for again: the reset reads it while its page is hidden. Local checks come before each
 * request and stop at the first problem. A successful reset also updates the remembered login and
 * ends in an alert that leads back to the login screen.
 */
#include "screens/account/ForgotPassViewController.h"

#include "app/AppDelegate.h"
#include "screens/account/AccountForms.h"
#include "screens/account/NoteArea.h"
#include "service/IntegerValue.h"
#include "service/Session.h"
#include "service/SettingsStore.h"

ForgotPassViewController::ForgotPassViewController(std::string layoutName)
    : BaseViewController(std::move(layoutName)) {
    bindPage("viewInputPhone", viewInputPhone);  // first page: the initial view
    bindPage("viewODP", viewODP);
    bindOutlet("txtPhoneNumber", txtPhoneNumber);
    bindOutlet("txtODPCode", txtODPCode);
    bindOutlet("txtNewPass", txtNewPass);
    bindOutlet("txtRetypeNewPass", txtRetypeNewPass);
    bindOutlet("heightContraint", heightContraint);
    bindOutlet("btnArrow", btnArrow);
    registerAction("btnNextClicked:", [this](ui::View& s) { btnNextClicked(s); });
    registerAction("btnGetNewPassClicked:", [this](ui::View& s) { btnGetNewPassClicked(s); });
    registerAction("btnNoteClicked:", [this](ui::View& s) { btnNoteClicked(s); });
}

void ForgotPassViewController::btnNextClicked(ui::View&) {
    if (auto error = AppDelegate::validatePhoneNumber(txtPhoneNumber->text())) {
        showAlertView(error->userInfoValue("error_message"));
        txtPhoneNumber->setBackgroundImage("textfield_red_frame");
        return;
    }
    checkAccountExit();
}

void ForgotPassViewController::checkAccountExit() {
    accountform::checkAccount(*this, txtPhoneNumber->text(), [this](std::int64_t accountID, const JSON& response) {
        // Only a positive id opens the second page. -49 gets its own text, and anything else, 0
        // included, shows the server's Desc.
        if (accountID > 0) setView(viewODP);
        else if (accountID == -49) showAlertView("Không tìm thấy tài khoản với số điện thoại này");
        else showAlertView(textValue(response, "Desc"));
    });
}

void ForgotPassViewController::btnGetNewPassClicked(ui::View&) {
    if (txtODPCode->text().empty()) return showAlertView("Vui lòng nhập mã xác minh");
    if (txtNewPass->text().empty()) return showAlertView("Vui lòng nhập mật khẩu mới");
    if (!AppDelegate::validatePassword(txtNewPass->text()))
        return showAlertView("Mật khẩu phải từ 8-16 ký tự chữ hoa, chữ thường & chữ số.");
    if (txtRetypeNewPass->text().empty()) return showAlertView("Vui lòng nhập lại mật khẩu");
    if (txtRetypeNewPass->text() != txtNewPass->text())
        return showAlertView("Mật khẩu nhập phải giống mật khẩu mới");
    resetPassword();
}

void ForgotPassViewController::resetPassword() {
    // Copied once, so the password sent and the one stored on success are the same even if the
    // fields are edited during the call.
    const std::string phone = txtPhoneNumber->text(), code = txtODPCode->text(), password = txtNewPass->text();
    callServer(
        [=](BackendManager& backend, CompletionHandler handler) {
            backend.resetPasswordWithCompletionHandler(phone, code, password, std::move(handler));
        },
        [this, phone, password](const JSON& response) {
            // Zero counts as a refusal here: only a code of 1 or more goes on to replace the
            // stored password.
            if (integerValue(response, "ResponseCode") <= 0) return showAlertView(textValue(response, "Desc"));
            // The next automatic sign-in of this account uses the new password, not the old one.
            session::replaceRememberedPassword(*SettingsStore::standardUserDefaults(), session::defaultCredentials(),
                                               phone, password);
            showAlertViewRequire(textValue(response, "Desc"));
        });
}

void ForgotPassViewController::btnNoteClicked(ui::View&) {
    if (heightContraint) note::toggle(*heightContraint, btnArrow, *view(), kNoteOpenHeight);
}

void ForgotPassViewController::showAlertViewRequire(const std::string& message) {
    // The alert's action holds a shared pointer, so the screen and its phone field still exist
    // whenever the button is pressed.
    auto self = std::static_pointer_cast<ForgotPassViewController>(shared_from_this());
    accountform::showOneButtonAlert(message, "Đăng nhập ngay",
                                    [self] { accountform::returnToLogin(*self, self->txtPhoneNumber->text()); });
}
