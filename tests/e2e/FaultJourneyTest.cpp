// The headless application against a server that misbehaves: between the app and the sandbox
// stands a MisbehavingServer that forwards, or refuses, closes mid-response, stalls, answers a
// TLS client with plain text, sends megabytes of junk, answers 500 with JSON or drops a reply the
// sandbox has already acted on. On the payment screens and the history list: the overlay comes
// down, the transport error is logged, the connection toast shows (not for a payment the server
// may have taken), nothing is sent twice, and once the server behaves again the same screen goes on.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/capture/Camera.h"
#include "platform/capture/MemoryFrameSource.h"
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
#include "tests/support/MisbehavingServer.h"
#include "tests/support/QrFrames.h"
#include "tests/support/TestCerts.h"
#include "toolkit/Toast.h"

using namespace std::chrono_literals;
using testsupport::Fault;
using testsupport::MisbehavingServer;

namespace {

struct FaultCase {
    const char* name;
    Fault fault;
    const char* logged;  // a piece of the transport error's description
};

// What each fault looks like to the application.
const FaultCase kFaults[] = {
    {"Refused", Fault::Refuse, "Could not connect to the server."},
    {"ClosedMidResponse", Fault::CloseMidResponse, "partial"},
    {"Stalled", Fault::Stall, "The request timed out."},
    {"HugeJunkBody", Fault::HugeBody, "isn't in the correct format"},
    {"Status500WithJson", Fault::Error500Json, "internal server error (500)"},
};

// A short time-out for the stall; everything else answers on loopback well within it.
constexpr auto kStallTimeout = 1500ms;

class FaultJourney : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override {
        std::string error;
        server = testsupport::startSandbox(data.path() / "sandbox", error);
        ASSERT_TRUE(server) << error;
        plain = std::make_unique<MisbehavingServer>(Fault::None, server->httpPort());
        oneTime = std::make_unique<MisbehavingServer>(Fault::None, server->tlsPort(), true);
        ASSERT_TRUE(plain->ok() && oneTime->ok());

        platform::environment().camera = camera;
        app.useServer(endpoints());
        app.launch();
        main = testsupport::signInAsDemoDriver(app);
        ASSERT_TRUE(main);
    }

    void TearDown() override {
        if (app.app()) app.window()->setRootViewController(nullptr);
        app.loop->runPending();
        BackendManager::setShareInstance(nullptr);
        app.loop->runPending();
        if (plain) plain->stop();
        if (oneTime) oneTime->stop();
        if (server) server->stop();
    }

    // Every base through the misbehaving servers; the one-time base over plain HTTP to its own
    // (which speaks TLS to the sandbox), so each fault can be played on it.
    Endpoints endpoints() const {
        Endpoints e = Endpoints::forHost("127.0.0.1", plain->port(), oneTime->port());
        e.taxiTls = "http://127.0.0.1:" + std::to_string(oneTime->port()) + "/Mavrin/api/taxi";
        e.timeout = kStallTimeout;
        return e;
    }

    // Another endpoints value for the logged-in app (a new client, the session carried over).
    void repoint(const Endpoints& e) {
        auto old = BackendManager::ShareInstance();
        app.useServer(e);
        auto now = BackendManager::ShareInstance();
        now->accountID = old->accountID;
        now->passwordKey = old->passwordKey;
        now->sessionKey = old->sessionKey;
        now->account = old->account;
        now->mscode = old->mscode;
    }

    std::shared_ptr<ZolentViewController> openScanner() {
        auto screen = app.top<InputAmountViewController>();
        if (!screen) return nullptr;
        app.type(screen->txtAmountValue, "150000");
        app.tap(*screen, "btnNextClicked:");
        app.settle();
        return app.top<ZolentViewController>();
    }

    void show(const std::shared_ptr<ZolentViewController>& scanner, const std::string& text) {
        ASSERT_NE(scanner->captureSession, nullptr);
        frames->pushStill(testsupport::qrFrame(640, 480, text, 220).toFrame());
        scanner->captureSession->waitUntilIdle();
        ASSERT_TRUE(app.waitForCalls(15s));
    }

