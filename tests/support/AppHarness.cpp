#include "tests/support/AppHarness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/BaseViewController.h"
#include "toolkit/LoadingOverlay.h"
#include "toolkit/NavigationBar.h"
#include "toolkit/TextField.h"

namespace testsupport {

AppHarness::AppHarness(std::filesystem::path dataDirectory)
    : dataDir_(dataDirectory.empty() ? dir_.path() : std::move(dataDirectory)) {
    platform::Environment e;
    e.mainQueue = loop;
    e.log = log;
    e.dataDirectory = dataDir_;
    e.screenSize = {390, 780};
    e.credentials = credentials;
    e.urlOpener = urls;
    e.imageLoader = images;
    e.addressBook = contacts;
    e.sound = sounds;
    env_ = std::make_unique<platform::ScopedEnvironment>(std::move(e));
}

void AppHarness::shutDown() {
    // Ends any editing while the loop can still run what that sets off.
    if (auto responder = ui::TextField::firstResponder()) responder->resignFirstResponder();
    loop->runPending();
    // The transport finishes what is in flight before it goes; its answers land on this loop.
    BackendManager::setShareInstance(nullptr);
    images->waitIdle();
    contacts->waitIdle();
    // Runs what the manager, images and contacts queued while they were finishing.
    loop->runPending();
    ui::NavigationBar::appearance().reset();
    env_.reset();
}

Endpoints AppHarness::endpointsOf(const TestHttpServer& server) {
    return Endpoints::forHost("127.0.0.1", server.port(), server.port());
}

int AppHarness::refusingPort() {
    // Bound but never listening: the kernel refuses connections to it while the socket lives,
    // and the port stays out of other hands.
    static int fd = -1;
    // Static, like the socket, so every call in the process gets the same port.
    static int port = 0;
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free one, which getsockname then reads back.
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
    }
    return port;
}

void AppHarness::useServer(const Endpoints& endpoints) {
    BackendManager::setShareInstance(std::make_shared<BackendManager>(endpoints, SettingsStore::standardUserDefaults()));
}

bool AppHarness::overlayUp() const {
    if (!app_ || !app_->window()) return false;
    bool up = false;
    app_->window()->visit([&up](ui::View& v) {
        if (auto* overlay = dynamic_cast<ui::LoadingOverlay*>(&v); overlay && overlay->isShowing()) up = true;
    });
    return up;
}

}  // namespace testsupport
