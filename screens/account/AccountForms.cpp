/*
 * Helpers shared by the account forms, holding no state of their own. They build and drive the eye
 * button of a password field, ask the server about a phone number, show an alert with one button,
 * and lead a finished form back to the log-in screen.
 */
#include "screens/account/AccountForms.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/AppDelegate.h"
#include "app/BlockAlertWrapper.h"
#include "screens/account/LoginViewController.h"
#include "service/IntegerValue.h"
#include "toolkit/AlertView.h"
#include "toolkit/NavigationController.h"
#include "toolkit/Window.h"

namespace accountform {

std::shared_ptr<ui::Button> rightViewButton(ui::LayoutOwner& owner, const char* selector, const char* image,
                                            const char* selectedImage) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, ui::makeRect(0, 30, 20, 20));
    button->setImage(image);
    if (selectedImage) button->setImage(selectedImage, ui::ControlState::Selected);
    // The button keeps a bare reference to the owner and the selector's pointer, so the owner must
    // outlive the button's taps and the selector should be a string literal.
    button->addAction(ui::ControlEvent::TouchUpInside,
                      [&owner, selector](ui::View& sender) { owner.sendAction(selector, sender); });
    return button;
}

void toggleSecureEntry(ui::View& sender, ui::TextField& password) {
    // A sender that is not a button is tolerated: the field still switches, only no picture flips.
    if (auto* button = dynamic_cast<ui::Button*>(&sender)) button->setSelected(!button->isSelected());
    password.setSecureTextEntry(!password.isSecureTextEntry());
}

bool checkAccount(BaseViewController& screen, const std::string& phone,
                  std::function<void(std::int64_t accountID, const JSON& response)> onAnswer) {
    return screen.callServer(
        [phone](BackendManager& backend, CompletionHandler handler) {
            // The lambda holds its own copy of the number, so the request does not depend on the
            // caller's string.
            backend.checkAccountWithCompletionHandler(phone, std::move(handler));
        },
        [onAnswer = std::move(onAnswer)](const JSON& response) {
            onAnswer(integerValue(response, "AccountID"), response);
        });
}

void showOneButtonAlert(const std::string& message, const std::string& button, std::function<void()> onButton) {
    auto alert = std::make_shared<ui::AlertView>("Thông báo", message, std::weak_ptr<ui::AlertViewDelegate>(), "",
                                                 std::vector<std::string>{button});
    showWithCompletion(
        alert,
        [onButton = std::move(onButton)](ui::AlertView&, long buttonIndex) {
            // With an empty cancel title the single button has index 0; any other index is
            // ignored.
            if (buttonIndex == 0) onButton();
        },
        AppDelegate::SharedInstance()->window().get());
}

void returnToLogin(ui::ViewController& screen, const std::string& phone) {
    auto navigation = screen.navigationController();
    if (!navigation) return;
    auto stack = navigation->viewControllers();
    // Searched from the top down, so the nearest log-in screen wins and the pop takes off
    // everything above it. The local copy of the stack keeps `screen` alive until this function
    // returns.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (auto login = std::dynamic_pointer_cast<LoginViewController>(*it)) {
            login->fillPhoneNumber(phone);
            navigation->popToViewController(login, true);
            return;
        }
    }
    auto login = std::make_shared<LoginViewController>("LoginViewController");
    login->fillPhoneNumber(phone);
    // Only `screen` is taken out; the controllers below it stay, so a stack of home and form
    // becomes home and log-in.
    std::erase_if(stack, [&screen](const auto& c) { return c.get() == &screen; });
    stack.push_back(login);
    navigation->setViewControllers(std::move(stack), true);
}

}  // namespace accountform