    // Today's records as the sandbox lists them, asked directly (not through the misbehaving hop).
    std::vector<History> todaysHistory() {
        sandbox::Body body(JSON{{"mscode", BackendManager::ShareInstance()->mscode.value_or("")},
                                {"SaleAccount", sandbox::demo::DriverPhone},
                                {"Username", ""},
                                {"FromDate", today()},
                                {"ToDate", today()},
                                {"Transid", "-1"}});
        JSON r = server->payments().history(body);
        return r.contains("DataInfo") ? historiesFromDataInfo(r["DataInfo"]) : std::vector<History>{};
    }
    // A refused connection never carries the request; every other fault sees it exactly once.
    static std::size_t sentOnce() { return GetParam().fault == Fault::Refuse ? 0u : 1u; }
    static std::string today() { return InputRules::dateString(platform::wallNow(), "yyyy-MM-dd"); }

    // The call ended without a response: no overlay, the error in the log, no alert, and the
    // connection toast unless the call was a payment whose outcome the failure leaves open.
    void expectFailure(const char* logged, bool toast) {
        EXPECT_FALSE(app.overlayUp());
        EXPECT_EQ(app.alert(), nullptr) << app.alert()->message();
        auto shown = app.window()->toasts().current();
        EXPECT_EQ(shown ? shown->text() : "", toast ? BaseViewController::kConnectionFailedMessage : "");
        const auto lines = app.log->lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(logged) != std::string::npos; }))
            << "no log line with \"" << logged << "\"; last: " << (lines.empty() ? "" : lines.back());
    }

    // Pays `serial` by card up to the password; returns the screen.
    std::shared_ptr<PaymentViewController> cardScreen(const sandbox::demo::CardHolder& holder) {
        auto scanner = openScanner();
        if (!scanner) return nullptr;
        show(scanner, holder.serial);
        auto card = app.top<PaymentViewController>();
        if (!card) return nullptr;
        app.type(card->txtAmountValue, "150000");
        app.tap(*card, "btnNextClicked:");
        app.type(card->txtPassword, holder.password);
        return card;
    }

    std::shared_ptr<HistoryViewController> openHistoryTab() {
        main->setTabbarIndex(0);
        app.loop->runPending();
        EXPECT_TRUE(app.waitForCalls(15s));
        return app.top<HistoryViewController>();
    }

    testsupport::TempDir data{"farepay-e2e-fault"};
    std::unique_ptr<sandbox::Server> server;
    std::unique_ptr<MisbehavingServer> plain, oneTime;
    testsupport::AppHarness app;
    std::shared_ptr<platform::capture::MemoryFrameSource> frames = std::make_shared<platform::capture::MemoryFrameSource>();
    std::shared_ptr<platform::capture::FixedCamera> camera = std::make_shared<platform::capture::FixedCamera>(
        platform::capture::VideoDevice::over("Test camera", frames));
    std::shared_ptr<MainViewController> main;
};

std::string caseName(const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; }

TEST_P(FaultJourney, OneTimePaymentFailsQuietlyAndTheSameCodeIsPaidOnceLater) {
    auto code = server->payments().issueOneTimeCode("", 0, "");
    ASSERT_TRUE(code);
    const auto before = todaysHistory().size();
    oneTime->setFault(GetParam().fault, "/paymentqrontime");
    auto scanner = openScanner();
    ASSERT_NE(scanner, nullptr);
    show(scanner, code->qrText());

    expectFailure(GetParam().logged, false);
    EXPECT_EQ(app.topScreen(), scanner);  // the camera stays stopped; the user goes back
    EXPECT_EQ(oneTime->count("/paymentqrontime"), sentOnce());
    EXPECT_EQ(todaysHistory().size(), before);

    oneTime->setFault(Fault::None);
    scanner->backButtonClicked();  // the navigation bar's back button
    app.settle();
    ASSERT_NE(app.top<InputAmountViewController>(), nullptr) << (app.topScreen() ? app.topScreen()->layoutName() : "");
    scanner = openScanner();
    ASSERT_NE(scanner, nullptr);
    show(scanner, code->qrText());
    auto result = app.top<ResultPaymentViewController>();
    ASSERT_NE(result, nullptr) << (app.window()->toasts().current() ? app.window()->toasts().current()->text() : "");
    EXPECT_EQ(todaysHistory().size(), before + 1);
    EXPECT_FALSE(app.overlayUp());
}

