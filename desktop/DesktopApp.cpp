/*
 * Owns the running application: the constructor installs the environment and makes the window,
 * launch() starts the delegate and gives its window to the PhoneWindow, and the destructor undoes
 * this in a fixed order. The window is made before the callbacks are set, since they hold a raw
 * pointer to it.
 */
#include "desktop/DesktopApp.h"

#include "app/AppDelegate.h"
#include "desktop/InstallPaths.h"
#include "desktop/PhoneWindow.h"
#include "desktop/QtCamera.h"
#include "desktop/QtMainQueue.h"
#include "desktop/QtSoundPlayer.h"
#include "desktop/Renderer.h"
#include "service/BackendManager.h"
#include "toolkit/NavigationBar.h"
#include "toolkit/TextField.h"
#include "toolkit/Window.h"

#include <QCoreApplication>

namespace desktop {

DesktopApp::DesktopApp(const DesktopOptions& options) {
    useInstalledResources();
    env_ = std::make_unique<platform::ScopedEnvironment>(makeDesktopEnvironment(options, devices_));
    window_ = std::make_unique<PhoneWindow>();
    PhoneWindow* w = window_.get();
    devices_.sound->setVibration([w] { w->shake(); });
    auto camera = devices_.camera;
    w->renderer().setPickImageHandler([camera](QWidget* parent) { camera->pickImageFile(parent); });
    camera->source()->onRunningChanged = [w] { w->renderer().refreshPreviews(); };
}

DesktopApp::~DesktopApp() {
    // The widgets go before the model they draw; the transport finishes before the queue goes.
    if (auto f = ui::TextField::firstResponder()) f->resignFirstResponder();
    window_->setModelWindow(nullptr);
    // Cleared before stop(), so that a change of state can't ask the window to refresh during the
    // teardown.
    devices_.camera->source()->onRunningChanged = nullptr;
    devices_.camera->source()->stop();
    if (delegate_) delegate_->setWindow(nullptr);
    delegate_.reset();
    AppDelegate::setSharedInstance(nullptr);
    BackendManager::setShareInstance(nullptr);
    // Delivers what is already posted while the window still exists; the later call, after the
    // window, carries out pending deleteLater() requests.
    QCoreApplication::sendPostedEvents();
    window_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ui::NavigationBar::appearance().reset();
    env_.reset();
}

void DesktopApp::launch() {
    delegate_ = AppDelegate::launch();
    window_->setModelWindow(delegate_->window());
}

}  // namespace desktop
