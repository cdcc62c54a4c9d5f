/*
 * Lets a logged-in user change the password. The constructor binds the layout's fields and
 * actions, and loading adds an eye button to each password field. A tap on the change button
 * checks the fields in order and, when all pass, changePass sends them to the server. A positive
 * answer updates the remembered password and empties the form; the server's text is shown for
 * either result.
 */
#include "screens/account/ChangePassViewController.h"

#include "app/AppDelegate.h"
#include "platform/Environment.h"
#include "screens/account/NoteArea.h"
#include "service/IntegerValue.h"
#include "service/Session.h"
#include "service/SettingsStore.h"

ChangePassViewController::ChangePassViewController(std::string layoutName)
    : BaseViewController(std::move(layoutName)) {
    bindOutlet("txtOldPass", txtOldPass);
    bindOutlet("txtNewPass", txtNewPass);
    bindOutlet("txtNewRetypePass", txtNewRetypePass);
    bindOutlet("txtOTP", txtOTP);
    bindOutlet("contentScroll", contentScroll);
    bindOutlet("heightConstraintNote", heightConstraintNote);
    bindOutlet("btnArrow", btnArrow);
    registerAction("btnNoteClicked:", [this](ui::View& s) { btnNoteClicked(s); });
    registerAction("btnChangePassClicked:", [this](ui::View& s) { btnChangePassClicked(s); });
    // The three eye actions are marked as coming from code because initWithRightView makes their
    // buttons; the layout does not name them.
    registerAction("btnShowOldPass_Click:", [this](ui::View& s) { btnShowOldPass_Click(s); }, ui::ActionSource::Code);
    registerAction("btnShowNewPass_Click:", [this](ui::View& s) { btnShowNewPass_Click(s); }, ui::ActionSource::Code);
    registerAction("btnShowRetypePass_Click:", [this](ui::View& s) { btnShowRetypePass_Click(s); },
                   ui::ActionSource::Code);
}

void ChangePassViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    confignNavigation("Đổi mật khẩu");
    // Runs after the base class's loading because it writes to the text fields without a null
    // check, so their outlets must be connected by then.
    initWithRightView();
}

void ChangePassViewController::viewDidLayoutSubviews() {
    if (contentScroll) contentScroll->setContentSize({platform::environment().screenSize.width, kContentHeight});
}

// Gives the three password fields their eye buttons; the one-time code stays without. Each button
// sends its selector through sendAction, so a tap reaches the handler registered under the same
// string in the constructor. The two strings must match.
void ChangePassViewController::initWithRightView() {
    auto make = [this](const std::shared_ptr<ui::TextField>& field, const char* selector) {
        auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, ui::makeRect(0, 30, 20, 20));
        button->setImage("ic_hidden_pass");
        button->setImage("ic_show_pass", ui::ControlState::Selected);
        button->addAction(ui::ControlEvent::TouchUpInside,
                          [this, selector](ui::View& sender) { sendAction(selector, sender); });
        field->setRightView(button);
        // Keeps the eye in view whether or not the field is being edited.
        field->setRightViewMode(ui::RightViewMode::Always);
        return button;
    };
    btnShowOldPass = make(txtOldPass, "btnShowOldPass_Click:");
    btnShowNewPass = make(txtNewPass, "btnShowNewPass_Click:");
    btnShowRetypePass = make(txtNewRetypePass, "btnShowRetypePass_Click:");
}

// Flips button and field separately instead of deriving one from the other. They agree only if
// they start in step: the hidden-password picture, shown while unselected, belongs to a field with
// secure entry on.
void ChangePassViewController::toggleSecure(ui::View& sender, ui::TextField& field) {
    if (auto* button = dynamic_cast<ui::Button*>(&sender)) button->setSelected(!button->isSelected());
    field.setSecureTextEntry(!field.isSecureTextEntry());
}

void ChangePassViewController::btnShowOldPass_Click(ui::View& sender) { toggleSecure(sender, *txtOldPass); }
void ChangePassViewController::btnShowNewPass_Click(ui::View& sender) { toggleSecure(sender, *txtNewPass); }
void ChangePassViewController::btnShowRetypePass_Click(ui::View& sender) { toggleSecure(sender, *txtNewRetypePass); }

void ChangePassViewController::btnNoteClicked(ui::View&) {
    // The arrow is passed on even when its outlet is unset; only the constraint is checked here.
    if (heightConstraintNote) note::toggle(*heightConstraintNote, btnArrow, *view(), kNoteOpenHeight);
}

// The first check that fails shows its message and ends the tap, so the user mends one thing at a
// time and nothing is sent until all pass. Empty fields are tested before their content, so a
// blank new password gets the request to enter one, not the message about the password rules.
void ChangePassViewController::btnChangePassClicked(ui::View&) {
    if (txtOldPass->text().empty()) return showAlertView("Vui lòng nhập mật khẩu cũ");
    if (txtNewPass->text().empty()) return showAlertView("Vui lòng nhập mật khẩu mới");
    if (!AppDelegate::validatePassword(txtNewPass->text()))
        return showAlertView("Mật khẩu phải từ 8-16 ký tự chữ hoa, chữ thường & chữ số.");
    if (txtNewRetypePass->text().empty()) return showAlertView("Vui lòng nhập lại mật khẩu");
    // Compared after the rules check, so the repeated password needs no rules check of its own:
    // being equal is enough.
    if (txtNewRetypePass->text() != txtNewPass->text())
        return showAlertView("Mật khẩu nhập phải giống mật khẩu mới");
    if (txtOTP->text().empty()) return showAlertView("Vui lòng nhập mã OTP");
    changePass();
}

void ChangePassViewController::changePass() {
    // Copied out of the fields, so the request and the answer's handler work with what was
    // submitted even if the user types on meanwhile.
    const std::string oldPass = txtOldPass->text(), newPass = txtNewPass->text(), otp = txtOTP->text();
    callServer(
        [=](BackendManager& backend, CompletionHandler handler) {
            backend.changePasswordWithCompletionHandler(oldPass, newPass, otp, std::move(handler));
        },
        [this, newPass](const JSON& response) {
            // Zero and negative codes count as failure: the remembered password stays, and so does
            // the typed text, ready for another try.
            if (integerValue(response, "ResponseCode") > 0) {
                // A remembered password would now be refused at the next automatic sign-in; the
                // used code and the passwords have no business staying on screen.
                auto prefs = SettingsStore::standardUserDefaults();
                session::replaceRememberedPassword(*prefs, session::defaultCredentials(),
                                                   session::setting::accountName.text(*prefs),
                                                   newPass);
                // The list holds pointers to the members, which avoids copying the shared
                // pointers.
                for (auto* field : {&txtOldPass, &txtNewPass, &txtNewRetypePass, &txtOTP}) (*field)->setText("");
            }
            // Outside the condition, so success and refusal both end with the server's own
            // message.
            showAlertView(textValue(response, "Desc"));
        });
}
