// The one list of the screens the shell opens by name.
#include "app/ControllerRegistry.h"
#include "screens/account/AccountViewController.h"
#include "screens/account/LoginViewController.h"
#include "screens/account/RegisterViewController.h"
#include "screens/history/HistoryViewController.h"
#include "screens/payment/InputAmountViewController.h"

namespace controllers {

// Pairs each name with a factory, so no controller is built here and each run of a factory makes a
// new one. The account screens are handed their layout name, which matches the registered name;
// the other two rely on their constructors' defaults. A name must match exactly what callers ask
// the registry for.
void registerScreens() {
    registerController("LoginViewController",
                       [] { return std::make_shared<LoginViewController>("LoginViewController"); });
    registerController("RegisterViewController",
                       [] { return std::make_shared<RegisterViewController>("RegisterViewController"); });
    registerController("AccountViewController",
                       [] { return std::make_shared<AccountViewController>("AccountViewController"); });
    registerController("HistoryViewController", [] { return std::make_shared<HistoryViewController>(); });
    registerController("InputAmountViewController",
                       [] { return std::make_shared<InputAmountViewController>(); });
}

}  // namespace controllers
