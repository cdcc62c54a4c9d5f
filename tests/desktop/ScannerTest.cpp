// The scanner with the desktop's own camera, as on a machine without one: "Chọn ảnh mã QR" lists
// the picture folder in the phone's screen (newest first, in Vietnamese) and scans the picture
// chosen, an unreadable one is told in the application's alert, Enter presses the focused
// button, and scanning goes on whenever the scanner is back on screen.

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "desktop/PicturePickerPanel.h"
#include "desktop/QtCamera.h"
#include "screens/payment/InputAmountViewController.h"
#include "screens/payment/PaymentViewController.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "screens/payment/ZolentViewController.h"
#include "server/Seed.h"
#include "service/BackendManager.h"
#include "service/SettingsStore.h"
#include "tests/desktop/AppFixture.h"
#include "tests/support/InProcessSandbox.h"
#include "tests/support/MisbehavingServer.h"
#include "toolkit/AlertView.h"
#include "toolkit/Toast.h"

namespace desktoptest {
namespace {

class Scanner : public AppTest {
protected:
    void beforeLaunch() override {
        platform::environment().camera = app->devices().camera;
        // The picture folder: a one-time code (the newest), a card and a file that is no picture.
        QDir().mkpath(pictures);
        const std::filesystem::path qr = data.path() / "sandbox" / "qr";
        for (const auto& e : std::filesystem::directory_iterator(qr)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("onetime-", 0) == 0 && oneTime.isEmpty()) oneTime = copy(e.path(), "ma-mot-lan.png", 0);
            if (name.rfind("card-", 0) == 0 && card.isEmpty()) card = copy(e.path(), "the-khach.png", 60);
        }
        broken = QDir(pictures).filePath(QStringLiteral("hong.png"));
        QFile f(broken);
        if (f.open(QIODevice::WriteOnly)) f.write("not a picture");
        f.close();
        setAge(broken, 120);
        qputenv("FAREPAY_QR_FOLDER", QFile::encodeName(pictures));
    }
    void TearDown() override {
        qunsetenv("FAREPAY_QR_FOLDER");
        AppTest::TearDown();
    }
    // A copy of `from` named `name`, modified `minutesAgo` minutes ago.
    QString copy(const std::filesystem::path& from, const char* name, int minutesAgo) {
        const QString to = QDir(pictures).filePath(QLatin1String(name));
        QFile::copy(QString::fromStdString(from.string()), to);
        setAge(to, minutesAgo);
        return to;
    }
    static void setAge(const QString& path, int minutesAgo) {
        QFile f(path);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo), QFileDevice::FileModificationTime);
    }

    // Signed in, 150.000 typed, the scanner on screen and scanning.
    std::shared_ptr<ZolentViewController> openScanner() {
        signIn();
        auto amount = waitForTop<InputAmountViewController>();
        if (!amount) return nullptr;
        typeInto(widgetOf(amount->txtAmountValue), QStringLiteral("150000"));
        click(controlFor(*amount, "btnNextClicked:"));
        auto scanner = waitForTop<ZolentViewController>();
        EXPECT_TRUE(waitFor([&] { return scanning(); }));
        return scanner;
    }
    bool scanning() const { return app->devices().camera->source()->isStarted(); }
    QPushButton* pickButton() const { return app->window().findChild<QPushButton*>(QStringLiteral("pickImageButton")); }
    desktop::PicturePickerPanel* panel() const {
        auto* p = app->window().findChild<desktop::PicturePickerPanel*>();
        return p && p->isVisible() ? p : nullptr;
    }
    QString focusedName() const {
        QWidget* w = QApplication::focusWidget();
        QAccessibleInterface* a = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
        return a ? a->text(QAccessible::Name) : QStringLiteral("(nothing)");
    }
    // A stock dialog would block the test in its own event loop: closed after a while, so that
    // the test fails instead of waiting for ever.
    static void closeAnyDialogLater() {
        QTimer::singleShot(3000, qApp, [] {
            while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
    }

    QString pictures = QString::fromStdString((data.path() / "qr-pictures").string());
    QString oneTime, card, broken;
};

TEST_F(Scanner, BackFromTheCardPageItScansAgain) {
    auto scanner = openScanner();
    ASSERT_NE(scanner, nullptr);
    app->devices().camera->scanPickedFile(card);
    auto cardPage = waitForTop<PaymentViewController>();
    ASSERT_NE(cardPage, nullptr);
    ASSERT_TRUE(waitForCalls());
    EXPECT_FALSE(scanning());
    app->window().goBack();
    ASSERT_EQ(waitForTop<ZolentViewController>(), scanner);
    ASSERT_TRUE(waitFor([&] { return scanning(); }));
    // A new code is taken: the one-time payment goes through.
    app->devices().camera->scanPickedFile(oneTime);
    EXPECT_NE(waitForTop<ResultPaymentViewController>(), nullptr);
}

TEST_F(Scanner, AfterAPaymentThatNeverReachedTheServerItScansAgain) {
    // The payment's server refuses connections: nothing can reach it.
    testsupport::MisbehavingServer refusing(testsupport::Fault::Refuse);
    ASSERT_TRUE(refusing.ok());
    Endpoints endpoints = testsupport::sandboxEndpoints(*server);
    endpoints.taxiTls = Endpoints::forHost("127.0.0.1", server->httpPort(), refusing.port()).taxiTls;
    BackendManager::setShareInstance(std::make_shared<BackendManager>(endpoints, SettingsStore::standardUserDefaults()));
    auto scanner = openScanner();
    ASSERT_NE(scanner, nullptr);
    app->devices().camera->scanPickedFile(oneTime);
    auto window = app->delegate()->window();
    ASSERT_TRUE(waitFor([&] {
        auto toast = window->toasts().current();
        return toast && toast->text() == BaseViewController::kConnectionFailedMessage;
    }));
    EXPECT_TRUE(waitFor([&] { return scanning() && !scanner->isCallInFlight(); }));
    // And the picture button answers.
    ASSERT_TRUE(waitForCalls());
    click(pickButton());
    EXPECT_TRUE(waitFor([&] { return panel() != nullptr; }));
}

TEST_F(Scanner, ThePictureButtonListsTheFoldersPicturesNewestFirstInThePhonesScreen) {
    auto scanner = openScanner();
    ASSERT_NE(scanner, nullptr);
    closeAnyDialogLater();
    click(pickButton());
    ASSERT_TRUE(waitFor([&] { return panel() != nullptr; }));
    // In the phone's screen, no window of its own.
    EXPECT_EQ(panel()->geometry(), app->window().rect());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w != &app->window()) << w->metaObject()->className();
    QStringList rows, texts;
    for (auto* b : panel()->findChildren<QPushButton*>()) {
        if (b->objectName().startsWith(QLatin1String("picture_"))) rows << b->objectName().mid(8);
        texts << b->text();
        EXPECT_LE(b->mapTo(panel(), b->rect().bottomRight()).x(), panel()->width()) << b->text().toStdString();
    }
    for (auto* l : panel()->findChildren<QLabel*>()) texts << l->text();
    EXPECT_EQ(rows.join(' ').toStdString(), "ma-mot-lan.png the-khach.png hong.png");
    EXPECT_TRUE(texts.contains(QStringLiteral("Chọn ảnh mã QR"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Hủy")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Thư mục: qr-pictures")));
    // The keyboard is on the newest; Enter scans it and it is paid.
    EXPECT_TRUE(focusedName().startsWith(QStringLiteral("ma-mot-lan.png"))) << focusedName().toStdString();
    keyboardPress(Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return panel() == nullptr; }));
    EXPECT_NE(waitForTop<ResultPaymentViewController>(), nullptr);
}

