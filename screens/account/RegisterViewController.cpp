/*
 * Leads through account creation by swapping pages as the screen's view, with showPage recording
 * the way back in pagesBack_. The phone number is checked first, and the answer picks the branch:
 * an existing account goes to a login screen, -49 to activation, and the rest to the pages for a
 * new account. Each page checks its own fields before moving on, and registerAccount gathers the
 * texts of all of them in a single request. Once that is accepted, registered_ makes back leave
 * for the login.
 */
#include "screens/account/RegisterViewController.h"

#include "app/AppDelegate.h"
#include "platform/Log.h"
#include "screens/account/AccountForms.h"
#include "screens/account/LoginViewController.h"
#include "service/IntegerValue.h"
#include "toolkit/NavigationController.h"
#include "toolkit/Utf16.h"

RegisterViewController::RegisterViewController(std::string layoutName) : BaseViewController(std::move(layoutName)) {
    bindPage("viewStart", viewStart);  // first page: the initial view
    bindPage("viewName", viewName);
    bindPage("viewPassword", viewPassword);
    bindPage("viewEmail", viewEmail);
    bindPage("viewPassport", viewPassport);
    bindPage("viewODPActive", viewODPActive);
    bindPage("viewEnd", viewEnd);
    bindOutlet("txtPhoneNumber", txtPhoneNumber);
    bindOutlet("txtFirstName", txtFirstName);
    bindOutlet("txtLastName", txtLastName);
    bindOutlet("txtPassword", txtPassword);
    bindOutlet("txtEmail", txtEmail);
    bindOutlet("txtPassport", txtPassport);
    bindOutlet("txtODP", txtODP);
    bindOutlet("btnBackStart", btnBackStart);
    registerAction("btnNextViewStartClicked:", [this](ui::View& s) { btnNextViewStartClicked(s); });
    registerAction("btnNextViewNameClicked:", [this](ui::View& s) { btnNextViewNameClicked(s); });
    registerAction("btnNextViewPasswordClicked:", [this](ui::View& s) { btnNextViewPasswordClicked(s); });
    registerAction("btnNextViewEmailClicked:", [this](ui::View& s) { btnNextViewEmailClicked(s); });
    registerAction("btnNextViewPassportClicked:", [this](ui::View& s) { btnNextViewPassportClicked(s); });
    registerAction("btnActiveClicked:", [this](ui::View& s) { btnActiveClicked(s); });
    registerAction("btnSendOTPClicked:", [this](ui::View& s) { btnSendOTPClicked(s); });
    registerAction("btnBackLoginClicked:", [this](ui::View& s) { btnBackLoginClicked(s); });
    registerAction("btnContact_Click:", [this](ui::View& s) { btnContact_Click(s); }, ui::ActionSource::Code);
    registerAction("btnShowPassword_Click:", [this](ui::View& s) { btnShowPassword_Click(s); },
                   ui::ActionSource::Code);
}

void RegisterViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    initRightViewTextField();
    // Only the identity-card field reports its edits here; textField then limits its length.
    if (txtPassport) txtPassport->setDelegate(weakAs<ui::TextFieldDelegate>());
    if (index == 1) {
        // Uses setView and not showPage, so pagesBack_ stays empty and the start page is not
        // recorded as a page to return to.
        setView(viewODPActive);  // opened on this page: back leaves the wizard
        // The activation and resend requests take the number from this field, so it must be filled
        // although its page is not shown.
        txtPhoneNumber->setText(strPhoneNumber);
    }
}

void RegisterViewController::viewWillAppear(bool) {
    // Reached from the welcome screen the wizard is the whole stack: its first page has no way back.
    auto navigation = navigationController();
    // A stack of one holds just this wizard; from two controllers on there is a screen underneath
    // and the arrow appears.
    if (btnBackStart) btnBackStart->setHidden(!navigation || navigation->viewControllers().size() < 2);
}

