#pragma once
// What the account forms (log-in, registration, password recovery) do alike.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/BaseViewController.h"
#include "toolkit/Button.h"
#include "toolkit/LayoutOwner.h"
#include "toolkit/TextField.h"

namespace accountform {

// A 20 × 20 right-view button of a field that sends `selector` of its screen.
std::shared_ptr<ui::Button> rightViewButton(ui::LayoutOwner& owner, const char* selector, const char* image,
                                            const char* selectedImage = nullptr);

// The eye button's tap: the button flips its look and the password field shows or hides its text.
void toggleSecureEntry(ui::View& sender, ui::TextField& password);

// Asks whether an account has this phone number; `onAnswer` gets the response's AccountID
// (> 0: there is one) with the response.
bool checkAccount(BaseViewController& screen, const std::string& phone,
                  std::function<void(std::int64_t accountID, const JSON& response)> onAnswer);

// An alert with one button and no cancel; `onButton` runs on a tap of it (a system dismissal
// reports -1 and leads nowhere).
void showOneButtonAlert(const std::string& message, const std::string& button, std::function<void()> onButton);

// Back to the log-in screen below `screen` in its stack, with `phone` (the number just used)
// in its phone field; where there is none below, a new log-in screen takes `screen`'s place.
// Either way no finished form stays under the log-in screen.
void returnToLogin(ui::ViewController& screen, const std::string& phone);

}  // namespace accountform