TEST_P(FaultJourney, CardPaymentFailsQuietlyAndOneRetryPaysOnce) {
    const auto& holder = sandbox::demo::CardHolders[0];
    const auto before = todaysHistory().size();
    auto card = cardScreen(holder);
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->view(), card->passView);
    plain->setFault(GetParam().fault, "/payment");
    app.tap(*card, "btnNextViewPassClicked:");
    ASSERT_TRUE(app.waitForCalls(15s));

    // A refused connection already refuses the holder's login, before any payment goes out.
    expectFailure(GetParam().logged, GetParam().fault == Fault::Refuse);
    EXPECT_EQ(app.topScreen(), card);
    EXPECT_EQ(plain->count("/payment"), sentOnce());
    EXPECT_EQ(todaysHistory().size(), before);

    plain->setFault(Fault::None);
    app.tap(*card, "btnNextViewPassClicked:");
    ASSERT_TRUE(app.waitForCalls(15s));
    ASSERT_NE(app.top<ResultPaymentViewController>(), nullptr) << (app.alert() ? app.alert()->message() : "");
    EXPECT_EQ(todaysHistory().size(), before + 1);
}

TEST_P(FaultJourney, HistoryFailureShowsTheToastKeepsItsRowsAndSearchesAgain) {
    auto history = openHistoryTab();
    ASSERT_NE(history, nullptr);
    const auto rows = history->tbHistory->numberOfRowsInSection(0);
    auto code = server->payments().issueOneTimeCode("", 0, "");
    ASSERT_TRUE(code);
    sandbox::Body pay(JSON{{"PaymentInfo", code->code}, {"mscode", BackendManager::ShareInstance()->mscode.value_or("")},
                           {"Amount", 150000}, {"Description", "Thanh toan"},
                           {"SaleAccount", sandbox::demo::DriverPhone}, {"Distributorcode", ""},
                           {"AppOS", ""}, {"securetype", "2"}});
    ASSERT_GE(integerValue(server->payments().paymentOneTime(pay), "Status"), 1);

    plain->setFault(GetParam().fault, "/history");
    const auto sent = plain->count("/history");
    app.tap(*history, "btnSearchClicked:");
    ASSERT_TRUE(app.waitForCalls(15s));
    expectFailure(GetParam().logged, true);
    EXPECT_EQ(history->tbHistory->numberOfRowsInSection(0), rows);  // the list is not changed
    EXPECT_EQ(plain->count("/history"), sent + sentOnce());

    plain->setFault(Fault::None);
    app.tap(*history, "btnSearchClicked:");
    ASSERT_TRUE(app.waitForCalls(15s));
    EXPECT_FALSE(app.overlayUp());
    EXPECT_EQ(history->tbHistory->numberOfRowsInSection(0), std::min(rows + 1, 5));
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultJourney, ::testing::ValuesIn(kFaults), caseName);

// The one-time base proper (https) where the handshake cannot succeed: a plain-text server, or
// a TLS server whose certificate no anchor of the app vouches for. Then the real TLS base.
class TlsFaultJourney : public FaultJourney {};

TEST_F(TlsFaultJourney, AFailedHandshakeSendsNothingAndTheRealBasePaysTheCodeOnce) {
    const auto& certs = testsupport::TestCerts::shared();
    testsupport::TestHttpServer wrongCert(certs.untrustedCert, certs.untrustedKey);
    ASSERT_TRUE(wrongCert.ok());
    MisbehavingServer plainText(Fault::GarbageTls);
    ASSERT_TRUE(plainText.ok());
    auto code = server->payments().issueOneTimeCode("", 0, "");
    ASSERT_TRUE(code);
    const auto before = todaysHistory().size();

    struct Case {
        const char* name;
        int port;
        const char* logged;
    };
    for (const Case& c : {Case{"plain-text server", plainText.port(), "SSL error"},
                          Case{"untrusted certificate", wrongCert.port(), "certificate for this server is invalid"}}) {
        SCOPED_TRACE(c.name);
        Endpoints e = endpoints();
        e.taxiTls = "https://127.0.0.1:" + std::to_string(c.port) + "/Mavrin/api/taxi";
        e.extraCaFile = certs.caFile;
        e.tlsHost = "127.0.0.1";
        repoint(e);
        app.log->clear();
        auto scanner = openScanner();
        ASSERT_NE(scanner, nullptr);
        show(scanner, code->qrText());
        expectFailure(c.logged, false);
        EXPECT_EQ(app.topScreen(), scanner);
        scanner->backButtonClicked();
        app.settle();
    }
    EXPECT_GE(plainText.tlsAttempts(), 1u);  // the client did try
    EXPECT_TRUE(plainText.requests().empty());
    EXPECT_TRUE(wrongCert.requests().empty());  // no request crossed a bad handshake
    EXPECT_EQ(todaysHistory().size(), before);

    Endpoints e = endpoints();
    e.taxiTls = "https://127.0.0.1:" + std::to_string(server->tlsPort()) + "/Mavrin/api/taxi";
    e.extraCaFile = certs.caFile;
    e.tlsHost = "127.0.0.1";
    repoint(e);
    auto scanner = openScanner();
    ASSERT_NE(scanner, nullptr);
    show(scanner, code->qrText());
    const auto lines = app.log->lines();
    ASSERT_NE(app.top<ResultPaymentViewController>(), nullptr)
        << (app.window()->toasts().current() ? app.window()->toasts().current()->text() : "")
        << (lines.empty() ? "" : lines.back());
    EXPECT_EQ(todaysHistory().size(), before + 1);
}