void RegisterViewController::backButtonClicked() {
    // The account exists now: its pages cannot be sent again, so back leaves for the login, where
    // signing in leads to the activation page again.
    if (registered_) return accountform::returnToLogin(*this, txtPhoneNumber->text());
    // pagesBack_ works as a stack. After start, name and password it holds start and name: back
    // shows name and leaves start, the next back shows start, and one more falls through to the
    // base class.
    if (!pagesBack_.empty()) {
        // Set directly, because showPage would record the page being left and back would then
        // swing between two pages.
        setView(pagesBack_.back());
        pagesBack_.pop_back();
        return;
    }
    BaseViewController::backButtonClicked();
}

void RegisterViewController::showPage(const std::shared_ptr<ui::View>& page) {
    // Asking for the page already on show does nothing; otherwise it would be recorded as its own
    // predecessor and one press of back would seem to have no effect.
    if (view() == page) return;
    pagesBack_.push_back(view());
    setView(page);
}

void RegisterViewController::initRightViewTextField() {
    btnContact = accountform::rightViewButton(*this, "btnContact_Click:", "ic_contact");
    btnShowPassword = accountform::rightViewButton(*this, "btnShowPassword_Click:", "ic_hidden_pass", "ic_show_pass");
    txtPhoneNumber->setRightView(btnContact);
    txtPhoneNumber->setRightViewMode(ui::RightViewMode::Always);
    txtPassword->setRightView(btnShowPassword);
    txtPassword->setRightViewMode(ui::RightViewMode::Always);
}

void RegisterViewController::btnNextViewStartClicked(ui::View&) {
    if (auto error = AppDelegate::validatePhoneNumber(txtPhoneNumber->text())) {
        txtPhoneNumber->setBackgroundImage("textfield_red_frame");
        showAlertView(error->userInfoValue("error_message"));
        return;
    }
    // Removes the red frame of an earlier failed attempt, which would otherwise still be there
    // when the person comes back to this page.
    txtPhoneNumber->setBackgroundImage("textfield_frame");  // the number is right now
    checkAccountExit();
}

void RegisterViewController::btnNextViewNameClicked(ui::View&) {
    if (txtFirstName->text().empty()) return showAlertView("Vui lòng nhập họ và tên đệm");
    if (txtLastName->text().empty()) return showAlertView("Vui lòng nhập tên của bạn");
    showPage(viewPassword);
}

void RegisterViewController::btnNextViewPasswordClicked(ui::View&) {
    if (txtPassword->text().empty()) return showAlertView("Vui lòng nhập mật khẩu");
    if (!AppDelegate::validatePassword(txtPassword->text()))
        return showAlertView("Mật khẩu phải từ 8-16 ký tự chữ hoa, chữ thường & chữ số.");
    showPage(viewEmail);
}

void RegisterViewController::btnNextViewEmailClicked(ui::View&) {
    if (txtEmail->text().empty()) return showAlertView("Vui lòng nhập email");
    if (!AppDelegate::validateEmail(txtEmail->text())) return showAlertView("Định dang email không chính xác");
    showPage(viewPassport);
}

void RegisterViewController::btnNextViewPassportClicked(ui::View&) {
    // Counted in UTF-16 units, as in textField, so both limits measure alike. 8 units are refused
    // and 9 pass; the upper limit is applied while typing.
    const auto length = ui::utf16Length(txtPassport->text());
    if (length == 0) return showAlertView("Vui lòng nhập chứng minh thư nhân dân");
    if (length < kPassportMin) return showAlertView("Chứng minh thư phải có tối thiểu là 9 chữ số");
    registerAccount();
}

void RegisterViewController::btnActiveClicked(ui::View&) {
    if (txtODP->text().empty()) return showAlertView("Bạn chưa nhập mã kích hoạt");
    activeAccount();
}

void RegisterViewController::btnSendOTPClicked(ui::View&) { resendCodeActive(); }

void RegisterViewController::btnBackLoginClicked(ui::View&) { accountform::returnToLogin(*this, txtPhoneNumber->text()); }

void RegisterViewController::btnContact_Click(ui::View&) { askContactAccessPermission(txtPhoneNumber); }

void RegisterViewController::btnShowPassword_Click(ui::View& sender) {
    accountform::toggleSecureEntry(sender, *txtPassword);
}

