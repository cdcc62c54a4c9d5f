/*
 * Brings Qt up once for the test process and gives each QtTest its own platform environment. The
 * display is chosen before the application is built, and each fixture then installs a fresh queue,
 * log and screen size until its destructor runs.
 */
#include "tests/desktop/QtFixture.h"

#include <QKeyEvent>
#include <QTemporaryFile>

#include "desktop/Fonts.h"
#include "toolkit/NavigationBar.h"

namespace desktoptest {

namespace {

// One QApplication for the whole test process, made before the first test.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // The offscreen display is a desktop's unless a test run asks for another: the window
        // is then the 390 × 780 phone (its default, 800 × 600, is shorter than that).
        if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
            // Static, so the temporary file outlives this block and still exists when QApplication
            // reads it below.
            static QTemporaryFile config;
            if (config.open()) {
                config.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1280, "height": 1024}]})");
                config.flush();
                qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
            }
        }
        // QApplication keeps references to argc and argv, so they must outlive it.
        static int argc = 1;
        static char name[] = "tests_desktop";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        desktop::installTextMeasurer();
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

// The initializer registers before main runs; GoogleTest owns and deletes the object.
[[maybe_unused]] const auto* registered = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // The text carries the character, so "ế" needs no key code of its own.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

QtTest::QtTest() : queue(std::make_shared<desktop::QtMainQueue>()) {
    platform::Environment e;
    e.mainQueue = queue;
    e.log = log;
    e.screenSize = {390, 780};
    env_ = std::make_unique<platform::ScopedEnvironment>(std::move(e));
}

QtTest::~QtTest() {
    // Pending deleteLater calls run while this test's environment is still installed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The appearance is shared, so one test's styling would otherwise reach the next.
    ui::NavigationBar::appearance().reset();
    env_.reset();
}

}  // namespace desktoptest
