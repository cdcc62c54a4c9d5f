/*
 * Runs the desktop application against an in-process sandbox server for each test and drives it as
 * a person would, with mouse and key events. SetUp starts the server, builds the application,
 * points the camera and the backend manager at test doubles, and only then launches. Tests find a
 * screen through topScreen, turn its controls into widgets and send events to the phone window.
 * waitForCalls settles the state between such steps, and TearDown drops the application before it
 * stops the server.
 */
#include "tests/desktop/AppFixture.h"

#include <QImage>

#include <fstream>

#include "screens/account/LoginViewController.h"
#include "screens/payment/InputAmountViewController.h"
#include "server/Seed.h"
#include "service/BackendManager.h"
#include "desktop/VCardAddressBook.h"
#include "service/SettingsStore.h"
#include "tests/support/InProcessSandbox.h"
#include "toolkit/LoadingOverlay.h"

namespace desktoptest {

void AppTest::SetUp() {
    std::string error;
    server = testsupport::startSandbox(data.path() / "sandbox", error);
    // A failed assertion returns from SetUp, yet GoogleTest still runs TearDown, so app and server
    // may both be null there.
    ASSERT_TRUE(server) << error;

    desktop::DesktopOptions options;
    options.dataDirectory = data.path() / "app";
    options.secretService = false;
    app = std::make_unique<desktop::DesktopApp>(options);
    platform::environment().camera =
        std::make_shared<platform::capture::FixedCamera>(platform::capture::VideoDevice::over("Test camera", frames));

    Endpoints endpoints = testsupport::sandboxEndpoints(*server);
    endpoints.timeout = 15s;
    // Must come before launch(), so that calls made through the shared manager from then on reach
    // the sandbox's endpoints.
    BackendManager::setShareInstance(std::make_shared<BackendManager>(endpoints, SettingsStore::standardUserDefaults()));
    beforeLaunch();
    app->launch();
    app->window().show();
    app->window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app->window()));
}

void AppTest::TearDown() {
    app.reset();
    if (server) server->stop();
}

std::shared_ptr<ui::ViewController> AppTest::topScreen() const {
    auto window = app->delegate() ? app->delegate()->window() : nullptr;
    return window ? window->visibleViewController() : nullptr;
}

bool AppTest::waitForCalls(std::chrono::milliseconds timeout) {
    auto overlayLeft = [this] {
        bool left = false;
        if (auto window = app->delegate() ? app->delegate()->window() : nullptr)
            window->visit([&left](ui::View& v) { left = left || dynamic_cast<ui::LoadingOverlay*>(&v) != nullptr; });
        return left;
    };
    // Both conditions must hold in the same poll: an overlay can outlast the call it was shown
    // for.
    const bool done = waitFor(
        [&] { return testsupport::CallsInFlight::endedSince(callsBefore) && !overlayLeft(); }, timeout);
    QCoreApplication::processEvents();
    // processEvents() alone does not carry out deleteLater(), so widgets awaiting deletion are
    // flushed here, even after a timeout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return done;
}

// Several controls may share a selector; the first with a visible widget wins, and null means none
// is showing.
QWidget* AppTest::controlFor(ui::ViewController& screen, const std::string& selector) const {
    for (const auto& v : screen.controlsFor(selector)) {
        if (QWidget* w = widgetOf(v); w && w->isVisible()) return w;
    }
    return nullptr;
}

void AppTest::click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    auto& phone = app->window();
    // The event goes to the window at the widget's centre, not to the widget itself, so an overlay
    // lying there receives it.
    QTest::mouseClick(phone.windowHandle(), Qt::LeftButton, {}, w->mapTo(&phone, w->rect().center()));
}

void AppTest::typeInto(QWidget* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    click(field);
    typeText(field, text);
}

void AppTest::giveOneContact() {
    std::ofstream vcf(platform::environment().dataDirectory / "contacts.vcf");
    vcf << "BEGIN:VCARD\nVERSION:3.0\nN:Trần;Bình;;;\nTEL;TYPE=CELL:+84 91 234 5678\nEND:VCARD\n";
    app->devices().contacts->setAutomaticAnswer(true);
}

void AppTest::signIn() {
    auto login = waitForTop<LoginViewController>();
    ASSERT_NE(login, nullptr);
    typeInto(widgetOf(login->txtPhoneNumber), QString::fromLatin1(sandbox::demo::DriverPhone));
    typeInto(widgetOf(login->txtPassword), QString::fromLatin1(sandbox::demo::DriverPassword));
    click(controlFor(*login, "btnLoginClicked:"));
    ASSERT_NE(waitForTop<InputAmountViewController>(), nullptr) << login->lbErrorMessager->text();
}

void AppTest::keyboardType(const QString& ascii) {
    // toLatin1() yields 0 for a character outside Latin-1, hence plain ASCII only.
    for (const QChar c : ascii) QTest::keyClick(app->window().windowHandle(), c.toLatin1());
}

void AppTest::keyboardPress(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(app->window().windowHandle(), key, modifiers);
}

platform::capture::Frame AppTest::frameOf(const std::string& path) {
    const QImage img = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_Grayscale8);
    std::vector<std::uint8_t> pixels;
    // QImage pads each row to a multiple of four bytes: a 5-pixel row occupies 8, of which only 5
    // are copied. An unreadable file gives a 0 by 0 image and no pixels.
    for (int y = 0; y < img.height(); ++y) pixels.insert(pixels.end(), img.constScanLine(y), img.constScanLine(y) + img.width());
    return platform::capture::Frame::adopt(platform::capture::PixelFormat::Gray8, img.width(), img.height(),
                                           std::move(pixels));
}

}  // namespace desktoptest
