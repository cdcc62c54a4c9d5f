// A person's journey through the Qt front end against the sandbox: sign in by typing and
// clicking, pay 150.000 with a one-time QR code seen by the camera, read the result, open the
// history and a transaction's detail.

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QAudioDevice>
#include <QMediaDevices>

#include <filesystem>

#include "desktop/CameraPreview.h"
#include "desktop/QtSoundPlayer.h"
#include "screens/account/LoginViewController.h"
#include "screens/history/HistoryDetailView.h"
#include "screens/history/HistoryViewCell.h"
#include "screens/history/HistoryViewController.h"
#include "screens/payment/InputAmountViewController.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "screens/payment/ZolentViewController.h"
#include "server/Seed.h"
#include "tests/desktop/AppFixture.h"
#include "toolkit/TableView.h"

namespace desktoptest {
namespace {

std::string firstOneTimeImage(const std::filesystem::path& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().filename().string().rfind("onetime-", 0) == 0) return e.path().string();
    }
    return {};
}

class Journey : public AppTest {};

TEST_F(Journey, SignInPayWithAOneTimeCodeAndOpenTheHistory) {
    // Sign in.
    auto login = waitForTop<LoginViewController>();
    ASSERT_NE(login, nullptr);
    typeInto(widgetOf(login->txtPhoneNumber), QString::fromLatin1(sandbox::demo::DriverPhone));
    typeInto(widgetOf(login->txtPassword), QString::fromLatin1(sandbox::demo::DriverPassword));
    EXPECT_EQ(qobject_cast<QLineEdit*>(widgetOf(login->txtPassword))->echoMode(), QLineEdit::Password);
    click(controlFor(*login, "btnLoginClicked:"));

    // The payment tab comes first; type the amount, grouped as it is typed.
    auto amount = waitForTop<InputAmountViewController>();
    ASSERT_NE(amount, nullptr) << (login->lbErrorMessager ? login->lbErrorMessager->text() : "");
    auto* amountField = qobject_cast<QLineEdit*>(widgetOf(amount->txtAmountValue));
    ASSERT_NE(amountField, nullptr);
    typeInto(amountField, QStringLiteral("150000"));
    EXPECT_EQ(amountField->text(), QStringLiteral("150.000"));
    click(controlFor(*amount, "btnNextClicked:"));

    // The scanner: the tab bar hides, the preview shows the camera's frames.
    auto scanner = waitForTop<ZolentViewController>();
    ASSERT_NE(scanner, nullptr);
    ASSERT_TRUE(waitFor([&] { return frames->isStarted(); }));
    auto main = std::dynamic_pointer_cast<MainViewController>(app->delegate()->window()->rootViewController());
    ASSERT_NE(main, nullptr);
    QWidget* tabBar = widgetOf(main->tabBarController->tabBar());
    EXPECT_TRUE(tabBar == nullptr || !tabBar->isVisible());
    // The preview area shows the session's picture, with the button to scan a picture file.
    QWidget* host = widgetOf(scanner->viewPreview);
    ASSERT_NE(host, nullptr);
    auto* preview = host->findChild<desktop::CameraPreview*>();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->hasLayer());
    EXPECT_NE(preview->findChild<QAbstractButton*>(QStringLiteral("pickImageButton")), nullptr);
    const std::string image = firstOneTimeImage(data.path() / "sandbox" / "qr");
    ASSERT_FALSE(image.empty());
    const auto frame = frameOf(image);
    ASSERT_FALSE(frame.empty());
    // Live frames, as a camera sends them, until the code is taken.
    std::shared_ptr<ResultPaymentViewController> result;
    ASSERT_TRUE(waitFor([&] {
        if ((result = top<ResultPaymentViewController>())) return true;
        frames->push(frame);
        return false;
    }));
    // The code vibrated the device: the window shook once.
    EXPECT_EQ(app->devices().sound->vibrations(), 1);

    // The result.
    ASSERT_TRUE(waitFor([&] { return result->appearance() == ui::ViewController::Appearance::Appeared; }));
    auto* lblAmount = qobject_cast<QLabel*>(widgetOf(result->lblAmount));
    auto* lblMGD = qobject_cast<QLabel*>(widgetOf(result->lblMGD));
    ASSERT_NE(lblAmount, nullptr);
    ASSERT_NE(lblMGD, nullptr);
    EXPECT_EQ(lblAmount->text(), QStringLiteral("150.000 VNĐ"));
    EXPECT_TRUE(lblMGD->text().startsWith(QStringLiteral("PG - "))) << lblMGD->text().toStdString();
    EXPECT_GT(lblMGD->text().size(), 5);
    const QString transactionCode = lblMGD->text().mid(5);  // the result's widgets go with its screen
    // The confirmation sound played where there is an audio device (none: logged, silent).
    EXPECT_EQ(app->devices().sound->chimesPlayed(), QMediaDevices::audioOutputs().isEmpty() ? 0 : 1);

    // The history tab lists today's payment first; its detail opens on a click.
    click(controlFor(*result, "btnHistoryClicked:"));
    auto history = waitForTop<HistoryViewController>();
    ASSERT_NE(history, nullptr);
    // The list's calls done: the rows are their answer, and their overlay takes the clicks till then.
    ASSERT_TRUE(waitForCalls());
    ASSERT_GT(history->tbHistory->numberOfRowsInSection(0), 0);
    auto first = std::dynamic_pointer_cast<HistoryViewCell>(history->tbHistory->cellForRow({0, 0}));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitFor([&] { return widgetOf(first->lbAmount) != nullptr; }));
    EXPECT_EQ(qobject_cast<QLabel*>(widgetOf(first->lbAmount))->text(), QStringLiteral("150.000 VNĐ"));
    EXPECT_TRUE(tabBar == nullptr || widgetOf(main->tabBarController->tabBar())->isVisible());
    click(widgetOf(first));
    auto detail = waitForTop<HistoryDetailView>();
    ASSERT_NE(detail, nullptr);
    auto* soTien = qobject_cast<QLabel*>(widgetOf(detail->lbSoTien));
    ASSERT_NE(soTien, nullptr);
    EXPECT_TRUE(soTien->text().contains(QStringLiteral("150.000"))) << soTien->text().toStdString();
    EXPECT_EQ(qobject_cast<QLabel*>(widgetOf(detail->lbMaGiaoDich))->text().toStdString(),
              transactionCode.toStdString());
}

}  // namespace
}  // namespace desktoptest
