// The QR scanning screen: one-time codes paid at once, card serials handed on, and what the
// camera's odd batches do.
#include "screens/payment/PaymentViewController.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "screens/payment/ScannedCode.h"
#include "tests/screens/PaymentScreensFixture.h"

using namespace screens_test;

namespace {

std::string titleOf(ui::ViewController& screen) {
    auto label = std::dynamic_pointer_cast<ui::Label>(screen.navigationItem().titleView());
    return label ? label->text() : "";
}

}  // namespace

// The marker is the text "_1" anywhere, not just at the end: "X_10" counts as one-time and becomes
// "X0", "A_1B_1" loses both and becomes "AB", and "_1" alone leaves nothing.
TEST(ScannedCode, OneTimeMarkersAreRemovedWhereverTheyStand) {
    struct Case {
        std::string code;
        bool oneTime;
        std::string info;
    };
    for (const auto& c : {Case{"T4821_1", true, "T4821"}, Case{"A_1B_1", true, "AB"}, Case{"X_10", true, "X0"},
                          Case{"123456789", false, "123456789"}, Case{"_1", true, ""}}) {
        EXPECT_EQ(scanned_code::isOneTime(c.code), c.oneTime) << c.code;
        EXPECT_EQ(scanned_code::paymentInfo(c.code), c.info) << c.code;
    }
}

// The expected values fit a quarter of the length, rounded down, at each end: 16 characters show
// 4, 12 show 3, 7 show 1 and 3 show none. The length itself is kept, with a star for each hidden
// character.
TEST(ScannedCode, TheLogShowsAtMostFourCharactersAtEachEnd) {
    EXPECT_EQ(scanned_code::masked("9704000012345678"), "9704********5678");
    EXPECT_EQ(scanned_code::masked("970400001234"), "970******234");
    EXPECT_EQ(scanned_code::masked("T4821_1"), "T*****1");
    EXPECT_EQ(scanned_code::masked("abc"), "***");
    EXPECT_EQ(scanned_code::masked(""), "");
}

// Follows one payment from the frame to the result: the request's body, the sound, the amount and
// reference shown, and the end of the scan run.
TEST_F(PaymentScreens, AOneTimeCodeIsPaidAtOnceAndTheResultShown) {
    tls->reply(kOneTimePath, json({{"Status", 1}, {"ResponseCode", "98765"}, {"Description", "OK"}}));
    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(titleOf(*scanner), "Thanh toán qua QR Code");
    ASSERT_TRUE(scanner->captureSession && scanner->captureSession->isRunning());

    show(scanner, codeFrame("T4821_1"));
    ASSERT_TRUE(app.waitForCalls());
    auto sent = tls->requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, kOneTimePath);
    // Parsed before comparing, so key order and spacing do not matter. PaymentInfo has lost its
    // marker, and Amount is a number, not text.
    EXPECT_EQ(sent[0].json(), nlohmann::json::parse(R"({"PaymentInfo":"T4821","mscode":"MS-7","Amount":150000,
        "Description":"Thanh toan","SaleAccount":"0981234567","Distributorcode":"","AppOS":"","securetype":"2"})"));
    EXPECT_EQ(app.sounds->alertSounds(), (std::vector<platform::SystemSoundId>{4095}));

    auto result = app.top<ResultPaymentViewController>();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->lblAmount->text(), "150.000 VNĐ");
    EXPECT_EQ(result->lblMGD->text(), "PG - 98765");
    EXPECT_EQ(scanner->captureSession, nullptr);  // the run ended with the code
    EXPECT_FALSE(app.overlayUp());
    // The code is payment data: the log never shows it whole.
    EXPECT_TRUE(app.log->contains("T*****1"));
    // Looks for the code without its marker, so this also catches a log of the request's
    // PaymentInfo.
    EXPECT_FALSE(app.log->contains("T4821"));
}

// The code stays in view for several frames before the camera stops. A second request here would
// charge the same payment twice.
TEST_F(PaymentScreens, TheSameCodeInManyFramesIsPaidOnce) {
    tls->reply(kOneTimePath, json({{"Status", 1}, {"ResponseCode", "1"}}));
    auto scanner = openScanner("20000");
    ASSERT_NE(scanner, nullptr);
    show(scanner, codeFrame("Q77_1"), 6);
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_EQ(tls->requests().size(), 1u);
    EXPECT_EQ(app.sounds->alertSounds().size(), 1u);  // later batches of the run are ignored whole
}

