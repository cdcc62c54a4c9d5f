// The whole payment flow, headless, against the sandbox server started in-process on free
// ports: sign in, type the fare, scan, pay, see the result and the history.
#include <gtest/gtest.h>

#include "platform/Documents.h"
#include "platform/capture/Camera.h"
#include "platform/capture/MemoryFrameSource.h"
#include "screens/history/HistoryDetailView.h"
#include "screens/history/HistoryViewCell.h"
#include "screens/history/HistoryViewController.h"
#include "screens/payment/InputAmountViewController.h"
#include "screens/payment/PaymentViewController.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "screens/payment/ZolentViewController.h"
#include "server/Payments.h"
#include "server/Seed.h"
#include "server/Server.h"
#include "service/InputRules.h"
#include "service/IntegerValue.h"
#include "service/Session.h"
#include "tests/support/AccountSteps.h"
#include "tests/support/AppHarness.h"
#include "tests/support/InProcessSandbox.h"
#include "tests/support/QrFrames.h"
#include "toolkit/Toast.h"

using namespace std::chrono_literals;

namespace {

// Fixture for the journeys below. googletest builds a new one for each test, so every test has its
// own data folder, sandbox, app and signed-in driver. A test usually calls openScanner(), feeds a
// code through show(), then reads whichever screen is on top; expectHistoryShowsFirst() closes a
// paid journey. The code reaches the scanner as an image: `frames` is the source behind `camera`,
// which SetUp() installs in the platform environment before the app launches.
class PaymentJourney : public ::testing::Test {
protected:
    // A failed ASSERT in here skips the test body, but TearDown() still runs, so it may meet a
    // null server or an app that was never launched.
    void SetUp() override {
        std::string error;
        server = testsupport::startSandbox(data.path() / "sandbox", error);
        ASSERT_TRUE(server) << error;

        Endpoints endpoints = testsupport::sandboxEndpoints(*server);
        endpoints.timeout = 15s;
        platform::environment().camera = camera;
        app.useServer(endpoints);
        app.launch();
        main = testsupport::signInAsDemoDriver(app);
        ASSERT_TRUE(main);
    }

    // Goes from the screens inward: the root controller is released first, then the shared
    // backend, and the loop is drained after each so that work they queued runs before the next
    // piece goes. The sandbox stops last, so it is still up while that work finishes.
    void TearDown() override {
        if (app.app()) app.window()->setRootViewController(nullptr);
        app.loop->runPending();
        BackendManager::setShareInstance(nullptr);
        app.loop->runPending();
        if (server) server->stop();
    }

    // Returns null when the amount screen is not on top or the scanner did not open, so callers
    // check the result. The checks are EXPECTs because a googletest ASSERT cannot be used in a
    // function that returns a value.
    std::shared_ptr<ZolentViewController> openScanner(const std::string& amount) {
        auto screen = app.top<InputAmountViewController>();
        EXPECT_NE(screen, nullptr);
        if (!screen) return nullptr;
        app.type(screen->txtAmountValue, amount);
        // The expected text is fixed, so `amount` has to be "150000", which the field regroups as
        // "150.000".
        EXPECT_EQ(screen->txtAmountValue->text(), "150.000") << (app.alert() ? app.alert()->message() : "no alert")
                                                             << (app.overlayUp() ? " overlay up" : "");
        app.tap(*screen, "btnNextClicked:");
        app.settle();
        return app.top<ZolentViewController>();
    }

    // A failed ASSERT ends only this helper, not the test, so callers go on to check the screen,
    // toast or alert they expect.
    void show(const std::shared_ptr<ZolentViewController>& scanner, const std::string& text) {
        auto session = scanner->captureSession;
        ASSERT_NE(session, nullptr);
        frames->pushStill(testsupport::qrFrame(640, 480, text, 220).toFrame());
        // The frame must be through the capture session first; otherwise the wait for calls could
        // end before the scanned code had started one.
        session->waitUntilIdle();
        ASSERT_TRUE(app.waitForCalls());
    }

    // Today's transactions as the sandbox lists them for the driver.
    std::vector<History> todaysHistory() {
        std::vector<History> out;
        // Set by any reply, error or not: a refused request gives an empty list, while a missing
        // reply fails the wait below.
        bool answered = false;
        const auto today = InputRules::dateString(platform::wallNow(), "yyyy-MM-dd");
        BackendManager::ShareInstance()->getHistoryWithCompletionHandler(
            "", today, today, "-1", [&](const std::optional<Error>&, const std::optional<JSON>& r) {
                answered = true;
                if (r && r->contains("DataInfo")) out = historiesFromDataInfo((*r)["DataInfo"]);
            });
        EXPECT_TRUE(app.waitUntil([&] { return answered; }));
        return out;
    }

