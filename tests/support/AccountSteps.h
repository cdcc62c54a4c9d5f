#pragma once
// The account steps a journey takes through the real screens, as a person would: signing in on
// the login screen, and registering a new rider through the wizard against the sandbox.
// Each returns what the step led to, or an empty value with a test failure saying what the
// screen showed instead. Inline, like the rest of the harness that touches the application.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/MainViewController.h"
#include "screens/account/LoginViewController.h"
#include "screens/account/RegisterViewController.h"
#include "server/Outbox.h"
#include "server/Seed.h"
#include "server/Server.h"
#include "tests/support/AppHarness.h"

namespace testsupport {

namespace steps {
inline std::string shown(const AppHarness& app, const ui::ViewController* screen) {
    std::string out = screen ? "on " + screen->layoutName() : "no screen";
    if (auto login = dynamic_cast<const LoginViewController*>(screen);
        login && !login->lbErrorMessager->isHidden())
        out += ", error \"" + login->lbErrorMessager->text() + "\"";
    if (auto alert = app.alert()) out += ", alert \"" + alert->message() + "\"";
    return out;
}
}  // namespace steps

// On the login screen on top: types the phone number and the password, taps the login button
// and waits for the answer and for the first calls of the tab bar it leads to.
inline std::shared_ptr<MainViewController> signIn(AppHarness& app, const std::string& phone,
                                                  const std::string& password) {
    auto login = app.top<LoginViewController>();
    if (!login) {
        ADD_FAILURE() << "no login screen on top: " << steps::shown(app, app.topScreen().get());
        return nullptr;
    }
    app.type(login->txtPhoneNumber, phone);
    app.type(login->txtPassword, password);
    app.tap(*login, "btnLoginClicked:");
    if (!app.waitForCalls()) {
        ADD_FAILURE() << "the sign-in got no answer";
        return nullptr;
    }
    auto main = std::dynamic_pointer_cast<MainViewController>(app.root());
    if (!main) {
        ADD_FAILURE() << "not signed in: " << steps::shown(app, login.get());
        return nullptr;
    }
    if (!app.waitForCalls()) ADD_FAILURE() << "the tab bar's first calls got no answer";
    return main;
}

// The demo seed's driver, signed in.
inline std::shared_ptr<MainViewController> signInAsDemoDriver(AppHarness& app) {
    return signIn(app, sandbox::demo::DriverPhone, sandbox::demo::DriverPassword);
}

struct NewRider {
    std::string phone = "0971234567";
    std::string firstName = "Nguyễn Thị";
    std::string lastName = "Lan";
    std::string password = "Secret123";
    std::string email = "lan@example.com";
    std::string passport = "012345678901";
};

// From the login screen on top: opens the wizard, fills each page in turn (each must move on to
// the next one with no alert), activates with the code the sandbox sends and goes back to the
// login screen. Returns the activation code.
inline std::string registerThroughWizard(AppHarness& app, sandbox::Server& server,
                                         const NewRider& rider = {}) {
    auto login = app.top<LoginViewController>();
    if (!login) {
        ADD_FAILURE() << "no login screen on top: " << steps::shown(app, app.topScreen().get());
        return {};
    }
    app.tap(*login, "btnRegisterClicked:");
    app.settle();
    auto wizard = app.top<RegisterViewController>();
    if (!wizard) {
        ADD_FAILURE() << "the wizard did not open: " << steps::shown(app, app.topScreen().get());
        return {};
    }
    auto step = [&](const std::shared_ptr<ui::TextField>& field, const std::string& text, const char* action,
                    const std::shared_ptr<ui::View>& next) {
        app.type(field, text);
        if (!app.tap(*wizard, action)) {
            ADD_FAILURE() << action << " reached no control";
            return false;
        }
        if (!app.waitForCalls()) {
            ADD_FAILURE() << action << " got no answer";
            return false;
        }
        if (app.alert() || wizard->view() != next) {
            ADD_FAILURE() << action << " did not move on: " << steps::shown(app, wizard.get());
            return false;
        }
        return true;
    };
    if (!step(wizard->txtPhoneNumber, rider.phone, "btnNextViewStartClicked:", wizard->viewName)) return {};
    app.type(wizard->txtFirstName, rider.firstName);
    if (!step(wizard->txtLastName, rider.lastName, "btnNextViewNameClicked:", wizard->viewPassword) ||
        !step(wizard->txtPassword, rider.password, "btnNextViewPasswordClicked:", wizard->viewEmail) ||
        !step(wizard->txtEmail, rider.email, "btnNextViewEmailClicked:", wizard->viewPassport) ||
        !step(wizard->txtPassport, rider.passport, "btnNextViewPassportClicked:", wizard->viewODPActive))
        return {};

    auto messages = server.outbox().forPhone(rider.phone, 1);
    if (messages.size() != 1 || messages[0].kind != "activation") {
        ADD_FAILURE() << "the sandbox sent no activation code to " << rider.phone;
        return {};
    }
    const std::string code = messages[0].code;
    if (!step(wizard->txtODP, code, "btnActiveClicked:", wizard->viewEnd)) return {};

    app.tap(*wizard, "btnBackLoginClicked:");
    app.settle();
    if (!app.top<LoginViewController>()) {
        ADD_FAILURE() << "the wizard did not go back to the login screen: "
                      << steps::shown(app, app.topScreen().get());
        return {};
    }
    return code;
}

}  // namespace testsupport