// A serial only opens the next screen: the lookup goes out once and nothing is paid yet.
TEST_F(PaymentScreens, ACardSerialOpensTheCardPaymentScreenOnce) {
    http.reply(kLookupPath, json({{"Status", 1}, {"DataInfo", "0912345678"}}));
    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    show(scanner, codeFrame("123456789"), 4);
    ASSERT_TRUE(app.waitForCalls());
    auto payment = app.top<PaymentViewController>();
    ASSERT_NE(payment, nullptr);
    EXPECT_EQ(payment->mscode, "123456789");
    EXPECT_EQ(payment->amoutValue, "150.000");
    auto stack = main->tabBarController->selectedViewController();
    // Amount, scanner and card payment. A second push from the repeated frames would make it more
    // than 3.
    EXPECT_EQ(std::static_pointer_cast<ui::NavigationController>(stack)->viewControllers().size(), 3u);
    EXPECT_TRUE(tls->requests().empty());
    ASSERT_EQ(requestsTo(kLookupPath).size(), 1u);
    EXPECT_EQ(requestsTo(kLookupPath)[0].json(), nlohmann::json::parse(R"({"mscode":"MS-7","serial":"123456789"})"));
}

// Unlike after a success, the scanner must have a running session again, and it must not hold on
// to the refused code.
TEST_F(PaymentScreens, ARefusedOneTimePaymentIsToldAndScanningGoesOn) {
    tls->reply(kOneTimePath, json({{"Status", 0}, {"Description", "Mã thanh toán đã được sử dụng"}}));
    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    show(scanner, codeFrame("T4821_1"));
    ASSERT_TRUE(app.waitForCalls());
    EXPECT_EQ(toastText(), "Mã thanh toán đã được sử dụng");
    EXPECT_EQ(app.topScreen(), scanner);
    ASSERT_NE(scanner->captureSession, nullptr);
    EXPECT_TRUE(scanner->captureSession->isRunning());

    show(scanner, codeFrame("T4822_1"));  // a new run takes a new code
    ASSERT_TRUE(app.waitForCalls());
    ASSERT_EQ(tls->requests().size(), 2u);
    EXPECT_EQ(tls->requests()[1].json()["PaymentInfo"], "T4822");
}

// A picture without a code is reported as a failed scan, but it does not end the run or send
// anything.
TEST_F(PaymentScreens, ABatchWithoutCodesIsToldAndScanningGoesOn) {
    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    show(scanner, testsupport::sceneWithoutCode(640, 480).toFrame());
    EXPECT_EQ(toastText(), "Quét mã không thành công");
    ASSERT_NE(scanner->captureSession, nullptr);
    EXPECT_TRUE(scanner->captureSession->isRunning());
    EXPECT_EQ(app.topScreen(), scanner);
    EXPECT_TRUE(tls->requests().empty());
    EXPECT_TRUE(http.requests().empty());
}

TEST_F(PaymentScreens, WithoutACameraTheScreenShowsItsTitleAndNothingIsSent) {
    // Removed before the scanner opens, because opening it starts the reading.
    camera->setDevice(nullptr);
    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(titleOf(*scanner), "Thanh toán qua QR Code");
    EXPECT_EQ(scanner->captureSession, nullptr);
    EXPECT_EQ(scanner->videoPreviewLayer, nullptr);
    EXPECT_EQ(platform::capture::PreviewLayer::attachedTo(ZolentViewController::kPreviewHost), nullptr);
    // Asking again is allowed and simply answers false.
    EXPECT_FALSE(scanner->startReading());
    EXPECT_TRUE(app.log->contains(platform::capture::noDeviceError().localizedDescription));
    app.settle();
    EXPECT_TRUE(tls->requests().empty());
    EXPECT_TRUE(http.requests().empty());
    // The missing camera is noted in the log only; no toast appears.
    EXPECT_EQ(toastText(), "");
}

TEST_F(PaymentScreens, ThePreviewFillsTheScreenFromThePreviewArea) {
    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    auto preview = scanner->videoPreviewLayer;
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(platform::capture::PreviewLayer::attachedTo(ZolentViewController::kPreviewHost), preview);
    EXPECT_EQ(preview->videoGravity(), platform::capture::VideoGravity::Resize);
    // Only the origin comes from viewPreview; the size is checked by itself, so a preview shrunk
    // to that view's own size would be noticed.
    EXPECT_EQ(preview->frame(), (ui::Rect{scanner->viewPreview->frame().origin, {390, 780}}));
    EXPECT_TRUE(preview->isLive());
}
