// The pictures of the README: every screen, the known-account login and what "Không phải tôi?"
// leaves of it, the alert, the toasts, the loading overlay and the date picker popup, taken as a
// person walks through the application against the sandbox.
// Runs only when FAREPAY_SCREENSHOTS names a folder (scripts/screenshots.sh sets it); each
// picture is checked to be a finished screen, not an empty one.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <filesystem>

#include "app/MainViewController.h"
#include "desktop/QtDocumentSaver.h"
#include "screens/account/AccountViewController.h"
#include "screens/account/LoginViewController.h"
#include "screens/history/DatePickerViewController.h"
#include "screens/history/HistoryDetailView.h"
#include "screens/history/HistoryViewCell.h"
#include "screens/history/HistoryViewController.h"
#include "screens/payment/InputAmountViewController.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "screens/payment/ZolentViewController.h"
#include "server/Seed.h"
#include "service/BackendManager.h"
#include "tests/desktop/AppFixture.h"
#include "tests/support/AppHarness.h"
#include "toolkit/AlertView.h"
#include "toolkit/LoadingOverlay.h"
#include "toolkit/TableView.h"
#include "toolkit/Toast.h"

namespace desktoptest {
namespace {

class Screenshots : public AppTest {
protected:
    void SetUp() override {
        dir_ = qEnvironmentVariable("FAREPAY_SCREENSHOTS");
        if (dir_.isEmpty()) GTEST_SKIP() << "FAREPAY_SCREENSHOTS is not set";
        QDir().mkpath(dir_);
        AppTest::SetUp();
    }

    // Lets transitions and fades end, then saves the window as NAME.png.
    void save(const char* name, std::chrono::milliseconds settle = 450ms) {
        runFor(settle);
        const QImage img = shot();
        // A finished screen has more than a couple of colours in it.
        std::set<QRgb> colours;
        for (int y = 0; y < img.height(); y += 7)
            for (int x = 0; x < img.width(); x += 7) colours.insert(img.pixel(x, y));
        EXPECT_GT(colours.size(), 8u) << name << " looks empty";
        EXPECT_TRUE(img.save(dir_ + QStringLiteral("/%1.png").arg(QLatin1String(name)))) << name;
    }

