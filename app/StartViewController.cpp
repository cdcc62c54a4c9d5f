/*
 * Binds two named actions to handlers that create a screen through the registry and hand it to one
 * shared stack swap.
 */
#include "app/StartViewController.h"

#include "app/ControllerRegistry.h"
#include "toolkit/NavigationController.h"

StartViewController::StartViewController(std::string layoutName) : ViewController(std::move(layoutName)) {
    registerAction("btnStartClicked:", [this](ui::View& s) { btnStartClicked(s); });
    registerAction("btnRegisterClicked:", [this](ui::View& s) { btnRegisterClicked(s); });
}

void StartViewController::btnStartClicked(ui::View&) {
    replaceRoot(controllers::create("LoginViewController"));
}

void StartViewController::btnRegisterClicked(ui::View&) {
    replaceRoot(controllers::create("RegisterViewController"));
}

void StartViewController::replaceRoot(std::shared_ptr<ui::ViewController> screen) {
    auto navigation = navigationController();
    // The screen already exists here, so without a navigation controller it is dropped.
    if (!navigation) return;
    auto stack = navigation->viewControllers();
    // Only the bottom slot changes: [welcome, A] becomes [screen, A], and an empty stack becomes
    // [screen].
    if (stack.empty()) stack.push_back(std::move(screen));
    else stack[0] = std::move(screen);
    navigation->setViewControllers(std::move(stack), true);
}
