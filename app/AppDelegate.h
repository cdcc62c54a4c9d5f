#pragma once
// The application object: the one window, launch and the version check, the in-memory login
// flag, the logout clean-up and the input rules as class operations.
//
// The front end (or a test) creates the delegate, installs it with setSharedInstance and calls
// application(...) once its own environment and main queue are in place; launch() does all three.

#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "service/Error.h"

namespace ui {
class Window;
}

// The running application as its delegate hears it. Nothing in this system reads it.
class Application;
using LaunchOptions = std::map<std::string, std::string>;

class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
public:
    // The built-in application version, compared as an integer with the server's "ios".
    static constexpr std::int64_t kAppVersion = 2;

    // The delegate of the running application; one is created on first use when none is installed.
    static std::shared_ptr<AppDelegate> SharedInstance();
    // Installs the delegate SharedInstance returns (null: the next call creates a fresh one).
    static void setSharedInstance(std::shared_ptr<AppDelegate> instance);
    // Creates a delegate, installs it and runs its launch step.
    static std::shared_ptr<AppDelegate> launch(const LaunchOptions& options = {});

    // application:didFinishLaunchingWithOptions: — always true.
    bool application(Application* application, const LaunchOptions& launchOptions);
    void checkVersionApp();
    // Called after each version answer (or failure) has been handled; for a front end's splash
    // and for tests.
    void setVersionCheckObserver(std::function<void()> observer) { versionObserver_ = std::move(observer); }

    // Lifecycle callbacks; the application keeps no state across them.
    void applicationWillResignActive(Application* application);
    void applicationDidEnterBackground(Application* application);
    void applicationWillEnterForeground(Application* application);
    void applicationDidBecomeActive(Application* application);
    void applicationWillTerminate(Application* application);

    const std::shared_ptr<ui::Window>& window() const { return window_; }
    void setWindow(std::shared_ptr<ui::Window> window) { window_ = std::move(window); }

    bool isLogin() const { return isLogin_; }
    void setLoginStatus(bool loggedIn) { isLogin_ = loggedIn; }
    // Logout: the flag false, then the stored login removed.
    void ClearLoginData();
    // Where logout and a session the server ended lead: ClearLoginData, then a new login screen
    // in a stack with a hidden bar as the window's root, with `notice` (unless empty, or already
    // the alert on screen) in the notice alert over it.
    void showLoginScreen(const std::string& notice = {});

    // Input rules (service/InputRules.h) under the names the screens use.
    static std::string dateString(std::chrono::system_clock::time_point date, const std::string& format);
    static std::optional<Error> validatePhoneNumber(const std::optional<std::string>& text);
    static bool checkNumeric(const std::optional<std::string>& text);
    static std::string checkTelco(const std::string& text);
    static std::string showCurency(std::int64_t amount);
    static bool validateEmail(const std::optional<std::string>& text);
    static bool validatePassword(const std::optional<std::string>& text);

private:
    void showUpdateAlert();

    std::shared_ptr<ui::Window> window_;
    bool isLogin_ = false;
    std::function<void()> versionObserver_;
};