TEST_F(Scanner, EnterPressesTheFocusedPictureButtonAndAnUnreadablePictureIsToldInTheAlert) {
    auto scanner = openScanner();
    ASSERT_NE(scanner, nullptr);
    runFor(400ms);  // the push has slid in
    if (QApplication::focusWidget()) QApplication::focusWidget()->clearFocus();
    closeAnyDialogLater();
    keyboardPress(Qt::Key_Tab);
    ASSERT_EQ(focusedName(), QStringLiteral("Chọn ảnh mã QR"));
    keyboardPress(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return panel() != nullptr; }));
    // Escape closes the list; the keyboard is back on the button.
    keyboardPress(Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return panel() == nullptr; }));
    EXPECT_EQ(waitForTop<ZolentViewController>(), scanner);
    EXPECT_EQ(QApplication::focusWidget(), pickButton());

    // The file that is no picture: the application's notice alert, scanning goes on.
    keyboardPress(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return panel() != nullptr; }));
    click(panel()->findChild<QPushButton*>(QStringLiteral("picture_hong.png")));
    auto window = app->delegate()->window();
    ASSERT_TRUE(waitFor([&] { return window->visibleAlert() != nullptr; }));
    EXPECT_EQ(window->visibleAlert()->message(), "Không đọc được ảnh này.");
    EXPECT_TRUE(scanning());

    // An empty folder says so.
    app->window().goBack();
    ASSERT_TRUE(waitFor([&] { return window->visibleAlert() == nullptr; }));
    const QString empty = QString::fromStdString((data.path() / "empty").string());
    QDir().mkpath(empty);
    qputenv("FAREPAY_QR_FOLDER", QFile::encodeName(empty));
    click(pickButton());
    ASSERT_TRUE(waitFor([&] { return panel() != nullptr; }));
    auto* none = panel()->findChild<QLabel*>(QStringLiteral("pictureNone"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), QStringLiteral("Không có ảnh nào trong thư mục này."));
}

}  // namespace
}  // namespace desktoptest
