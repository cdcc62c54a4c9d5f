#pragma once
// The running front end: the environment installed, the application launched and its window on
// screen. main() makes one; tests make one over their own data folder and server.

#include <memory>

#include "desktop/DesktopEnvironment.h"
#include "platform/Environment.h"

class AppDelegate;

namespace desktop {

class PhoneWindow;

class DesktopApp {
public:
    explicit DesktopApp(const DesktopOptions& options);
    ~DesktopApp();
    DesktopApp(const DesktopApp&) = delete;
    DesktopApp& operator=(const DesktopApp&) = delete;

    // Launches the application (its first screen appears in the window).
    void launch();
    PhoneWindow& window() { return *window_; }
    DesktopDevices& devices() { return devices_; }
    const std::shared_ptr<AppDelegate>& delegate() const { return delegate_; }

private:
    DesktopDevices devices_;
    std::unique_ptr<platform::ScopedEnvironment> env_;
    std::unique_ptr<PhoneWindow> window_;
    std::shared_ptr<AppDelegate> delegate_;
};

}  // namespace desktop
