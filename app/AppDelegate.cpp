/*
 * Holds the process-wide application delegate and builds the first window. Launch installs the
 * delegate, picks the start or login screen, queues the version check and only then shows the
 * window. The version answer comes back through a callback that may raise an update alert leading
 * to the store page. Logging out clears the login flag and the stored login, and showLoginScreen
 * then swaps the window's root. The input-rule operations at the end only forward to InputRules
 * and touch no delegate state.
 */
#include "app/AppDelegate.h"

#include <mutex>

#include "app/BlockAlertWrapper.h"
#include "app/ControllerRegistry.h"
#include "app/StartViewController.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/UrlOpener.h"
#include "service/BackendManager.h"
#include "service/BuildSettings.h"
#include "service/InputRules.h"
#include "service/IntegerValue.h"
#include "service/Session.h"
#include "service/SettingsStore.h"
#include "toolkit/AlertView.h"
#include "toolkit/NavigationController.h"
#include "toolkit/Window.h"

namespace {

// The mutex covers only reading and replacing the pointer; calls on the delegate itself run
// without it.
struct Shared {
    std::mutex mutex;
    std::shared_ptr<AppDelegate> instance;
};

// A function-local static is built on first use, so the holder is ready even for a caller that
// runs during static initialisation.
Shared& shared() {
    static Shared s;
    return s;
}

}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::SharedInstance() {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    // Checking and creating under one lock gives two simultaneous first callers the same delegate.
    if (!s.instance) s.instance = std::make_shared<AppDelegate>();
    return s.instance;
}

void AppDelegate::setSharedInstance(std::shared_ptr<AppDelegate> instance) {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    s.instance = std::move(instance);
}

std::shared_ptr<AppDelegate> AppDelegate::launch(const LaunchOptions& options) {
    auto delegate = std::make_shared<AppDelegate>();
    // Installed before the launch step, because code running inside it may ask for SharedInstance
    // and would otherwise get a second delegate without this window.
    setSharedInstance(delegate);
    delegate->application(nullptr, options);
    return delegate;
}

bool AppDelegate::application(Application*, const LaunchOptions&) {
    // Comes before the controllers::create call below, which asks for a screen by name.
    controllers::registerScreens();
    window_ = std::make_shared<ui::Window>();

    auto prefs = SettingsStore::standardUserDefaults();
    std::shared_ptr<ui::ViewController> first;
    if (session::setting::firstRun.get(*prefs)) {
        // Cleared as soon as it is read, not when the start screen is finished: leaving that
        // screen early still leads to the login on the next launch.
        session::setting::firstRun.set(*prefs, false);
        first = std::make_shared<StartViewController>();
    } else {
        first = controllers::create("LoginViewController");
    }
    auto navigation = std::make_shared<ui::NavigationController>(first);
    navigation->setNavigationBarHidden(true, true);

    // Asked before the window is shown, so it goes out ahead of any request the first screen
    // makes (a remembered login). Only queued here: the transport's worker loads the network
    // engine and sends it, and the answer comes whenever it comes.
    checkVersionApp();

    window_->setRootViewController(navigation);
    window_->makeKeyAndVisible();
    return true;
}

void AppDelegate::checkVersionApp() {
    // Held weakly so a pending request does not keep the delegate alive. The delegate must be
    // owned by a shared_ptr, or lock() yields null and neither the alert nor the observer runs.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    BackendManager::ShareInstance()->checkVersionWithCompletionHandler(
        [weak](const std::optional<Error>& error, const std::optional<JSON>& response) {
            if (response) {
                // Strictly less: with version 2 built in, a server value of 3 raises the alert,
                // while 2 or 1 stays silent.
                if (kAppVersion < integerValue(*response, "ios")) {
                    if (auto self = weak.lock()) self->showUpdateAlert();
                }
            } else if (error) {
                platform::log("%@", {error->localizedDescription});
            }
            // Runs after either branch, and also when neither a response nor an error came.
            if (auto self = weak.lock(); self && self->versionObserver_) self->versionObserver_();
        });
}

void AppDelegate::showUpdateAlert() {
    auto alert = std::make_shared<ui::AlertView>(
        "Thông báo", "Vui lòng cập nhật phiên bản mới nhất để trải nghiệm đầy đủ dịch vụ của chúng tôi!",
        std::weak_ptr<ui::AlertViewDelegate>(), "OK");
    // Index 0 is "OK", and also what a system dismissal reports (the cancel index).
    showWithCompletion(
        alert,
        [](ui::AlertView&, long index) {
            if (index != 0) return;
            auto opener = platform::environment().urlOpener;
            if (!opener) {
                platform::log("No way to open %@ on this device", {buildsettings::StorePageURL});
                return;
            }
            if (!opener->openURL(buildsettings::StorePageURL))
                platform::log("Could not open %@", {buildsettings::StorePageURL});
        },
        window_.get());
}

void AppDelegate::applicationWillResignActive(Application*) {}
void AppDelegate::applicationDidEnterBackground(Application*) {}
void AppDelegate::applicationWillEnterForeground(Application*) {}
void AppDelegate::applicationDidBecomeActive(Application*) {}
void AppDelegate::applicationWillTerminate(Application*) {}

void AppDelegate::ClearLoginData() {
    setLoginStatus(false);
    session::clearLoginData(*SettingsStore::standardUserDefaults(), session::defaultCredentials());
}

void AppDelegate::showLoginScreen(const std::string& notice) {
    // Done before the window check, so the login is cleared even when there is no window to show a
    // screen on.
    ClearLoginData();
    if (!window_) return;
    auto navigation = std::make_shared<ui::NavigationController>(controllers::create("LoginViewController"));
    navigation->setNavigationBarHidden(true, true);
    window_->setRootViewController(navigation);
    // The root is already replaced at this point; an empty notice skips only the alert.
    if (notice.empty()) return;
    // The screen whose call met the ended session may have shown the server's words already.
    if (auto shown = window_->visibleAlert(); shown && shown->message() == notice) return;
    std::make_shared<ui::AlertView>("Thông báo", notice, std::weak_ptr<ui::AlertViewDelegate>(), "OK")->show(*window_);
}

// These forwards are static, so screens can check input without obtaining the delegate.
std::string AppDelegate::dateString(std::chrono::system_clock::time_point date, const std::string& format) {
    return InputRules::dateString(date, format);
}
std::optional<Error> AppDelegate::validatePhoneNumber(const std::optional<std::string>& text) {
    return InputRules::validatePhoneNumber(text);
}
bool AppDelegate::checkNumeric(const std::optional<std::string>& text) { return InputRules::checkNumeric(text); }
std::string AppDelegate::checkTelco(const std::string& text) { return InputRules::checkTelco(text); }
std::string AppDelegate::showCurency(std::int64_t amount) { return InputRules::showCurency(amount); }
bool AppDelegate::validateEmail(const std::optional<std::string>& text) { return InputRules::validateEmail(text); }
bool AppDelegate::validatePassword(const std::optional<std::string>& text) {
    return InputRules::validatePassword(text);
}