// The sandbox records the payment, the reply never reaches the app. The request is sent once
// (not again behind the user's back) and the next history request lists the charge once.
class LostAnswerJourney : public FaultJourney {
protected:
    void expectListedOnceInHistory(std::size_t before) {
        const auto recorded = todaysHistory();
        ASSERT_EQ(recorded.size(), before + 1);  // the sandbox did charge
        const std::string transid = recorded.front().transid().value_or("");
        auto history = openHistoryTab();
        ASSERT_NE(history, nullptr);
        EXPECT_EQ(std::count_if(history->listHistory.begin(), history->listHistory.end(),
                                [&](const History& h) { return h.transid() == transid; }),
                  1);
    }
};

TEST_F(LostAnswerJourney, OneTimePaymentIsSentOnceAndShowsInHistoryOnce) {
    auto warm = server->payments().issueOneTimeCode("", 0, "");
    auto code = server->payments().issueOneTimeCode("", 0, "");
    ASSERT_TRUE(warm && code);
    // A first payment leaves a kept-alive connection to the one-time base, as in real use.
    auto scanner = openScanner();
    ASSERT_NE(scanner, nullptr);
    show(scanner, warm->qrText());
    ASSERT_NE(app.top<ResultPaymentViewController>(), nullptr);
    app.top<ResultPaymentViewController>()->btnHomeClicked(*scanner->view());
    app.settle();
    const auto before = todaysHistory().size();
    const auto sent = oneTime->count("/paymentqrontime");

    oneTime->setFault(Fault::DropReply, "/paymentqrontime");
    scanner = openScanner();
    ASSERT_NE(scanner, nullptr);
    show(scanner, code->qrText());
    expectFailure("The network connection was lost.", false);
    EXPECT_EQ(oneTime->count("/paymentqrontime"), sent + 1);
    oneTime->setFault(Fault::None);
    scanner->backButtonClicked();
    app.settle();
    expectListedOnceInHistory(before);
}

TEST_F(LostAnswerJourney, CardPaymentIsSentOnceAndShowsInHistoryOnce) {
    const auto& holder = sandbox::demo::CardHolders[0];
    auto card = cardScreen(holder);
    ASSERT_NE(card, nullptr);
    const auto before = todaysHistory().size();
    plain->setFault(Fault::DropReply, "/payment");
    app.tap(*card, "btnNextViewPassClicked:");
    ASSERT_TRUE(app.waitForCalls(15s));
    expectFailure("The network connection was lost.", false);
    EXPECT_EQ(plain->count("/payment"), 1u);
    plain->setFault(Fault::None);
    expectListedOnceInHistory(before);
}

// A colleague's capturing server hung in stop() when it came right after the start.
TEST(TestServers, StopRightAfterStartReturns) {
    for (int i = 0; i < 200; ++i) {
        testsupport::TestHttpServer s;
        ASSERT_TRUE(s.ok());
        s.stop();
    }
    for (Fault f : {Fault::None, Fault::Refuse}) {
        MisbehavingServer m(f);
        ASSERT_TRUE(m.ok());
        m.stop();
    }
}

}  // namespace