    QString dir_;
};

TEST_F(Screenshots, Tour) {
    auto login = waitForTop<LoginViewController>();
    ASSERT_NE(login, nullptr);
    save("login");
    click(controlFor(*login, "btnLoginClicked:"));
    save("login-error");

    // A known account, as the wizard shows it, and the phone-field layout "Không phải tôi?" leaves.
    auto known = std::make_shared<LoginViewController>();
    known->isAccountExit = 1;
    known->sotaikhoan = sandbox::demo::DriverPhone;
    known->tendaydu = "Nguyễn Văn Tài";
    login->navigationController()->pushViewController(known, false);
    ASSERT_EQ(waitForTop<LoginViewController>(), known);
    save("login-known");
    click(controlFor(*known, "btnNotMeClicked:"));
    ASSERT_TRUE(waitFor([&] { return known->isAccountExit == 0; }));
    save("login-not-me");
    login->navigationController()->popViewControllerAnimated(false);
    ASSERT_EQ(waitForTop<LoginViewController>(), login);

    typeInto(widgetOf(login->txtPhoneNumber), QString::fromLatin1(sandbox::demo::DriverPhone));
    typeInto(widgetOf(login->txtPassword), QString::fromLatin1(sandbox::demo::DriverPassword));
    // With the server out of reach, the connection toast.
    const auto sandboxClient = BackendManager::ShareInstance();
    BackendManager::setShareInstance(std::make_shared<BackendManager>(
        Endpoints::forHost("127.0.0.1", testsupport::AppHarness::refusingPort(),
                           testsupport::AppHarness::refusingPort()),
        SettingsStore::standardUserDefaults()));
    click(controlFor(*login, "btnLoginClicked:"));
    ASSERT_TRUE(waitFor([&] {
        auto t = app->delegate()->window()->toasts().current();
        return t && t->alpha() >= 1;
    }));
    save("connection-toast", 0ms);
    ASSERT_TRUE(waitFor([&] { return !app->delegate()->window()->toasts().current(); }));
    BackendManager::setShareInstance(sandboxClient);
    click(controlFor(*login, "btnLoginClicked:"));

    auto amount = waitForTop<InputAmountViewController>();
    ASSERT_NE(amount, nullptr);
    click(controlFor(*amount, "btnNextClicked:"));
    ASSERT_TRUE(waitFor([&] { return app->delegate()->window()->visibleAlert() != nullptr; }));
    save("alert");
    app->window().goBack();
    typeInto(widgetOf(amount->txtAmountValue), QStringLiteral("150000"));
    save("amount");

    // The overlay as every server call shows it.
    auto overlay = ui::LoadingOverlay::showIn(amount->view(), false);
    save("loading");
    overlay->hide(false);

    click(controlFor(*amount, "btnNextClicked:"));
    auto scanner = waitForTop<ZolentViewController>();
    ASSERT_NE(scanner, nullptr);
    ASSERT_TRUE(waitFor([&] { return frames->isStarted(); }));
    // A picture without a code: the scan fails and says so in a toast.
    std::vector<std::uint8_t> grey(320 * 240, 200);
    auto blank = platform::capture::Frame::adopt(platform::capture::PixelFormat::Gray8, 320, 240, grey);
    blank.still = true;
    frames->pushStill(blank);
    ASSERT_TRUE(waitFor([&] {
        auto t = app->delegate()->window()->toasts().current();
        return t && t->alpha() >= 1;
    }));
    save("scan-toast", 0ms);
    ASSERT_TRUE(waitFor([&] { return !app->delegate()->window()->toasts().current(); }));
    std::string image;
    for (const auto& e : std::filesystem::directory_iterator(data.path() / "sandbox" / "qr"))
        if (e.path().filename().string().rfind("onetime-", 0) == 0) image = e.path().string();
    const auto code = frameOf(image);
    std::shared_ptr<ResultPaymentViewController> result;
    ASSERT_TRUE(waitFor([&] {
        if ((result = top<ResultPaymentViewController>())) return true;
        frames->push(code);
        return false;
    }));
    save("result", 700ms);
    // The payment's receipt, as "Lưu biên lai" writes it into Documents/farepay (its picture
    // goes into the docs, the PDF beside it stays out), and the toast that says where.
    const QString documents = QString::fromStdString((data.path() / "Documents").string());
    app->devices().documents->setDocumentsFolder(documents);
    click(controlFor(*result, "btnSaveReceiptClicked:"));
    QString receipt;
    EXPECT_TRUE(waitFor([&] {
        const QStringList pngs = QDir(app->devices().documents->folder()).entryList({"*.png"}, QDir::Files);
        if (!pngs.isEmpty()) receipt = QDir(app->devices().documents->folder()).filePath(pngs.front());
        return !receipt.isEmpty();
    }));
    QFile::remove(dir_ + QStringLiteral("/receipt.png"));
    EXPECT_TRUE(QFile::copy(receipt, dir_ + QStringLiteral("/receipt.png")));
    save("receipt-saved", 900ms);

    click(controlFor(*result, "btnHistoryClicked:"));
    auto history = waitForTop<HistoryViewController>();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(waitForCalls());  // the rows are the list's answer
    ASSERT_GT(history->tbHistory->numberOfRowsInSection(0), 0);
    save("history", 800ms);

    click(widgetOf(history->btnFromDate));
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<DatePickerViewController>(history->presentedViewController()) != nullptr; }));
    save("date-picker", 700ms);
    app->window().goBack();
    ASSERT_TRUE(waitFor([&] { return !history->presentedViewController(); }));

    auto cell = history->tbHistory->cellForRow({0, 0});
    ASSERT_NE(cell, nullptr);
    click(widgetOf(cell));
    auto detail = waitForTop<HistoryDetailView>();
    ASSERT_NE(detail, nullptr);
    save("detail", 700ms);

    auto main = std::dynamic_pointer_cast<MainViewController>(app->delegate()->window()->rootViewController());
    ASSERT_NE(main, nullptr);
    click(widgetOf(main->tabBarController->tabBar()->buttons().at(2)));
    auto account = waitForTop<AccountViewController>();
    ASSERT_NE(account, nullptr);
    save("account", 1200ms);
}

}  // namespace
}  // namespace desktoptest