void RegisterViewController::showAlertViewRequire(const std::string& message) {
    // The shared pointer held by the button's action keeps the wizard alive until the alert is
    // answered.
    auto self = std::static_pointer_cast<RegisterViewController>(shared_from_this());
    accountform::showOneButtonAlert(message, "Kích hoạt tài khoản", [self] { self->showPage(self->viewODPActive); });
}

void RegisterViewController::checkAccountExit() {
    accountform::checkAccount(*this, txtPhoneNumber->text(), [this](std::int64_t accountID, const JSON&) {
        // A positive id means the account exists and its name is fetched for the login screen; -49
        // goes straight to activation. Any other answer, 0 included, starts a new account at the
        // name page.
        if (accountID > 0) getAccount();
        else if (accountID == -49) showPage(viewODPActive);
        else showPage(viewName);
    });
}

void RegisterViewController::getAccount() {
    const std::string phone = txtPhoneNumber->text();
    callServer(
        [phone](BackendManager& backend, CompletionHandler handler) {
            backend.getAccountWithCompletionHandler(phone, std::move(handler));
        },
        [this, phone](const JSON& response) {
            if (integerValue(response, "ResponseCode") < 0) return showAlertView(textValue(response, "Desc"));
            auto login = std::make_shared<LoginViewController>("LoginViewController");
            // These fields are filled before the push, since the login screen chooses its look
            // while loading. An empty Fullname is allowed: the greeting then appears without a
            // name.
            login->isAccountExit = 1;
            login->sotaikhoan = phone;
            login->tendaydu = textValue(response, "Fullname");
            if (auto navigation = navigationController()) navigation->pushViewController(login, true);
        });
}

void RegisterViewController::registerAccount() {
    // The earlier pages are hidden but keep their texts, so all the data can be read here at the
    // end. The full name is the first field, a space and the last field: "A B" and "C" give "A B
    // C".
    const std::string phone = txtPhoneNumber->text(), password = txtPassword->text(),
                      fullName = platform::format("%@ %@", {txtFirstName->text(), txtLastName->text()}),
                      email = txtEmail->text(), passport = txtPassport->text();
    callServer(
        [=](BackendManager& backend, CompletionHandler handler) {
            backend.registerWithCompletionHandler(phone, password, fullName, email, passport, std::move(handler));
        },
        [this](const JSON& response) {
            if (integerValue(response, "ResponseCode") < 0) return showAlertView(textValue(response, "Desc"));
            // Set before the page changes, so from the activation page on, back goes to the login
            // and the recorded pages are no longer used. A code of 0 also counts as accepted.
            registered_ = true;
            showPage(viewODPActive);
        });
}

void RegisterViewController::activeAccount() {
    const std::string phone = txtPhoneNumber->text(), code = txtODP->text();
    callServer(
        [phone, code](BackendManager& backend, CompletionHandler handler) {
            backend.verifyCodeWithCompletionHandler(phone, code, std::move(handler));
        },
        [this](const JSON& response) {
            // Stricter than registration: 0 is not enough to finish, and the person stays on the
            // activation page with the server's message.
            if (integerValue(response, "ResponseCode") > 0) showPage(viewEnd);
            else showAlertView(textValue(response, "Desc"));
        });
}

// Shows the server's Desc whatever the code says and changes no page, so the code field stays
// ready for input.
void RegisterViewController::resendCodeActive() {
    const std::string phone = txtPhoneNumber->text();
    callServer(
        [phone](BackendManager& backend, CompletionHandler handler) {
            backend.resendActiveCodeWithCompletionHandler(phone, std::move(handler));
        },
        [this](const JSON& response) { showAlertView(textValue(response, "Desc")); });
}

// Works out the length the text would have after the edit and refuses the whole edit if that
// exceeds kPassportMax; nothing is cut to fit. With 11 units in the field, replacing 2 by 3 gives
// 12 and is allowed, while replacing 2 by 4 gives 13 and is not. Other fields are not limited.
bool RegisterViewController::textField(ui::TextField& field, ui::TextRange range, const std::string& replacement) {
    if (&field != txtPassport.get()) return true;
    const auto current = ui::utf16Length(field.text());
    // Capped at the current length, so a range reaching past the text cannot take away more than
    // there is.
    const auto removed = std::min(range.length, current);
    return current - removed + ui::utf16Length(replacement) <= kPassportMax;
}