    // Goes to the history tab from the result and reads its first row.
    void expectHistoryShowsFirst(const std::shared_ptr<ResultPaymentViewController>& result, const std::string& code) {
        app.tap(*result, "btnHistoryClicked:");
        ASSERT_TRUE(app.waitForCalls());
        auto history = app.top<HistoryViewController>();
        ASSERT_NE(history, nullptr);
        // Guards the front() and the row 0 lookup that follow, neither of which is valid on an
        // empty list.
        ASSERT_GE(history->tbHistory->numberOfRowsInSection(0), 1);
        EXPECT_EQ(history->listHistory.front().transid().value_or(""), code);
        auto first = std::dynamic_pointer_cast<HistoryViewCell>(history->tbHistory->cellForRow({0, 0}));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->lbAmount->text(), "150.000 VNĐ");
        EXPECT_EQ(first->imgLogo->imageName(), "ic_wallet_blue");
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlasts the server
    // and the app that use it.
    testsupport::TempDir data{"farepay-e2e"};
    std::unique_ptr<sandbox::Server> server;
    testsupport::AppHarness app;
    std::shared_ptr<platform::capture::MemoryFrameSource> frames = std::make_shared<platform::capture::MemoryFrameSource>();
    // Built from `frames`, which therefore has to be declared above it.
    std::shared_ptr<platform::capture::FixedCamera> camera = std::make_shared<platform::capture::FixedCamera>(
        platform::capture::VideoDevice::over("Test camera", frames));
    std::shared_ptr<MainViewController> main;
};

}  // namespace

TEST_F(PaymentJourney, AOneTimeCodeIsPaidOnceAndListedFirst) {
    auto code = server->payments().issueOneTimeCode("", 0, (data.path() / "otc.png").string());
    ASSERT_TRUE(code);
    // Counted before paying, so the check afterwards is for one more entry and does not depend on
    // what the sandbox already lists.
    const auto before = todaysHistory().size();
    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    show(scanner, code->qrText());

    auto result = app.top<ResultPaymentViewController>();
    ASSERT_NE(result, nullptr) << (app.window()->toasts().current() ? app.window()->toasts().current()->text() : "");
    EXPECT_EQ(result->lblAmount->text(), "150.000 VNĐ");
    const std::string line = result->lblMGD->text();
    ASSERT_EQ(line.rfind("PG - ", 0), 0u) << line;
    // Drops the five characters of the prefix checked above: "PG - 123" gives "123".
    const std::string transid = line.substr(5);
    ASSERT_FALSE(transid.empty());

    auto listed = todaysHistory();
    ASSERT_EQ(listed.size(), before + 1);  // exactly one payment went through
    // Counting instead of stopping at the first match also catches the same transaction listed
    // twice.
    int matching = 0;
    for (auto& h : listed) {
        if (h.transid() == transid) {
            ++matching;
            EXPECT_EQ(integerFromText(h.amount().value_or("")), 150000);
        }
    }
    EXPECT_EQ(matching, 1);
    expectHistoryShowsFirst(result, transid);
}

// A code another phone has spent: the sandbox refuses it, the screen says so and scans again.
TEST_F(PaymentJourney, ASpentCodeIsRefusedWithTheServersTextAndScanningGoesOn) {
    auto code = server->payments().issueOneTimeCode("", 0, (data.path() / "otc.png").string());
    ASSERT_TRUE(code);
    sandbox::Body elsewhere(JSON{{"PaymentInfo", code->code}, {"mscode", BackendManager::ShareInstance()->mscode.value_or("")},
                                 {"Amount", 150000}, {"Description", "Thanh toan"},
                                 {"SaleAccount", sandbox::demo::DriverPhone}, {"Distributorcode", ""},
                                 {"AppOS", ""}, {"securetype", "2"}});
    // The first use has to succeed, or the refusal seen in the app would not prove that the code
    // was spent.
    ASSERT_GE(integerValue(server->payments().paymentOneTime(elsewhere), "Status"), 1);

    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    show(scanner, code->qrText());
    auto toast = app.window()->toasts().current();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), "Mã thanh toán đã được sử dụng");
    // Compares the controller itself: the same scanner must still be up, not a new one opened in
    // its place.
    EXPECT_EQ(app.topScreen(), scanner);
    ASSERT_NE(scanner->captureSession, nullptr);
    EXPECT_TRUE(scanner->captureSession->isRunning());
}

