// A one-time payment through the application's own camera: sign in, type the fare, and the
// scanner reads the sandbox's one-time code from the test camera's clip (Qt Multimedia, the media
// module, the desktop camera source, the capture session) and pays it.

#include <QLineEdit>

#include "desktop/QtCamera.h"
#include "desktop/QtSoundPlayer.h"
#include "platform/capture/QrRecognizer.h"
#include "screens/account/LoginViewController.h"
#include "screens/payment/InputAmountViewController.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "screens/payment/ZolentViewController.h"
#include "server/Seed.h"
#include "tests/desktop/AppFixture.h"
#include "tests/livecamera/TestClip.h"

namespace {

using namespace std::chrono_literals;

class CameraJourney : public desktoptest::AppTest {
protected:
    void beforeLaunch() override {
        // The application's own camera instead of the fixture's frames.
        platform::environment().camera = app->devices().camera;
        code = oneTimeCode(data.path() / "sandbox" / "qr");
        if (code.empty()) return;
        livecamera::writeClip(data.path() / "clip", {640, 480, livecamera::Look::Plain, code});
    }
    // The text of the sandbox's first one-time code picture.
    static std::string oneTimeCode(const std::filesystem::path& qrFolder);
    std::string code;
};

std::string CameraJourney::oneTimeCode(const std::filesystem::path& qrFolder) {
    for (const auto& e : std::filesystem::directory_iterator(qrFolder)) {
        if (e.path().filename().string().rfind("onetime-", 0) != 0) continue;
        auto frame = frameOf(e.path().string());
        frame.still = true;
        const auto codes = platform::capture::QrRecognizer().recognize(frame);
        if (!codes.empty()) return codes.front().stringValue;
    }
    return {};
}

TEST_F(CameraJourney, AOneTimeCodeSeenByTheCameraIsPaid) {
    ASSERT_FALSE(code.empty()) << "the sandbox made no one-time code picture";
    std::string why;
    if (!livecamera::testCameraListed(why)) GTEST_SKIP() << why;
    auto login = waitForTop<LoginViewController>();
    ASSERT_NE(login, nullptr);
    typeInto(widgetOf(login->txtPhoneNumber), QString::fromLatin1(sandbox::demo::DriverPhone));
    typeInto(widgetOf(login->txtPassword), QString::fromLatin1(sandbox::demo::DriverPassword));
    click(controlFor(*login, "btnLoginClicked:"));
    auto amount = waitForTop<InputAmountViewController>();
    ASSERT_NE(amount, nullptr);
    typeInto(widgetOf(amount->txtAmountValue), QStringLiteral("150000"));
    click(controlFor(*amount, "btnNextClicked:"));
    ASSERT_NE(waitForTop<ZolentViewController>(), nullptr);
    auto result = waitForTop<ResultPaymentViewController>(30s);
    ASSERT_NE(result, nullptr) << "the camera's code was not paid";
    auto* lblAmount = qobject_cast<QLabel*>(widgetOf(result->lblAmount));
    ASSERT_NE(lblAmount, nullptr);
    EXPECT_EQ(lblAmount->text(), QStringLiteral("150.000 VNĐ"));
    EXPECT_EQ(app->devices().sound->vibrations(), 1);
}

}  // namespace
