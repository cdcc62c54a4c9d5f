#include "tests/desktop/QtFixture.h"

#include <QKeyEvent>

#include "desktop/Fonts.h"
#include "toolkit/NavigationBar.h"

namespace desktoptest {

namespace {

// One QApplication for the whole test process, made before the first test.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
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

[[maybe_unused]] const auto* registered = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ui::NavigationBar::appearance().reset();
    env_.reset();
}

}  // namespace desktoptest