TEST_F(PaymentJourney, ACardSerialIsPaidWithTheHoldersPassword) {
    const auto& holder = sandbox::demo::CardHolders[0];
    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    show(scanner, holder.serial);
    auto card = app.top<PaymentViewController>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->phoneNumber, holder.accountName);

    app.type(card->txtAmountValue, "150000");
    app.tap(*card, "btnNextClicked:");
    // The password step is a second view of the same controller, so the view is compared, not the
    // top screen.
    ASSERT_EQ(card->view(), card->passView);
    app.type(card->txtPassword, holder.password);
    app.tap(*card, "btnNextViewPassClicked:");
    // Also stops on an alert, so a refusal fails at once with its text instead of running out the
    // wait.
    ASSERT_TRUE(app.waitUntil([&] { return app.top<ResultPaymentViewController>() != nullptr || app.alert(); }));
    ASSERT_TRUE(app.waitForCalls());
    auto result = app.top<ResultPaymentViewController>();
    ASSERT_NE(result, nullptr) << (app.alert() ? app.alert()->message() : "");
    EXPECT_EQ(result->lblAmount->text(), "150.000 VNĐ");
    const std::string transid = result->lblMGD->text().substr(5);
    expectHistoryShowsFirst(result, transid);
}

// One payment's receipts agree: the result screen's and the detail screen's are both the
// sandbox's record of it, the card holder's account in the sale-account row.
TEST_F(PaymentJourney, TheResultsReceiptIsTheDetailsReceipt) {
    // Keeps receipts in memory, where both can be compared; it has to be in place before the first
    // save.
    auto saver = std::make_shared<platform::MemoryDocumentSaver>();
    platform::environment().documents = saver;
    // Issued for a named holder, unlike the codes in the tests above, so the receipt has an
    // account to show.
    auto code = server->payments().issueOneTimeCode(sandbox::demo::CardHolders[0].accountName, 0,
                                                    (data.path() / "otc.png").string());
    ASSERT_TRUE(code);
    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    show(scanner, code->qrText());
    auto result = app.top<ResultPaymentViewController>();
    ASSERT_NE(result, nullptr);
    app.tap(*result, "btnSaveReceiptClicked:");
    ASSERT_TRUE(app.waitForCalls(15s));
    ASSERT_EQ(saver->receipts().size(), 1u) << (app.alert() ? app.alert()->message() : "");
    const auto fromResult = saver->receipts()[0];
    EXPECT_EQ(fromResult.amount, "150.000 VNĐ");
    EXPECT_EQ(fromResult.code, result->lblMGD->text());
    ASSERT_EQ(fromResult.rows.size(), 4u);
    EXPECT_EQ(fromResult.rows[2].value, sandbox::demo::CardHolders[0].accountName);

    app.tap(*result, "btnHistoryClicked:");
    ASSERT_TRUE(app.waitForCalls(15s));
    auto history = app.top<HistoryViewController>();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->tbHistory->selectRow(0));
    ASSERT_TRUE(app.waitForCalls(15s));
    auto detail = app.top<HistoryDetailView>();
    ASSERT_NE(detail, nullptr);
    app.tap(*detail, "btnSaveReceiptClicked:");
    ASSERT_EQ(saver->receipts().size(), 2u);
    // Compares the whole receipts, so a difference in any field the equality covers fails, not
    // just the amount and code checked above.
    EXPECT_EQ(saver->receipts()[1], fromResult);
}

// A session the sandbox no longer knows, on the driver base and on the taxi base: the login
// screen with the sandbox's words, each time.
TEST_F(PaymentJourney, AnEndedSessionLeadsBackToTheLogin) {
    const auto backOnTheLogin = [this] {
        ASSERT_NE(app.top<LoginViewController>(), nullptr) << testsupport::steps::shown(app, app.topScreen().get());
        ASSERT_NE(app.alert(), nullptr);
        EXPECT_EQ(app.alert()->message(), "Phiên đăng nhập không hợp lệ, vui lòng đăng nhập lại");
        // Dismisses the alert so that the next sign-in starts clean and a second alert can only
        // come from the second round.
        app.alert()->tapButton(0L);
    };
    // Swaps the session code for one the sandbox never issued; opening the history tab then makes
    // the call that is refused.
    BackendManager::ShareInstance()->mscode = "ended";
    main->setTabbarIndex(MainViewController::kHistoryTab);
    ASSERT_TRUE(app.waitForCalls(15s));
    backOnTheLogin();

    // A fresh sign-in replaces the bad code and brings back the amount screen that openScanner()
    // needs.
    main = testsupport::signInAsDemoDriver(app);
    ASSERT_TRUE(main);
    BackendManager::ShareInstance()->mscode = "ended";
    auto scanner = openScanner("150000");
    ASSERT_NE(scanner, nullptr);
    // The scanner opened normally despite the ended session; the refusal comes with the call the
    // scanned serial starts.
    show(scanner, sandbox::demo::CardHolders[0].serial);
    backOnTheLogin();
}
