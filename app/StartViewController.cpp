#include "app/StartViewController.h"

#include "screens/account/LoginViewController.h"
#include "screens/account/RegisterViewController.h"
#include "toolkit/NavigationController.h"

StartViewController::StartViewController(std::string layoutName) : ViewController(std::move(layoutName)) {
    registerAction("btnStartClicked:", [this](ui::View& s) { btnStartClicked(s); });
    registerAction("btnRegisterClicked:", [this](ui::View& s) { btnRegisterClicked(s); });
}

void StartViewController::btnStartClicked(ui::View&) {
    replaceRoot(std::make_shared<LoginViewController>("LoginViewController"));
}

void StartViewController::btnRegisterClicked(ui::View&) {
    replaceRoot(std::make_shared<RegisterViewController>("RegisterViewController"));
}

void StartViewController::replaceRoot(std::shared_ptr<ui::ViewController> screen) {
    auto navigation = navigationController();
    if (!navigation) return;
    auto stack = navigation->viewControllers();
    if (stack.empty()) stack.push_back(std::move(screen));
    else stack[0] = std::move(screen);
    navigation->setViewControllers(std::move(stack), true);
}
