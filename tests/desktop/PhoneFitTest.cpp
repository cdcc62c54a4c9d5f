// A phone that fits: on a display at most 480 wide (or shorter than the phone window) the
// application takes the display and its layouts stretch to it; on a desktop it is the 390 × 780
// phone. The display test runs where the display is a phone's (ctest runs it under Xvfb at
// 360 × 720); with FAREPAY_SCREENSHOTS set it saves docs/screenshots/phone-*.png.

#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

#include "desktop/ModelWidgets.h"
#include "desktop/PhoneFit.h"
#include "desktop/PicturePickerPanel.h"
#include "desktop/QtCamera.h"
#include "desktop/QtDocumentSaver.h"
#include "screens/account/LoginViewController.h"
#include "screens/history/HistoryViewController.h"
#include "screens/payment/InputAmountViewController.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "screens/payment/ZolentViewController.h"
#include "server/Seed.h"
#include "tests/desktop/AppFixture.h"
#include "toolkit/Toast.h"

namespace desktoptest {
namespace {

TEST(PhoneFit, TheScreenFollowsTheDisplay) {
    struct Case {
        QSize display, screen;
        bool fills;
    };
    const std::vector<Case> cases = {
        {{360, 720}, {360, 720}, true},     // a phone
        {{480, 854}, {480, 854}, true},     // the widest phone
        {{481, 900}, {390, 780}, false},    // a narrow desktop window area
        {{1920, 1080}, {390, 780}, false},  // a desktop
        {{1366, 740}, {390, 740}, true},    // a short desktop: the phone's width, the display's height
        {{}, {390, 780}, false},            // no display
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktop::screenSizeFor(c.display), c.screen) << c.display.width() << "x" << c.display.height();
        EXPECT_EQ(desktop::fillsDisplay(c.display), c.fills) << c.display.width() << "x" << c.display.height();
    }
}

class PhoneDisplay : public AppTest {
protected:
    void SetUp() override {
        const QRect area = desktop::primaryDisplayArea();
        if (area.width() > desktop::kPhoneMaxWidth)
            GTEST_SKIP() << "the display is " << area.width() << " wide, not a phone's";
        AppTest::SetUp();
    }
    // The desktop's own camera and the sandbox's QR images, as `make run` has them.
    void beforeLaunch() override {
        platform::environment().camera = app->devices().camera;
        qputenv("FAREPAY_QR_FOLDER", QFile::encodeName(QString::fromStdString((data.path() / "sandbox" / "qr").string())));
        app->devices().documents->setDocumentsFolder(QString::fromStdString((data.path() / "Documents").string()));
    }
    void TearDown() override {
        qunsetenv("FAREPAY_QR_FOLDER");
        AppTest::TearDown();
    }
    // Nothing the screen shows is cut off: every drawn widget lies inside the window and inside
    // the widget that holds it.
    void expectNothingClipped(const char* screen) {
        SCOPED_TRACE(screen);
        runFor(400ms);
        QWidget* window = &app->window();
        const QRect inside = window->rect();
        int checked = 0;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            auto* binding = desktop::bindingOf(w);
            if (!binding || !binding->model() || !w->isVisibleTo(window)) continue;
            if (!dynamic_cast<desktop::LabelWidget*>(w) && !dynamic_cast<desktop::ButtonWidget*>(w) &&
                !dynamic_cast<desktop::FieldWidget*>(w))
                continue;
            const QRect drawn = w->rect().marginsRemoved(binding->touchMargins());
            if (drawn.isEmpty()) continue;
            const QRect inWindow(w->mapTo(window, drawn.topLeft()), drawn.size());
            EXPECT_TRUE(inside.contains(inWindow)) << w->objectName().toStdString();
            if (QWidget* parent = w->parentWidget(); parent && parent != window) {
                EXPECT_TRUE(parent->rect().contains(w->geometry().marginsRemoved(binding->touchMargins())))
                    << w->objectName().toStdString() << " in " << parent->objectName().toStdString();
            }
            ++checked;
        }
        // The front end's own buttons (the picture list, an alert's) too.
        for (auto* b : window->findChildren<QPushButton*>()) {
            if (!b->isVisibleTo(window)) continue;
            // Across only: a row of a scrolled list may lie below the fold.
            const QRect inWindow(b->mapTo(window, QPoint()), b->size());
            EXPECT_LE(inWindow.right(), inside.right()) << b->text().toStdString();
            EXPECT_GE(inWindow.left(), 0) << b->text().toStdString();
            ++checked;
        }
        EXPECT_GT(checked, 3);
        if (QString dir = qEnvironmentVariable("FAREPAY_SCREENSHOTS"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            EXPECT_TRUE(app->window().grab().save(QDir(dir).filePath(QStringLiteral("phone-%1.png").arg(screen))));
        }
    }
};

TEST_F(PhoneDisplay, TheWindowFillsTheDisplayAndTheScreensFitIt) {
    const QRect area = desktop::primaryDisplayArea();
    EXPECT_EQ(app->window().size(), area.size());
    EXPECT_EQ(app->window().frameGeometry().topLeft(), area.topLeft());
    auto login = waitForTop<LoginViewController>();
    ASSERT_NE(login, nullptr);
    expectNothingClipped("login");

    typeInto(widgetOf(login->txtPhoneNumber), QString::fromLatin1(sandbox::demo::DriverPhone));
    typeInto(widgetOf(login->txtPassword), QString::fromLatin1(sandbox::demo::DriverPassword));
    click(controlFor(*login, "btnLoginClicked:"));
    auto amount = waitForTop<InputAmountViewController>();
    ASSERT_NE(amount, nullptr);
    typeInto(widgetOf(amount->txtAmountValue), QStringLiteral("150000"));
    expectNothingClipped("amount");

    // The scanner, its picture list, and a one-time code's receipt saved.
    click(controlFor(*amount, "btnNextClicked:"));
    auto scanner = waitForTop<ZolentViewController>();
    ASSERT_NE(scanner, nullptr);
    ASSERT_TRUE(waitFor([&] { return app->devices().camera->source()->isStarted(); }));
    expectNothingClipped("scanner");
    click(app->window().findChild<QPushButton*>(QStringLiteral("pickImageButton")));
    desktop::PicturePickerPanel* pictures = nullptr;
    ASSERT_TRUE(waitFor([&] { return (pictures = app->window().findChild<desktop::PicturePickerPanel*>()); }));
    EXPECT_EQ(pictures->geometry(), app->window().rect());
    expectNothingClipped("pictures");
    QPushButton* oneTime = nullptr;
    for (auto* b : pictures->findChildren<QPushButton*>())
        if (b->objectName().startsWith(QLatin1String("picture_onetime-"))) oneTime = b;
    ASSERT_NE(oneTime, nullptr);
    pictures->findChild<QScrollArea*>()->ensureWidgetVisible(oneTime);
    click(oneTime);
    auto result = waitForTop<ResultPaymentViewController>();
    ASSERT_NE(result, nullptr);
    click(controlFor(*result, "btnSaveReceiptClicked:"));
    ASSERT_TRUE(waitFor([&] {
        auto toast = app->delegate()->window()->toasts().current();
        return toast && toast->text().rfind("Đã lưu biên lai vào ", 0) == 0;
    }));
    expectNothingClipped("receipt-saved");

    auto main = std::dynamic_pointer_cast<MainViewController>(app->delegate()->window()->rootViewController());
    ASSERT_NE(main, nullptr);
    main->setTabbarIndex(MainViewController::kHistoryTab);
    auto history = waitForTop<HistoryViewController>();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(waitForCalls());  // the rows are the list's answer
    ASSERT_GT(history->tbHistory->numberOfRowsInSection(0), 0);
    expectNothingClipped("history");
    // The list reaches the tab bar and no further.
    QWidget* table = widgetOf(history->tbHistory);
    QWidget* tabs = widgetOf(main->tabBarController->tabBar());
    ASSERT_NE(table, nullptr);
    ASSERT_NE(tabs, nullptr);
    EXPECT_LE(table->mapTo(&app->window(), QPoint(0, table->height())).y(), tabs->mapTo(&app->window(), QPoint()).y());
    EXPECT_EQ(table->width(), area.width());
}

}  // namespace
}  // namespace desktoptest
