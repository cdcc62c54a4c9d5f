#pragma once
// The headless application for controller tests: a device environment (virtual-clock run loop,
// memory log, memory credential store, settings in a temp folder, memory contacts, images and
// sounds, a URL-opener recorder), BackendManager pointed at a given server, and the real
// AppDelegate launched on it. Tests drive the model as a person would and read it back.
//
// The parts that touch the application layer are inline here: this support library is linked
// after the application in every test, so its own objects may only use the layers below.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "app/MainViewController.h"
#include "platform/AddressBook.h"
#include "platform/Environment.h"
#include "platform/ImageLoader.h"
#include "platform/Log.h"
#include "platform/MemoryCredentialStore.h"
#include "platform/RunLoop.h"
#include "platform/Sound.h"
#include "platform/UrlOpener.h"
#include "service/BackendManager.h"
#include "service/SettingsStore.h"
#include "tests/support/CallsInFlight.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"
#include "toolkit/AlertView.h"
#include "toolkit/NavigationController.h"
#include "toolkit/TabBarController.h"
#include "toolkit/TextField.h"
#include "toolkit/ViewController.h"
#include "toolkit/Window.h"

namespace testsupport {

using namespace std::chrono_literals;

class AppHarness {
public:
    // Installs the environment; no server yet. The application's files go to a fresh folder, or
    // to `dataDirectory` (a run after a previous one, as after a restart).
    AppHarness() : AppHarness(std::filesystem::path()) {}
    explicit AppHarness(std::filesystem::path dataDirectory);
    ~AppHarness() {
        // Answers still on their way are handled while the device is still there.
        loop->runUntil([this] { return CallsInFlight::endedSince(callsBefore_); }, 2s);
        if (app_) app_->setWindow(nullptr);
        app_.reset();
        AppDelegate::setSharedInstance(nullptr);
        shutDown();
    }
    AppHarness(const AppHarness&) = delete;
    AppHarness& operator=(const AppHarness&) = delete;

    // Every base address on one plain HTTP server (the account and version paths).
    static Endpoints endpointsOf(const TestHttpServer& server);
    // A loopback port nothing listens on (connections to it are refused).
    static int refusingPort();
    // BackendManager (the shared instance) on these addresses, over the standard settings store.
    void useServer(const Endpoints& endpoints);
    void useServer(const TestHttpServer& server) { useServer(endpointsOf(server)); }

    // Launches the application and lets the first screen appear.
    std::shared_ptr<AppDelegate> launch() {
        app_ = std::make_shared<AppDelegate>();
        app_->setVersionCheckObserver([this] { ++versionAnswers_; });
        AppDelegate::setSharedInstance(app_);
        app_->application(nullptr, {});
        settle();
        return app_;
    }
    // Waits until the launch's version check has been answered and handled.
    bool waitForVersionCheck(std::chrono::milliseconds timeout = kPatience) {
        const bool done = waitUntil([this] { return versionAnswers_ > 0; }, timeout);
        settle();
        return done;
    }
    const std::shared_ptr<AppDelegate>& app() const { return app_; }
    const std::shared_ptr<ui::Window>& window() const { return app_->window(); }
    std::shared_ptr<ui::ViewController> root() const { return window()->rootViewController(); }

    // What a person sees on top, by the window's own walk.
    std::shared_ptr<ui::ViewController> topScreen() const { return window()->visibleViewController(); }
    template <class T>
    std::shared_ptr<T> top() const {
        return std::dynamic_pointer_cast<T>(topScreen());
    }

    std::shared_ptr<ui::AlertView> alert() const { return window()->visibleAlert(); }

    // A person's tap on the control wired to `selector`, then the queue drained.
    bool tap(ui::ViewController& screen, const std::string& selector) {
        const bool reached = screen.tap(selector);
        loop->runPending();
        return reached;
    }
    // A person typing into a field (the field's text is replaced: select all, then type).
    bool type(const std::shared_ptr<ui::TextField>& field, const std::string& text) {
        if (!field->isEnabled()) return false;  // nothing to select in a field that takes no edits
        field->setText("");
        const bool all = field->type(text);
        loop->runPending();
        return all;
    }

    // Waits (real time, deadline `timeout`) until every server call has been answered and
    // handled, the screens' own and the others (CallsInFlight), and the main queue has nothing
    // left to run; then lets transitions and fades finish. What a test reads or taps after a
    // change of state that made calls, it reads once this holds.
    bool waitForCalls(std::chrono::milliseconds timeout = kPatience) {
        const bool done =
            waitUntil([this] { return loop->runPending() == 0 && CallsInFlight::endedSince(callsBefore_); }, timeout);
        settle();
        return done;
    }
    // Whether a loading overlay is up anywhere in the window.
    bool overlayUp() const;
    // Paths on the bases of one server (TestHttpServer replies by path).
    static std::string driver(const std::string& op) { return "/Mavrin/api/driver" + op; }
    static std::string general(const std::string& op) { return "/Mavrin/api/general" + op; }
    // Waits (real time, deadline `timeout`) until `done` holds, running the main queue meanwhile.
    // The loop wakes for its own tasks only: a condition that another thread changes (a server's
    // request count) is looked at again every few milliseconds too.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kPatience) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!loop->runUntil(done, 5ms))
            if (std::chrono::steady_clock::now() >= deadline) return false;
        return true;
    }
    // Moves the virtual clock (running what falls due).
    void advance(platform::Duration by) { loop->advance(by); }
    // Lets animated transitions and fades finish.
    void settle() {
        loop->runPending();
        loop->advance(1s);
    }

    std::shared_ptr<SettingsStore> prefs() const { return SettingsStore::standardUserDefaults(); }
    const std::filesystem::path& dataDirectory() const { return dataDir_; }

    std::shared_ptr<platform::RunLoop> loop = std::make_shared<platform::RunLoop>();
    std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();
    std::shared_ptr<platform::MemoryCredentialStore> credentials = std::make_shared<platform::MemoryCredentialStore>();
    std::shared_ptr<platform::MemoryUrlOpener> urls = std::make_shared<platform::MemoryUrlOpener>();
    std::shared_ptr<platform::MemoryAddressBook> contacts = std::make_shared<platform::MemoryAddressBook>();
    std::shared_ptr<platform::MemoryImageLoader> images = std::make_shared<platform::MemoryImageLoader>();
    std::shared_ptr<platform::RecordingSoundPlayer> sounds = std::make_shared<platform::RecordingSoundPlayer>();

private:
    void shutDown();

    TempDir dir_{"farepay-app"};
    std::filesystem::path dataDir_;
    std::unique_ptr<platform::ScopedEnvironment> env_;
    std::shared_ptr<AppDelegate> app_;
    int versionAnswers_ = 0;
    // Calls a harness before this one left unanswered (its device is gone; they never will be).
    CallsInFlight callsBefore_;
};

}  // namespace testsupport
