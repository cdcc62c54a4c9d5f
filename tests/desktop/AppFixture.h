#pragma once
// The whole front end against the sandbox: the sandbox in-process on free ports with its demo
// data and the test CA, the desktop application over a temp data folder with the server client
// pointed at the sandbox, and a camera whose frames the test hands in.

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "app/MainViewController.h"
#include "desktop/DesktopApp.h"
#include "desktop/PhoneWindow.h"
#include "desktop/Renderer.h"
#include "platform/capture/Camera.h"
#include "platform/capture/MemoryFrameSource.h"
#include "server/Server.h"
#include "tests/desktop/QtFixture.h"
#include "tests/support/TempDir.h"
#include "toolkit/NavigationController.h"
#include "toolkit/TabBarController.h"
#include "toolkit/Window.h"

namespace desktoptest {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // What a test sets up between the application's making and its launch (settings, files).
    virtual void beforeLaunch() {}

    // What a person sees on top: a presented screen, else the top of the visible stack.
    std::shared_ptr<ui::ViewController> topScreen() const;
    template <class T>
    std::shared_ptr<T> top() const {
        return std::dynamic_pointer_cast<T>(topScreen());
    }
    template <class T>
    std::shared_ptr<T> waitForTop(std::chrono::milliseconds timeout = testsupport::kPatience) {
        std::shared_ptr<T> found;
        waitFor([&] { return (found = top<T>()) && found->appearance() == ui::ViewController::Appearance::Appeared; },
                timeout);
        return found;
    }

    // Waits until every server call has been answered and handled (CallsInFlight) and every
    // loading overlay has faded out and gone: what a test reads or clicks after a change of state
    // that made calls, it reads once this holds (an overlay's widget takes the clicks till then).
    bool waitForCalls(std::chrono::milliseconds timeout = testsupport::kPatience);
    // Hands the camera `frame` until a screen of type T is on top.
    template <class T>
    std::shared_ptr<T> scanUntil(const platform::capture::Frame& frame) {
        std::shared_ptr<T> found;
        waitFor(
            [&] {
                if ((found = top<T>())) return true;
                frames->push(frame);
                return false;
            });
        return found ? waitForTop<T>() : nullptr;
    }
    // The address book holds one contact (Trần Bình, mobile +84 91 234 5678), and access to it
    // is granted when asked.
    void giveOneContact();
    // Signed in as the demo driver by typing into the login screen and clicking "Đăng nhập",
    // until the amount screen is on top.
    void signIn();

    QWidget* widgetOf(const std::shared_ptr<ui::View>& v) const {
        return v ? app->window().renderer().widgetFor(*v) : nullptr;
    }
    // The widget of the control that a screen's layout wires to `selector`.
    QWidget* controlFor(ui::ViewController& screen, const std::string& selector) const;
    // A person's click where the widget is on screen (whatever is on top there gets it).
    void click(QWidget* w);
    // A person's click into a field and typing.
    void typeInto(QWidget* field, const QString& text);
    // Keys pressed on the keyboard: the window delivers them where the focus is.
    void keyboardType(const QString& ascii);
    void keyboardPress(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The application's screen as a picture.
    QImage shot() { return app->window().grab().toImage(); }

    // A frame of a picture file for the camera.
    static platform::capture::Frame frameOf(const std::string& path);

    testsupport::CallsInFlight callsBefore;
    testsupport::TempDir data{"farepay-desktop"};
    std::unique_ptr<sandbox::Server> server;
    std::unique_ptr<desktop::DesktopApp> app;
    std::shared_ptr<platform::capture::MemoryFrameSource> frames =
        std::make_shared<platform::capture::MemoryFrameSource>();
};

}  // namespace desktoptest
