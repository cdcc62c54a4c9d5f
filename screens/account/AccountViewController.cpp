/*
 * Shows the logged-in user's details in a tab. The constructor ties the layout's views and actions
 * to members, loading rounds the picture, and each appearance starts a new request whose answer
 * fills the labels. The account name and the picture's address come from the stored settings, the
 * rest from the server. The buttons lead to the password change and to the log-in screen.
 */
#include "screens/account/AccountViewController.h"

#include "app/AppDelegate.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "screens/account/ChangePassViewController.h"
#include "service/IntegerValue.h"
#include "service/Session.h"
#include "service/SettingsStore.h"
#include "toolkit/NavigationController.h"

AccountViewController::AccountViewController(std::string layoutName) : BaseViewController(std::move(layoutName)) {
    bindOutlet("lbName", lbName);
    bindOutlet("lbPassport", lbPassport);
    bindOutlet("lbEmail", lbEmail);
    bindOutlet("imgAvatar", imgAvatar);
    bindOutlet("contentScroll", contentScroll);
    registerAction("btnChangePassClicked:", [this](ui::View& s) { btnChangePassClicked(s); });
    registerAction("btnLogoutClicked:", [this](ui::View& s) { btnLogoutClicked(s); });
}

void AccountViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // A layout without the picture view skips the styling.
    if (!imgAvatar) return;
    imgAvatar->setBorderWidth(0.5);
    imgAvatar->setBorderColor(ui::Color::white());
    // Half the width makes a square view a circle: 80 wide gives a radius of 40. The width is read
    // once, at loading, so a later resize keeps the old radius.
    imgAvatar->setCornerRadius(imgAvatar->frame().width() / 2);
    // Without clipping the picture would show beyond the rounded border.
    imgAvatar->setClipsToBounds(true);
    imgAvatar->setContentMode(ui::ContentMode::ScaleAspectFill);
}

void AccountViewController::viewWillAppear(bool) { getInfoAccount(); }

void AccountViewController::viewDidLayoutSubviews() {
    // The width follows the screen and the height is fixed, so the content scrolls vertically on
    // screens lower than kContentHeight.
    if (contentScroll) contentScroll->setContentSize({platform::environment().screenSize.width, kContentHeight});
}

void AccountViewController::getInfoAccount() {
    view();  // the overlay goes on the screen's view, loading it when the tab set is built
    auto prefs = SettingsStore::standardUserDefaults();
    const auto account = session::setting::accountName.get(*prefs);
    // Read now and captured by the answer's handler, so a change of the setting while the request
    // is out does not affect this answer.
    const auto avatar = session::setting::avatarAccount.text(*prefs);
    // Selecting the tab while the tab set's first request is out asks again: the newer answers.
    replaceServerCall(
        [account](BackendManager& backend, CompletionHandler handler) {
            backend.getAccountWithCompletionHandler(account, std::move(handler));
        },
        [this, avatar](const JSON& response) {
            // Only a negative code counts as a refusal, so zero goes on to fill the labels. After
            // a refusal the labels keep what they showed before.
            if (integerValue(response, "ResponseCode") < 0) return showAlertView(textValue(response, "Desc"));
            lbName->setText(textValue(response, "Fullname"));
            lbEmail->setText(textValue(response, "Email"));
            lbPassport->setText(textValue(response, "Passport"));
            // An empty setting leaves the picture as it is; a failed load is only logged, as the
            // text is useful without it.
            if (!avatar.empty() && !imgAvatar->loadImage(avatar))
                platform::log("No image loader for the avatar %@", {avatar});
        });
}

void AccountViewController::btnChangePassClicked(ui::View&) {
    if (auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<ChangePassViewController>("ChangePassViewController"), true);
}

void AccountViewController::btnLogoutClicked(ui::View&) { logoutPressed(); }

void AccountViewController::logoutPressed() { AppDelegate::SharedInstance()->showLoginScreen(); }
